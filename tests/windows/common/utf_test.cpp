/*
 * Checks that Widen and Narrow undo each other for Japanese text, keep empty strings empty and
 * replace an invalid byte with U+FFFD.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

TEST(Utf, RoundTripsJapanese) {
    const std::string text = "コンセント変更中です。";
    const std::wstring wide = Widen(text);
    EXPECT_EQ(wide.size(), 11u);
    EXPECT_EQ(Narrow(wide), text);
}

TEST(Utf, EmptyAndInvalid) {
    EXPECT_EQ(Widen(""), L"");
    EXPECT_EQ(Narrow(L""), "");
    EXPECT_EQ(Widen("\xff"), std::wstring(1, L'\xFFFD'));
}

}  // namespace
}  // namespace mxt
