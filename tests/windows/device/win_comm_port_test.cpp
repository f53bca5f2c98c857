// The Win32 backend where no device is needed: refused opens and the results
// of a closed port. The exchanges with a device are in native/ (under Wine,
// against the simulator).
#include <gtest/gtest.h>

#include "common/tick_clock.h"
#include "device/comm_port.h"

namespace mxt {
namespace {

CommParams Params(int port) {
    return {port, 115200, 8, 0, 1, 0};
}

TEST(Win32CommPort, RefusedOpens) {
    // Out of range, and a port that does not exist in the prefix.
    for (const int port : {0, 256, -1, 200}) {
        CCommPort comm;
        EXPECT_EQ(comm.Open(Params(port)), 0) << port;
        EXPECT_FALSE(comm.IsOpen()) << port;
    }
}

TEST(Win32CommPort, ClosedPortResults) {
    CCommPort comm;
    comm.Close();
    comm.Close();
    EXPECT_EQ(comm.SetLines(1, 1), 0);
    EXPECT_EQ(comm.Write("RC1\n", 4), kCommNoReply);
    char byte[2] = {'#', '#'};
    EXPECT_EQ(comm.ReadBytes(byte, 1), 1);
    EXPECT_EQ(byte[0], '#');
    comm.PurgeAndDrain();  // harmless

    char line[16] = "stale";
    int length = 7;
    const uint32_t start = TickCount();
    EXPECT_EQ(comm.ReadLine(line, 300, sizeof line, length), kCommNoReply);
    const int32_t elapsed = TicksSince(start, TickCount());
    EXPECT_EQ(length, 0);
    EXPECT_EQ(line[0], '\0');
    EXPECT_GE(elapsed, 299) << "a closed port still waits out its time-out";
    EXPECT_LT(elapsed, 300 + 1500);
}

}  // namespace
}  // namespace mxt
