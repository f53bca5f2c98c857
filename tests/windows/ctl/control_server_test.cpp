// The program's pipe server on its own, with a strip and no window: as many
// clients as it serves at once are served, one more is told "server-busy",
// and once they have gone the next client is served again at once.
#include "control/control_server.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "control/pipe_name.h"
#include "ctl_channel.h"

namespace mxt::control {
namespace {

// A strip with nobody to ask: no port, no boxes.
class QuietHost final : public StripHost {
public:
    void Notify(Notice, const NoticeDetail&) override {}
    bool AskSwitchOff() override { return true; }
    bool AskRetry(Release) override { return false; }
    bool WaitResponsive(const std::function<bool()>& done, int) override { return done(); }
    int GetSelectedPort() override { return -1; }
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override {
        autoSet = 0;
        endMessage = 0;
    }
    void SettingsChanged() override {}
    void SaveSettings(int) override {}
    void ExitDone(int) override {}
};

// A client that connects and says nothing: it holds a server thread until
// it goes (or the server's wait for its line ends).
// As a client does, it waits for an instance while all are taken (the
// acceptor makes the next one after each connection).
UniqueHandle SilentClient() {
    for (int tries = 0; tries < 100; ++tries) {
        UniqueHandle pipe(::CreateFileW(PipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe.Valid() || ::GetLastError() != ERROR_PIPE_BUSY) {
            return pipe;
        }
        ::WaitNamedPipeW(PipeName().c_str(), 100);
    }
    return UniqueHandle();
}

TEST(ControlServerTest, OneClientTooManyIsToldBusyAndTheNextAfterThemIsServed) {
    QuietHost host;
    Controller controller(host, nullptr);
    // The window's thread, played here: it serves what is posted.
    std::atomic<bool> posted{false};
    ControlServer server(controller, [&posted] {
        posted = true;
        return true;
    });
    unsigned long error = 0;
    ASSERT_TRUE(server.Start(error)) << "pipe not made: " << error;

    std::vector<UniqueHandle> silent;
    for (int i = 0; i < ControlServer::kMaxClients; ++i) {
        silent.push_back(SilentClient());
        ASSERT_TRUE(silent.back().Valid()) << i << ": " << ::GetLastError();
    }
    // Each is with a server thread of its own by the time it is connected
    // and handed over; the one more is answered at once, and closed.
    UniqueHandle extra;
    std::string told;
    for (int tries = 0; tries < 50 && told.empty(); ++tries) {
        extra = SilentClient();
        ASSERT_TRUE(extra.Valid()) << ::GetLastError();
        char buffer[256];
        DWORD got = 0;
        if (::ReadFile(extra.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
            told.assign(buffer, got);
        }
    }
    EXPECT_NE(told.find("\"error\":\"server-busy\""), std::string::npos) << told;

    silent.clear();  // they go: their threads are free again
    std::string reply;
    bool served = false;
    std::atomic<bool> finished{false};
    std::thread client([&] {
        ctl::ProgramChannel channel;
        std::string why;
        served = channel.Connect(why) == ctl::ProgramChannel::Open::Connected &&
                 channel.Exchange("{\"v\":1,\"op\":\"status\"}\n", reply, 10000) ==
                     ctl::ProgramChannel::Io::Done;
        finished = true;
    });
    for (int i = 0; i < 1000 && !finished; ++i) {
        if (posted.exchange(false)) {
            server.ServeQueued();
        }
        ::Sleep(5);
    }
    client.join();
    EXPECT_TRUE(served);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    server.Stop();
}

}  // namespace
}  // namespace mxt::control
