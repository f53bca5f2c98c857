// Finds the running copies of an installed MXT52.EXE and asks them to end the
// way a user does, through the tray menu's Exit command: the program then
// saves its settings and switches every outlet off before it ends. Nothing
// here ever terminates a process.
//
// A copy is the program's main dialog (the window that holds the Exit button
// and the COM port picker) in a process whose executable is the given file
// (the same file, however its path is spelt).
//
// Results, which are also the exit codes of close-running.exe:
//   kClosed    no copy runs from that file (any that ran has ended)
//   kBusy      a copy shows a box of its own (its dialog is disabled), so it
//              was not asked: an Exit command would run inside that box. The
//              user has to answer the box first.
//   kTimedOut  asked to exit, but still running after the wait
#pragma once

#include <cstdint>
#include <string>

namespace mxt::installer {

enum class CloseResult : int { kClosed = 0, kBusy = 2, kTimedOut = 3 };

// Asks every copy of `programPath` to exit and waits up to `waitMs` for all
// of them to end.
CloseResult CloseRunningCopies(const std::wstring& programPath, uint32_t waitMs);

}  // namespace mxt::installer
