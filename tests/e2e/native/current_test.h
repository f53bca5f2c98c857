// The running test's name as the name of its program folder: "Suite.Name",
// a parameterised test's '/' made '_'.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mxt::e2e {

inline std::string CurrentTestFolderName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

}  // namespace mxt::e2e
