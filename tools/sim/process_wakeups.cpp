/*
 * Adds up voluntary context switches by listing a process's threads under /proc and reading each
 * one's status file.
 */
#include "process_wakeups.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace mxt::sim {
namespace {

std::string TasksFolder(pid_t pid) {
    return "/proc/" + std::to_string(pid) + "/task/";
}

}  // namespace

long ThreadWakeups(pid_t pid, pid_t tid) {
    std::ifstream status(TasksFolder(pid) + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches at the start of the line only, so the "nonvoluntary_ctxt_switches:" line is not
        // taken.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

long ProcessWakeups(pid_t pid, pid_t skip) {
    DIR* folder = ::opendir(TasksFolder(pid).c_str());
    if (folder == nullptr) {
        return -1;
    }
    long total = 0;
    bool told = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == std::to_string(skip)) {
            continue;
        }
        const long wakeups = ThreadWakeups(pid, static_cast<pid_t>(std::stol(name)));
        // A thread that ended after it was listed gives -1 and is left out; `told` keeps a true
        // total of 0 apart from no thread read.
        if (wakeups >= 0) {
            total += wakeups;
            told = true;
        }
    }
    ::closedir(folder);
    return told ? total : -1;
}

}  // namespace mxt::sim
