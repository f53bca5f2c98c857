// The yardsticks the program's figures under Wine are set beside:
//   mxt52-bench-bare.exe               ends at once: what any Wine program's
//                                      start costs (bench/start_trace.sh)
//   mxt52-bench-bare.exe --sleep-loop  sleeps 1 ms at a time until killed: the
//                                      CPU and wake-ups of the simplest busy
//                                      waiter (bench/program_figures.sh)
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sleep-loop") == 0) {
        for (;;) {
            ::Sleep(1);
        }
    }
    return 0;
}
