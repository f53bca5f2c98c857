// CHECK for fuzz targets: a broken property aborts with its place, so the
// fuzzer keeps the input that broke it. (assert would vanish under NDEBUG.)
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)
