/*
 * Keeps one process-wide trace, built at the first call, which holds the open file, the steps
 * already written and an atomic flag. Both functions test the flag first and take the lock only
 * while a trace is open. The last step closes the file and clears the flag, so later calls return
 * early.
 */
#include "common/start_trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace mxt {
namespace {

constexpr char kTraceVariable[] = "MXT52_START_TRACE";
constexpr char kLastStep[] = "first reading shown";

struct Trace {
    std::mutex lock;
    std::FILE* file = nullptr;
    std::set<std::string> seen;
    std::atomic<bool> open{false};  // read without the lock: a step costs nothing without a trace

    Trace() {
        const char* path = std::getenv(kTraceVariable);
        if (path != nullptr && *path != '\0') {
            file = std::fopen(path, "w");
        }
        open = file != nullptr;
    }
    ~Trace() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

Trace& TheTrace() {
    static Trace trace;
    return trace;
}

}  // namespace

void TraceStartStep(const char* step) {
    // Taken before the trace is built or the lock awaited, so neither adds to the recorded time.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    Trace& trace = TheTrace();
    if (!trace.open) {
        return;
    }
    std::lock_guard<std::mutex> hold(trace.lock);
    // The file is tested again under the lock: another thread may have written the last step since
    // the flag was read.
    if (trace.file == nullptr || !trace.seen.insert(step).second) {
        return;
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // 1234567 us is written as "1234.567"; the padding keeps 5 us as ".005".
    std::fprintf(trace.file, "%s %lld.%03lld\n", step, static_cast<long long>(us / 1000),
                 static_cast<long long>(us % 1000));
    std::fflush(trace.file);
    if (std::strcmp(step, kLastStep) == 0) {
        std::fclose(trace.file);
        trace.file = nullptr;
        trace.open = false;
    }
}

bool StartStepTraced(const char* step) {
    Trace& trace = TheTrace();
    if (!trace.open) {
        return false;
    }
    std::lock_guard<std::mutex> hold(trace.lock);
    return trace.seen.count(step) != 0;
}

}  // namespace mxt
