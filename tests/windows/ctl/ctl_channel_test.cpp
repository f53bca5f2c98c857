// mxt52ctl's end of the control pipe against a fake server in this process:
// a server of this user in this session is talked to; one of another
// identity (which Wine cannot give a process, so it is stood in through the
// channel's identity seam, after the real server process id was read) is
// refused before a single byte is written to it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "ctl_channel.h"
#include "ctl_reply.h"

namespace mxt::ctl {
namespace {

// One connection: takes what the client writes until a newline or until the
// client leaves, and answers a line with `reply`.
class FakePipeServer {
public:
    explicit FakePipeServer(std::string reply)
        : m_name("\\\\.\\pipe\\MXT52-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++s_count)),
          m_reply(std::move(reply)) {
        m_pipe.Reset(::CreateNamedPipeW(
            Widen(m_name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr));
        if (m_pipe.Valid()) {
            m_thread = std::thread([this] { Serve(); });
        }
    }
    ~FakePipeServer() {
        if (m_thread.joinable()) {
            if (!m_connected) {
                // Nobody came: a client of our own ends the wait.
                UniqueHandle unblock(::CreateFileW(Widen(m_name).c_str(),
                                                   GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr));
            }
            m_thread.join();
        }
    }
    bool Valid() const { return m_pipe.Valid(); }
    const std::string& Name() const { return m_name; }
    // What the client wrote, once it has left or finished its line.
    std::string Received() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_received;
    }

private:
    void Serve() {
        if (!::ConnectNamedPipe(m_pipe.Get(), nullptr) &&
            ::GetLastError() != ERROR_PIPE_CONNECTED) {
            return;
        }
        m_connected = true;
        char chunk[512];
        DWORD got = 0;
        while (m_received.find('\n') == std::string::npos &&
               ::ReadFile(m_pipe.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
            m_received.append(chunk, got);
        }
        if (m_received.find('\n') != std::string::npos) {
            const std::string line = m_reply + "\n";
            DWORD written = 0;
            ::WriteFile(m_pipe.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
                        nullptr);
            ::FlushFileBuffers(m_pipe.Get());
        }
        ::DisconnectNamedPipe(m_pipe.Get());
    }

    static inline int s_count = 0;
    std::string m_name;
    std::string m_reply;
    UniqueHandle m_pipe;
    std::atomic<bool> m_connected{false};
    std::string m_received;
    std::thread m_thread;
};

TEST(CtlChannelTest, AServerOfThisUserInThisSessionIsAskedAndItsReplyReadStrictly) {
    FakePipeServer server(R"({"v":1,"ok":true,"pattern":"1010"})");  // one outlet short
    ASSERT_TRUE(server.Valid());
    unsigned long askedFor = 0;
    ProgramChannel channel(
        [&](unsigned long pid) {
            askedFor = pid;
            return ProgramChannel::IdentifyProcess(pid);
        },
        server.Name());
    std::string error;
    ASSERT_EQ(channel.Connect(error), ProgramChannel::Open::Connected) << error;
    EXPECT_EQ(askedFor, ::GetCurrentProcessId()) << "the pipe's server process was identified";
    std::string line;
    ASSERT_EQ(channel.Exchange("{\"v\":1,\"op\":\"set\",\"pattern\":\"101000\"}\n", line, 5000),
              ProgramChannel::Io::Done);
    EXPECT_EQ(server.Received(), "{\"v\":1,\"op\":\"set\",\"pattern\":\"101000\"}\n");
    nlohmann::json reply;
    ASSERT_EQ(ReadReply(line, reply).code, kExitOk);
    std::array<int32_t, kOutletCount> states{};
    const Outcome change = ReadChange(reply, states);
    EXPECT_EQ(change.code, kExitFailure) << "a short pattern is not taken";
    EXPECT_FALSE(change.message.empty());
}

TEST(CtlChannelTest, AServerOfAnotherIdentityIsRefusedBeforeAnythingIsSent) {
    const std::optional<ProcessIdentity> self =
        ProgramChannel::IdentifyProcess(::GetCurrentProcessId());
    ASSERT_TRUE(self.has_value()) << "this process's own token can be read";
    ASSERT_FALSE(self->user.empty());
    const struct {
        const char* name;
        std::optional<ProcessIdentity> server;
    } cases[] = {
        {"another user", ProcessIdentity{"S-1-5-21-1-2-3-4242", self->session}},
        {"another session", ProcessIdentity{self->user, self->session + 1}},
        {"no identity to read", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePipeServer server(R"({"v":1,"ok":true,"pattern":"000000"})");  // a fake "ok"
        ASSERT_TRUE(server.Valid());
        ProgramChannel channel([&](unsigned long) { return c.server; }, server.Name());
        std::string error;
        EXPECT_EQ(channel.Connect(error), ProgramChannel::Open::Untrusted);
        EXPECT_NE(error.find("nothing was sent"), std::string::npos) << error;
        std::string line;
        EXPECT_EQ(channel.Exchange("{\"v\":1,\"op\":\"set\",\"pattern\":\"000000\"}\n", line, 1000),
                  ProgramChannel::Io::Closed)
            << "nothing goes out on a refused channel";
        EXPECT_EQ(server.Received(), "") << "the server got not one byte";
    }
}

}  // namespace
}  // namespace mxt::ctl
