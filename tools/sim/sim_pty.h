// The simulator's end of the line: a pseudo-terminal whose slave the program
// opens as its serial port. The simulator keeps its own descriptor on the
// slave, so that a program closing and reopening the port never makes the
// master see a hang-up.
//
// A small keeper process holds the slave as the controlling terminal of a
// session of its own. Otherwise a program that opens the slave without
// O_NOCTTY while leading a session with no terminal (Wine's server does)
// would adopt it, and every hang-up would send that program SIGHUP.
#pragma once

#include <string>

namespace mxt::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // A fresh pair in raw mode, master non-blocking. False with `error` set.
    bool Create(std::string& error);
    // Closes both ends: a program holding the slave sees the line vanish.
    void Close();

    bool IsOpen() const { return m_master >= 0; }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    bool StartKeeper(std::string& error);

    int m_master = -1;
    int m_slave = -1;
    int m_keeperPipe = -1;  // closing it ends the keeper
    int m_keeperPid = -1;
    std::string m_slavePath;
};

// Points `link` at `target`, replacing whatever was there, atomically.
bool ReplaceSymlink(const std::string& link, const std::string& target, std::string& error);
// Removes `link` if it still points at `target` (someone else's is left alone).
void RemoveSymlinkTo(const std::string& link, const std::string& target);

}  // namespace mxt::sim
