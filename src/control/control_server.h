// The program's control channel: a local named pipe, one per user session
// (PipeName()), open to the present user only and to no remote client.
// Clients write request lines and read reply lines (control_protocol.h).
//
// Threads: the server accepts and reads on threads of its own, one per
// client, each with time limits, so a client that never writes or vanishes
// mid-line holds up nobody. One thread more waits, ready, for the next
// client, so a request does not wait for a thread to start. A request is
// handed to the user-interface thread by `post` (which posts a window
// message there); that thread calls ServeQueued, which runs each waiting
// request on the controller and returns.
// The client's thread waits for that (bounded, unless the request has been
// taken: then it waits for its answer) and then, for a switch, for the
// change's ticket (AwaitDevice), so the window never waits for a pipe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "control/pipe_name.h"
#include "control/program_parts.h"
#include "strip/controller.h"

namespace mxt::control {

class ControlServer {
public:
    // How many clients are served at once; one more is told "server-busy".
    static constexpr int kMaxClients = 16;
    // How long a client may take to write a whole request line.
    static constexpr int kRequestWaitMs = 5000;
    // How long a request waits for the user-interface thread (busy with a
    // box or a wait of its own, it still handles posted messages).
    static constexpr int kWindowWaitMs = 5000;
    // How long a reply waits for room in the pipe.
    static constexpr int kWriteWaitMs = 2000;

    // `post` is called on a server thread; false when the window is gone.
    // `parts` (used on the user-interface thread only) answers the requests
    // about the energy and the rules; it outlives the server.
    ControlServer(Controller& controller, std::function<bool()> post,
                  ProgramParts* parts = nullptr);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Creates the pipe and starts serving. False when the pipe cannot be
    // made (the name is taken: another program holds it), with the Windows
    // error in `error`.
    bool Start(unsigned long& error);
    // Ends serving: waiting clients get "exiting", every thread is joined.
    void Stop();

    // On the user-interface thread, when `post`'s message arrives.
    void ServeQueued();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace mxt::control
