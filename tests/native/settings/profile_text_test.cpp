// The direct mode's text format: lookup and writing (its numbers: common/decimal_test).
#include "settings/profile_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mxt {
namespace {

struct LookupCase {
    const char* name;
    // A std::string, so that one row can hold a NUL byte; that row passes its length because a
    // plain literal would end there.
    std::string text;
    const char* section;
    const char* key;
    // An empty string is not the same as null: Run= is found with an empty value, while a line
    // with no equals sign is not found at all.
    const char* expected;  // null: not found
};

// Only the first section with the name is searched, and in it the first line with the key; a
// second section of the same name is never looked into. A line starting with a bracket ends the
// section even if its closing bracket is missing.
TEST(FindProfileValue, FollowsTheProfileFileRules) {
    const LookupCase cases[] = {
        {"plain", "[Setting]\r\nRun=1\r\n", "Setting", "Run", "1"},
        {"letter case of names", "[setting]\r\nrUN=4\r\n", "SETTING", "Run", "4"},
        {"blanks around names and value", "  [ Setting ]  \r\n  Run  =  5  \r\n", "Setting", "Run",
         "5"},
        {"blanks around the caller's names", "[Setting]\r\nRun=5\r\n", " Setting ", " Run ", "5"},
        {"first key line wins", "[Setting]\r\nRun=1\r\nRun=2\r\n", "Setting", "Run", "1"},
        {"first header wins", "[Setting]\r\nA=1\r\n[Other]\r\n[Setting]\r\nRun=2\r\n", "Setting",
         "Run", nullptr},
        {"key of another section", "[Other]\r\nRun=1\r\n[Setting]\r\nCom=3\r\n", "Setting", "Run",
         nullptr},
        {"key before any header", "Run=1\r\n[Setting]\r\n", "Setting", "Run", nullptr},
        {"missing section", "[Other]\r\nRun=1\r\n", "Setting", "Run", nullptr},
        {"empty text", "", "Setting", "Run", nullptr},
        {"key as prefix is not the key", "[Setting]\r\nRunning=1\r\n", "Setting", "Run", nullptr},
        {"longer name is not the key", "[Setting]\r\nRu=1\r\n", "Setting", "Run", nullptr},
        {"comment line", "[Setting]\r\n;Run=1\r\n", "Setting", "Run", nullptr},
        {"line without equals", "[Setting]\r\nRun\r\n", "Setting", "Run", nullptr},
        {"empty value", "[Setting]\r\nRun=\r\n", "Setting", "Run", ""},
        {"value with equals", "[Setting]\r\nRun=a=b\r\n", "Setting", "Run", "a=b"},
        {"quoted value", "[Setting]\r\nRun=\"12\"\r\n", "Setting", "Run", "12"},
        {"single quotes", "[Setting]\r\nRun='12'\r\n", "Setting", "Run", "12"},
        {"unbalanced quote kept", "[Setting]\r\nRun=\"12\r\n", "Setting", "Run", "\"12"},
        {"LF only", "[Setting]\nRun=1\nCom=3\n", "Setting", "Com", "3"},
        {"CR only", "[Setting]\rRun=1\rCom=3\r", "Setting", "Com", "3"},
        {"mixed ends", "[Setting]\r\nRun=1\rCom=3\nAc1=1", "Setting", "Ac1", "1"},
        {"no final line end", "[Setting]\r\nRun=7", "Setting", "Run", "7"},
        {"text after header", "[Setting] ; ours\r\nRun=1\r\n", "Setting", "Run", "1"},
        {"header without bracket ends section", "[Setting]\r\n[Other\r\nRun=1\r\n", "Setting",
         "Run", nullptr},
        {"NUL bytes are text", std::string("[Setting]\r\nX=\0\r\nRun=9\r\n", 22), "Setting", "Run",
         "9"},
    };
    for (const LookupCase& c : cases) {
        const auto value = FindProfileValue(c.text, c.section, c.key);
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << c.name;
        } else {
            // ASSERT and not EXPECT, since the next line reads the value and doing so on an empty
            // optional is undefined.
            ASSERT_TRUE(value.has_value()) << c.name;
            EXPECT_EQ(*value, c.expected) << c.name;
        }
    }
}

// A lone CR, a lone LF and the pair CR LF each count as one line end, and a last line without an
// end gets one. Empty text stays empty.
TEST(NormalizeLineEnds, EndsEveryLineWithCrLfAndKeepsTheBytes) {
    EXPECT_EQ(NormalizeLineEnds(""), "");
    EXPECT_EQ(NormalizeLineEnds("a"), "a\r\n");
    EXPECT_EQ(NormalizeLineEnds("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd\r\n");
    // Two empty lines stay two: the text already ends with a line end, so no third is added.
    EXPECT_EQ(NormalizeLineEnds("\n\n"), "\r\n\r\n");
    // The first CR is not followed by LF and ends the line a by itself; the CR LF after it ends an
    // empty line. That makes three lines: a, an empty one and b.
    EXPECT_EQ(NormalizeLineEnds("a\r\r\nb"), "a\r\n\r\nb\r\n");
    // Eight bytes with a mark, a NUL and a byte that is no UTF-8. The line already ends with CR
    // LF, so the text must come back unchanged.
    const std::string binary("\xEF\xBB\xBFx\0\xff\r\n", 8);
    EXPECT_EQ(NormalizeLineEnds(binary), binary);
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    // The complete text after the write, so a change to a line that was not aimed at shows up as
    // well.
    const char* after;
};

TEST(SetProfileValue, ReplacesInPlaceAddsToItsSectionOrAppendsAndKeepsEveryOtherLine) {
    // A replaced line is rewritten whole, so its blanks and old spelling go. A new key follows the
    // last line of its section that is not blank, which keeps the blank lines in front of the next
    // header. If the section is missing it is appended at the end, after giving an unfinished last
    // line its line end.
    const WriteCase cases[] = {
        {"new file", "", "Setting", "Run", "1", "[Setting]\r\nRun=1\r\n"},
        {"replace in place", "[Setting]\r\nRun=0\r\nCom=3\r\n", "Setting", "Run", "1",
         "[Setting]\r\nRun=1\r\nCom=3\r\n"},
        {"replace takes the caller's spelling", "[SETTING]\r\n  run = 0 \r\n", "Setting", "Run",
         "1", "[SETTING]\r\nRun=1\r\n"},
        {"only the first key line", "[Setting]\r\nRun=0\r\nRun=5\r\n", "Setting", "Run", "1",
         "[Setting]\r\nRun=1\r\nRun=5\r\n"},
        {"only the first section", "[Setting]\r\nA=1\r\n[Setting]\r\nRun=5\r\n", "Setting", "Run",
         "1", "[Setting]\r\nA=1\r\nRun=1\r\n[Setting]\r\nRun=5\r\n"},
        {"new key after the last line of its section",
         "[Setting]\r\nRun=1\r\n\r\n[Other]\r\nX=1\r\n", "Setting", "Com", "3",
         "[Setting]\r\nRun=1\r\nCom=3\r\n\r\n[Other]\r\nX=1\r\n"},
        {"new key after a comment ending the section", "[Setting]\r\nRun=1\r\n; note\r\n\r\n",
         "Setting", "Com", "3", "[Setting]\r\nRun=1\r\n; note\r\nCom=3\r\n\r\n"},
        {"new key in an empty section", "[Setting]\r\n\r\n[Other]\r\n", "Setting", "Com", "3",
         "[Setting]\r\nCom=3\r\n\r\n[Other]\r\n"},
        {"new section at the end, no blank line", "; top\r\n[Other]\r\nX=1\r\n", "Setting", "Run",
         "1", "; top\r\n[Other]\r\nX=1\r\n[Setting]\r\nRun=1\r\n"},
        {"commented key is not replaced", "[Setting]\r\n;Run=0\r\n", "Setting", "Run", "1",
         "[Setting]\r\n;Run=0\r\nRun=1\r\n"},
        {"last line without an end", "[Setting]\r\nRun=0", "Setting", "Com", "3",
         "[Setting]\r\nRun=0\r\nCom=3\r\n"},
        {"appending after a last line without an end", "[Other]", "Setting", "Run", "1",
         "[Other]\r\n[Setting]\r\nRun=1\r\n"},
        {"negative value", "", "Setting", "Com", "-1", "[Setting]\r\nCom=-1\r\n"},
    };
    for (const WriteCase& c : cases) {
        // A copy for each row, as SetProfileValue changes the text in place.
        std::string text = c.before;
        EXPECT_TRUE(SetProfileValue(text, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
    }
}

// Each name here would be read back as something else: a leading bracket makes a header, a
// semicolon a comment, an equals sign cuts the key short, and a line break starts a new line. A
// closing bracket in the section name would end its header early, and a blank key leaves no name
// to find.
TEST(SetProfileValue, RefusesNamesThatWouldChangeTheFileStructure) {
    const std::string before = "[Setting]\r\nRun=1\r\n";
    const std::pair<std::string, std::string> refused[] = {
        {"Setting", ""},         {"Setting", "  "},
        {"Setting", "A=B"},      {"Setting", "[Run"},
        {"Setting", ";Run"},     {"Setting", "Run\r\nX"},
        {"Setting", "Run\nX"},   {"Set]ting", "Run"},
        {"Setting\n[X]", "Run"}, {"Setting", std::string("R\0n", 3)},
    };
    for (const auto& [section, key] : refused) {
        std::string text = before;
        EXPECT_FALSE(SetProfileValue(text, section, key, "1")) << section << "/" << key;
        // Refusal must come before the first change, so the text is compared as a whole.
        EXPECT_EQ(text, before);
    }
    std::string text = before;
    // Values are checked too: this one would end its line and open a section of its own.
    EXPECT_FALSE(SetProfileValue(text, "Setting", "Run", "1\r\n[X]"));
    EXPECT_EQ(text, before);
}

TEST(SetProfileValue, WhatIsWrittenIsReadBack) {
    // Starts with a line that is no key, names in other letter case, blanks around the key and the
    // same key in a second section, so the writes must find the right line among all these.
    std::string text = "junk line\r\n[setting]\r\n  ac1 = 1\r\n\r\n[Other]\r\nAc1=9\r\n";
    // The first write replaces the hand-spelled line, the later ones a line the function wrote
    // itself; the second round also writes 0 over the longest values.
    for (int round = 0; round < 2; ++round) {
        for (int32_t v : {0, 1, -1, 800, INT32_MIN, INT32_MAX}) {
            ASSERT_TRUE(SetProfileValue(text, "Setting", "Ac1", std::to_string(v)));
            const auto found = FindProfileValue(text, "Setting", "Ac1");
            ASSERT_TRUE(found.has_value());
            // Here -1 comes back as a plain number. Treating it as missing is up to the loading
            // code, not to the text format.
            EXPECT_EQ(ParseProfileInt(*found), v);
        }
    }
    // After twelve writes to the key of the same name, the other section still has its own value.
    EXPECT_EQ(FindProfileValue(text, "Other", "Ac1"), std::optional<std::string_view>("9"));
}

}  // namespace
}  // namespace mxt
