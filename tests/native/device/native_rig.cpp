// The rig of the native build: CCommPort's POSIX backend called directly, the
// port number mapped to the simulator's terminal.
#include <vector>

#include "common/tick_clock.h"
#include "device/comm_port.h"
#include "device/protocol.h"
#include "port_rig.h"

namespace mxt::testing {

namespace {

// The mapping calls and the scenarios' Open must use the same number, or Open would not find the
// simulator's terminal.
constexpr int kPort = 7;

class NativeDriver : public PortDriver {
public:
    // The granularity is set through a free function, not on m_port, so it would outlast this
    // driver and coarsen the next test's waits.
    ~NativeDriver() override { SetWaitGranularityUs(0); }
    bool Open(int port) override { return m_port.Open({port, 115200, 8, 0, 1, 0}) != 0; }
    void Close() override { m_port.Close(); }
    int SetLines(int rts, int dtr) override { return m_port.SetLines(rts, dtr); }
    int Write(const std::string& bytes) override {
        return m_port.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    LineResult ReadLine(int timeoutMs, int size) override {
        // A guard zone after the buffer shows any write past `size`.
        std::vector<char> buffer(static_cast<size_t>(size) + 64, '#');
        // Only the ReadLine call lies between the two tick readings, so filling the buffer and
        // checking the guard zone don't count as elapsed time.
        LineResult result;
        const uint32_t start = TickCount();
        result.rc = m_port.ReadLine(buffer.data(), timeoutMs, size, result.length);
        result.elapsedMs = TicksSince(start, TickCount());
        // The length is checked before it is used, so a wrong one leaves the text empty instead of
        // copying from beyond `size`. Copying by length also keeps zero bytes inside the line.
        if (result.rc == kCommDone && result.length >= 0 && result.length < size) {
            result.text.assign(buffer.data(), static_cast<size_t>(result.length));
        }
        // With size 8 the buffer has 72 bytes, and indexes 8 to 71 must still hold '#'.
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
            if (buffer[i] != '#') {
                result.rc = -2;  // wrote past the buffer
            }
        }
        return result;
    }
    int Identify() override { return IdentifyDevice(m_port); }
    int Resync() override { return ResyncLine(m_port); }
    int32_t LevelAfterLateSet(int channel) override {
        int32_t level = -1;
        return ReadOutletLevelAfterLateSet(m_port, channel, level) ? level : -1;
    }
    bool AwaitsLateReply() override { return m_port.AwaitsLateReply(); }
    int SetOutlets(const std::array<int32_t, 6>& states) override {
        return SetOutletStates(m_port, states.data());
    }
    int32_t Level(int channel) override {
        int32_t level = -1;
        return ReadOutletLevel(m_port, channel, level) ? level : -1;
    }
    void Pause(int ms) override { PauseMs(static_cast<uint32_t>(ms)); }
    bool Vanished() override { return m_port.Vanished(); }
    void SetWaitGranularity(uint32_t us) override { SetWaitGranularityUs(us); }

private:
    CCommPort m_port;
};

class NativeRig : public PortRig {
public:
    ~NativeRig() override { SetPosixPortPath(kPort, ""); }
    bool Start(const std::vector<std::string>& simArgs, std::string& error) override {
        // Each Start replaces the driver, so a test may call it repeatedly and gets a new port
        // object each time.
        m_driver = std::make_unique<NativeDriver>();
        if (!m_sim.Start(simArgs)) {
            error = m_sim.Error();
            return false;
        }
        SetPosixPortPath(kPort, m_sim.PtyPath());
        return true;
    }
    sim::SimProcess& Sim() override { return m_sim; }
    // Valid only after Start, which creates the driver.
    PortDriver& Port() override { return *m_driver; }
    int PortNumber() const override { return kPort; }
    bool Reopen(std::string& error) override {
        const std::string reply = m_sim.Command("reopen");
        // rfind from position 0 tests for a prefix: "ok /dev/pts/4" passes and substr(3) yields
        // "/dev/pts/4".
        if (reply.rfind("ok ", 0) != 0) {
            error = "reopen: " + reply + " " + m_sim.Error();
            return false;
        }
        // Only the mapping changes here; the caller still has to open the port again.
        SetPosixPortPath(kPort, reply.substr(3));
        return true;
    }

private:
    sim::SimProcess m_sim;
    // Declared after m_sim and therefore destroyed first, while the simulator object still exists.
    std::unique_ptr<NativeDriver> m_driver;
};

}  // namespace

std::unique_ptr<PortRig> MakePortRig() {
    return std::make_unique<NativeRig>();
}

}  // namespace mxt::testing
