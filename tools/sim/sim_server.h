// mxt52-sim's event loop: moves bytes between the pseudo-terminal and the
// simulated device, schedules delayed replies and noise, writes the log and
// serves run-time commands (stdin and a Unix socket). One thread, poll().
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "sim_device.h"
#include "sim_options.h"
#include "sim_pty.h"

namespace mxt::sim {

class SimServer {
public:
    SimServer(Options options, SimDevice device);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Sets everything up and prints the terminal's path; false with `error`.
    bool Start(std::string& error);
    // Runs until quit, a signal, or (with --exit-on-eof) the end of stdin.
    int Run();

private:
    struct Scheduled {
        double due;
        std::string bytes;
        bool noise;
    };
    struct Client {
        int fd;
        std::string input;
    };

    bool OpenLine(std::string& error);
    void HangUp();
    void ReadFromLine();
    void HandleLine(const std::string& line);
    void FlushToLine();
    std::string Command(const std::string& line);
    void AcceptClient();
    void ReadClient(size_t index);
    void ReadStdin();
    int PollTimeoutMs() const;

    Options m_options;
    SimDevice m_device;
    PseudoTerminal m_pty;
    std::FILE* m_log = nullptr;
    int m_listen = -1;
    std::vector<Client> m_clients;
    std::string m_stdinInput;
    bool m_stdinOpen = false;
    std::string m_lineInput;        // bytes of the line being received
    std::deque<Scheduled> m_later;  // replies and noise not due yet, by due time
    std::string m_output;           // due bytes not yet taken by the terminal
    long m_received = 0;
    double m_nextBabble = 0;  // when the babble fault sends its next burst
    bool m_quit = false;
};

// Makes SIGINT, SIGTERM and SIGHUP end the loop cleanly; ignores SIGPIPE.
bool InstallSignalHandlers(std::string& error);

}  // namespace mxt::sim
