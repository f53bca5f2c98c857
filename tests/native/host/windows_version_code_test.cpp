/*
 * Checks with a table that WindowsVersionCode turns 0 into -1, passes 4, 5 and 6 through and gives
 * 6 for the higher majors 10 and 11.
 */
#include "host/windows_version_code.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

TEST(WindowsVersionCode, VistaAndEveryLaterVersionGive6) {
    struct Case {
        uint32_t ntMajor;
        int32_t code;
        const char* systems;
    };
    const Case cases[] = {
        {0, -1, "nothing reported"},     {4, 4, "NT 4"},
        {5, 5, "2000, XP, Server 2003"}, {6, 6, "Vista, 7, 8, 8.1"},
        {10, 6, "10, 11, Server 2016+"}, {11, 6, "a future major version"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsVersionCode(c.ntMajor), c.code) << c.systems;
    }
}

}  // namespace
}  // namespace mxt
