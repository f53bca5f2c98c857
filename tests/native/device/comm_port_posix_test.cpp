// What only the POSIX backend shows: the port mapping, the exclusive open,
// the terminal settings, and single-byte reads.
#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/tick_clock.h"
#include "device/comm_port.h"
#include "sim_client.h"

namespace mxt {
namespace {

// Opens CCommPort on a terminal of the device simulator and then asks the operating system what
// the port did: the settings it made, the lock it holds, the descriptors it left. The mapping from
// port numbers to paths is shared by the whole process and has to be in place before Open, so
// tests set it first and remove it afterwards. Return values run two ways here: Open gives 0 on
// failure, ReadBytes gives 0 on success.
constexpr int kPort = 11;

CommParams Params(int port) {
    return {port, 115200, 8, 0, 1, 0};
}

// The count includes "." and ".." and the descriptor opened for the listing itself, so it means
// nothing alone; only two counts compared with each other show a leak.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

class PosixPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start()) << m_sim.Error();
        SetPosixPortPath(kPort, m_sim.PtyPath());
    }
    void TearDown() override { SetPosixPortPath(kPort, ""); }

    sim::SimProcess m_sim;
};

// An explicit path wins over the environment variable, which wins over the default. The default
// counts from 0, so port 9 is ttyS8.
TEST(PosixPortPath, MappingOrder) {
    ::unsetenv("MXT52_COM9");
    SetPosixPortPath(9, "");
    EXPECT_EQ(PosixPortPath(9), "/dev/ttyS8");
    EXPECT_EQ(PosixPortPath(1), "/dev/ttyS0");
    ASSERT_EQ(::setenv("MXT52_COM9", "/tmp/from-env", 1), 0);
    EXPECT_EQ(PosixPortPath(9), "/tmp/from-env");
    SetPosixPortPath(9, "/tmp/explicit");
    EXPECT_EQ(PosixPortPath(9), "/tmp/explicit");
    SetPosixPortPath(9, "");  // an empty path removes the mapping
    EXPECT_EQ(PosixPortPath(9), "/tmp/from-env");
    ::unsetenv("MXT52_COM9");
}

TEST_F(PosixPort, RangeIsCheckedBeforeTheMapping) {
    for (const int bad : {0, 256, -1}) {
        // The bad number is mapped to a terminal that works, so a failed Open can only come from
        // the range check.
        SetPosixPortPath(bad, m_sim.PtyPath());
        CCommPort port;
        EXPECT_EQ(port.Open(Params(bad)), 0) << bad;
        EXPECT_FALSE(port.IsOpen());
        SetPosixPortPath(bad, "");
    }
}

TEST_F(PosixPort, OpenIsExclusive) {
    CCommPort first;
    CCommPort second;
    ASSERT_NE(first.Open(Params(kPort)), 0);
    const int before = OpenDescriptors();
    EXPECT_EQ(second.Open(Params(kPort)), 0);
    EXPECT_EQ(OpenDescriptors(), before) << "a refused open leaked its descriptor";
    first.Close();
    EXPECT_NE(second.Open(Params(kPort)), 0);
}

TEST_F(PosixPort, WhatIsNoTerminalOrAbsentDoesNotOpen) {
    char file[] = "/tmp/mxt52-not-a-tty-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const int before = OpenDescriptors();
    // The plain file can be opened and is refused only afterwards, when there is already a
    // descriptor to close; the missing path fails earlier.
    for (const std::string& path : {std::string(file), std::string("/nonexistent/tty")}) {
        SetPosixPortPath(kPort, path);
        CCommPort port;
        EXPECT_EQ(port.Open(Params(kPort)), 0) << path;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    ::unlink(file);
}

TEST_F(PosixPort, LineSettings) {
    // A pseudo-terminal forces 8 data bits and no parity whatever is asked,
    // so of the character format only PARODD and CSTOPB can be seen here.
    const struct {
        CommParams params;
        bool odd;
        bool twoStop;
    } cases[] = {
        {{kPort, 115200, 8, 0, 1, 0}, false, false},
        {{kPort, 115200, 8, 1, 1, 0}, true, false},
        {{kPort, 115200, 8, 2, 2, 0}, false, true},
        {{kPort, 115200, 8, 0, 0, 0}, false, true},  // anything but 1 is two stop bits
    };
    for (const auto& c : cases) {
        CCommPort port;
        const CCommPort::Handle handle = port.Open(c.params);
        ASSERT_NE(handle, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(static_cast<int>(handle - 1), &tio), 0);  // handle = fd + 1
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | HUPCL), 0u);
        EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
        // Translation would damage the replies: ICRNL turns a carriage return into a newline and
        // would end a line early, and IXON would swallow two byte values as flow control.
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << "output processing would turn \\n into \\r\\n";
        // Zero for both makes read return at once with what is there, even if that is nothing.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
        EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
    }
}

TEST_F(PosixPort, ReadBytesTakesOnlyWhatIsWaiting) {
    CCommPort port;
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(port.ReadBytes(buffer, 1), 1);  // closed
    ASSERT_NE(port.Open(Params(kPort)), 0);

    const uint32_t start = TickCount();
    EXPECT_EQ(port.ReadBytes(buffer, 1), 1);  // nothing waiting: at once
    EXPECT_LT(TicksSince(start, TickCount()), 500);

    ASSERT_TRUE(m_sim.Ok("send 7")) << m_sim.Error();
    int result = 1;
    for (int i = 0; i < 2000 && result != 0; ++i) {
        PauseMs(1);
        result = port.ReadBytes(buffer, 1);
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(buffer[0], '7');
    // A zero is put after the bytes, so the buffer must hold one more than the count asked for.
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(buffer[2], '#');

    // Fewer bytes than asked for: failure, and they are gone.
    ASSERT_TRUE(m_sim.Ok("send 8")) << m_sim.Error();
    // A fixed pause, since polling with ReadBytes would itself take the byte that the next line
    // must find.
    PauseMs(200);
    EXPECT_EQ(port.ReadBytes(buffer, 2), 1);
    EXPECT_EQ(port.ReadBytes(buffer, 1), 1);
}

}  // namespace
}  // namespace mxt
