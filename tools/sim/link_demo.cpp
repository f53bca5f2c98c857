// mxt52-link-demo: the device link at work, for the interim demo. Opens COM n
// (on Linux mapped as described in device/comm_port.h, e.g. MXT52_COM3=PATH),
// identifies the device, reads all six outlets as watts and cost, switches
// outlets and shows the device's confirmation.
//
//   mxt52-link-demo [COM number, default 3] [unit price in yen per kWh, default 27]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/comm_port.h"
#include "device/protocol.h"

namespace {

using mxt::kOutletCount;

// A silent outlet gets its own line and the loop goes on, so one missing reply does not hide the
// other outlets.
void ShowReadings(mxt::CCommPort& port, int32_t unitPrice) {
    std::printf("  outlet   level      watts   cost (yen/h)\n");
    for (int channel = 1; channel <= kOutletCount; ++channel) {
        int32_t level = 0;
        if (!mxt::ReadOutletLevel(port, channel, level)) {
            std::printf("  %6d   no reply\n", channel);
            continue;
        }
        // The cost is an integer in tenths of a yen: 125 is printed as 12.5.
        const int32_t cost = mxt::CostFromLevel(level, unitPrice);
        std::printf("  %6d   %5d   %6d W   %9d.%d\n", channel, level, mxt::WattsFromLevel(level),
                    cost / 10, cost % 10);
    }
}

const char* OutcomeText(mxt::SetOutcome outcome) {
    switch (outcome) {
        case mxt::SetAccepted:
            return "accepted: the device echoed the command, TAB, OK";
        case mxt::SetNoReply:
            return "NO usable reply";
        default:
            return "WRONG reply";
    }
}

// Makes the tab in a confirmation visible; it takes the length because the text is handled as
// counted bytes, not up to a terminator.
std::string Visible(const char* text, int length) {
    std::string shown;
    for (int i = 0; i < length; ++i) {
        shown += text[i] == '\t' ? std::string("<TAB>") : std::string(1, text[i]);
    }
    return shown;
}

// The array reference fixes the size at six, so a shorter list does not compile. States
// {1,1,0,1,0,1} are shown as "1,2,4,6", since outlets count from 1 and the array from 0.
bool Switch(mxt::CCommPort& port, const int32_t (&states)[kOutletCount]) {
    std::string on;
    for (int i = 0; i < kOutletCount; ++i) {
        if (states[i] != 0) {
            on += (on.empty() ? "" : ",") + std::to_string(i + 1);
        }
    }
    std::printf("\nSwitching outlets on: %s (all others off)\n", on.empty() ? "none" : on.c_str());
    const mxt::SetOutcome outcome = mxt::SetOutletStates(port, states);
    std::printf("  device: %s\n", OutcomeText(outcome));
    return outcome == mxt::SetAccepted;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that does not start with a number; the defaults apply only when an
    // argument is absent.
    const int portNumber = argc > 1 ? std::atoi(argv[1]) : 3;
    const int32_t unitPrice = argc > 2 ? std::atoi(argv[2]) : 27;

    mxt::CCommPort port;
    std::printf("Opening COM%d (%s) at 115200 8N1\n", portNumber,
                mxt::PosixPortPath(portNumber).c_str());
    // Open reports failure as 0, unlike the exit status of this program, where 0 is success.
    if (port.Open({portNumber, 115200, 8, 0, 1, 0}) == 0) {
        std::printf("COM%d cannot be opened.\n", portNumber);
        return 1;
    }
    port.SetLines(1, 1);
    if (mxt::IdentifyDevice(port) != 1) {
        std::printf("No MXT-52 answers on COM%d.\n", portNumber);
        return 1;
    }
    std::printf("Identified an MXT-52 (WHO? answered, EON sent)\n");

    std::printf("\nReadings with every outlet as the device has it, unit price %d yen/kWh:\n",
                unitPrice);
    ShowReadings(port, unitPrice);

    // One exchange by hand, to show the confirmation line as it comes.
    static const char kCommand[] = "SC15\n";
    // The size less one leaves out the string's terminating zero, so exactly five bytes go out,
    // the newline included.
    port.Write(kCommand, sizeof kCommand - 1);
    char reply[1024];
    int length = 0;
    const int rc = port.ReadLine(reply, 1000, sizeof reply, length);
    // The reply buffer is read only after a completed line. The temporary string from Visible
    // lives until printf returns, so its pointer stays valid for the call.
    std::printf("\nSent \"SC15\" (outlets 1, 3, 5): device replied \"%s\" (result %d)\n",
                rc == mxt::kCommDone ? Visible(reply, length).c_str() : "", rc);

    bool ok = true;
    const int32_t someOn[kOutletCount] = {1, 1, 0, 1, 0, 1};
    // Switch stands before "&& ok" so that it runs even after an earlier step failed; the other
    // way round, the first failure would skip the later commands.
    ok = Switch(port, someOn) && ok;
    ShowReadings(port, unitPrice);

    const int32_t allOn[kOutletCount] = {1, 1, 1, 1, 1, 1};
    ok = Switch(port, allOn) && ok;
    ShowReadings(port, unitPrice);

    const int32_t allOff[kOutletCount] = {};
    ok = Switch(port, allOff) && ok;
    ShowReadings(port, unitPrice);

    port.SetLines(0, 0);
    port.Close();
    // The status reflects the three Switch calls alone; readings without a reply and the exchange
    // by hand do not change it.
    return ok ? 0 : 1;
}
