#include "controls/button_face_text.h"

#include <string>

#include <gtest/gtest.h>

namespace mxt {
namespace {

struct FaceCase {
    std::string text;
    uint32_t colour;
};

TEST(ButtonFaceText, FieldsAndConversion) {
    const FaceCase cases[] = {
        {"240 240 240", 0x00F0F0F0},
        {"212 208 200", 0x00C8D0D4},  // red in the lowest byte
        {"10 20", 0x0000140A},        // blue missing
        {"1  2 3", 0x00020001},       // two spaces: green is an empty field
        {"256 0 0", 0x00000000},      // low 8 bits only
        {"-1 0 0", 0x000000FF},
        {"", 0x00000000},
        {"1 2 3 4", 0x00030201},        // a fourth field is not read
        {"1 2 3 ", 0x00030201},         //
        {"7 8 ", 0x00000807},           // third field empty, at the very end
        {" 5 6 7", 0x00060500},         // leading space: the first field is empty
        {"\t5 6 7", 0x00070605},        // other white space is skipped as atoi does
        {"+9 0x1F 12abc", 0x000C0009},  // digits up to the first other character
        {"red green blue", 0x00000000},
        {"511 767 1023", 0x00FFFFFF},
        {"99999999999 -99999999999 0",
         0x000000FF},                             // clamped like the C runtime: 0x7FFFFFFF, INT_MIN
        {std::string("1 2\0 3", 6), 0x00000201},  // the text ends at NUL
    };
    for (const FaceCase& c : cases) {
        EXPECT_EQ(ButtonFaceColourFromText(c.text), c.colour) << '"' << c.text << '"';
    }
}

TEST(ButtonFaceText, LongTextReadsOnlyThreeFields) {
    std::string text = "1 2 3";
    text.append(10000, ' ');
    text += "junk";
    EXPECT_EQ(ButtonFaceColourFromText(text), 0x00030201u);
    EXPECT_EQ(ButtonFaceColourFromText(std::string(10000, ' ')), 0u);
}

}  // namespace
}  // namespace mxt
