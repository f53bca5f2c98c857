// The strip on its port, with no program between: identify, act, close.
//
// What the device can be asked is little: who it is, the level of one
// outlet, and all six outlets set at once. It cannot tell which outlets are
// on, so a change of one outlet would have to guess the other five, and a
// wrong guess switches mains power nobody asked for. Only changes that name
// all six are made here: "set <pattern>", "on all", "off all".
#include "control/control_protocol.h"
#include "ctl_port.h"
#include "ctl_strip.h"
#include "device/comm_port.h"
#include "device/poll_worker.h"
#include "device/protocol.h"

namespace mxt::ctl {
namespace {

class DirectStrip final : public Strip {
public:
    DirectStrip(std::string portName, int32_t unitPrice)
        : m_name(std::move(portName)), m_unitPrice(unitPrice) {}

    ~DirectStrip() override {
        if (m_port.IsOpen()) {
            m_port.SetLines(0, 0);
            m_port.Close();
        }
    }

    Outcome Open() {
        int number = 0;
        std::string error;
        if (!ResolvePort(m_name, number, error)) {
            return {kExitUsage, error};
        }
        if (m_port.Open(DeviceLineParams(number)) == 0) {
            switch (LastOpenFailure()) {
                case OpenFailure::Busy:
                    return {kExitPortBusy, m_name + " is in use by another program"};
                case OpenFailure::Missing:
                    return {kExitNoDevice, m_name + " does not exist"};
                case OpenFailure::Denied:
                    return {kExitNoDevice, "no permission to open " + m_name +
                                               " (on Linux: is this user in the dialout group?)"};
                case OpenFailure::Other:
                    break;
            }
            return {kExitNoDevice, "cannot open " + m_name};
        }
        m_port.SetLines(1, 1);
        if (IdentifyDevice(m_port) != 1) {
            return {kExitNoDevice, "no MXT-52 answers on " + m_name +
                                       " (nothing answered, or the device there is not an MXT-52)"};
        }
        return {};
    }

    Outcome Read(Snapshot& snapshot) override {
        snapshot = Snapshot{};
        snapshot.direct = true;
        snapshot.connection = "connected";
        snapshot.port = m_name;
        int answered = 0;
        for (int channel = 1; channel <= kOutletCount; ++channel) {
            int32_t level = 0;
            OutletReading& reading = snapshot.outlets[static_cast<size_t>(channel - 1)];
            if (ReadOutletLevel(m_port, channel, level)) {
                reading.watts = WattsFromLevel(level);
                reading.costTenths = CostFromLevel(level, m_unitPrice);
                ++answered;
            }
        }
        if (answered == 0) {
            return {kExitLinkLost, "the MXT-52 on " + m_name + " stopped answering"};
        }
        return {};
    }

    Outcome Change(const Options& options, std::array<int32_t, kOutletCount>& states) override {
        if (options.command == Command::Set) {
            states = options.pattern;
        } else if (options.all && options.command != Command::Toggle) {
            states.fill(options.command == Command::On ? 1 : 0);
        } else {
            return {kExitRefused,
                    "refused: on the port directly only all six outlets can be switched at once "
                    "(set <pattern>, on all, off all): the device cannot tell the other outlets' "
                    "states, so this would switch them blindly. MXT52.EXE, which keeps the "
                    "states, switches single outlets."};
        }
        switch (SetOutletStates(m_port, states.data())) {
            case SetAccepted:
                return {};
            case SetWrongReply:
                return {kExitLinkLost, "the MXT-52 on " + m_name +
                                           " did not confirm the outlet states; they may differ"};
            case SetNoReply:
            case SetNotSent:
                break;
        }
        return {kExitLinkLost, "the MXT-52 on " + m_name +
                                   " did not answer the outlet command; the outlets may differ"};
    }

private:
    std::string m_name;
    int32_t m_unitPrice;
    CCommPort m_port;
};

}  // namespace

std::unique_ptr<Strip> OpenDirectStrip(const std::string& portName, int32_t unitPrice,
                                       Outcome& outcome) {
    auto strip = std::make_unique<DirectStrip>(portName, unitPrice);
    outcome = strip->Open();
    if (outcome.code != kExitOk) {
        return nullptr;
    }
    return strip;
}

}  // namespace mxt::ctl
