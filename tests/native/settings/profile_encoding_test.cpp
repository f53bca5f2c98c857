// The encodings of a settings file: told by the byte-order mark, decoded to
// UTF-8 and written back byte for byte.
#include "settings/profile_encoding.h"

#include <gtest/gtest.h>

#include <random>

#include "memory_storage.h"
#include "settings/iniacs.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::Bytes;
using testing::MemoryStorage;

// UTF-16 little-endian bytes of the units, with the mark.
std::string Utf16(std::initializer_list<uint16_t> units) {
    // The mark comes first, then each unit with its low byte before its high one: 0x8A2D becomes
    // 2D 8A.
    std::string bytes = "\xFF\xFE";
    for (uint16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Only the first bytes decide, never a guess from the content. Two of the three bytes of the UTF-8
// mark are not enough, and whatever has no known mark is handled as plain bytes.
TEST(ProfileEncoding, IsToldByTheByteOrderMarkAlone) {
    const std::pair<std::string, ProfileEncoding> cases[] = {
        {"", ProfileEncoding::kBytes},
        {"[Setting]\r\n", ProfileEncoding::kBytes},
        {"\xEF\xBB\xBF[Setting]", ProfileEncoding::kUtf8Mark},
        {"\xEF\xBB\xBF", ProfileEncoding::kUtf8Mark},
        {"\xEF\xBB", ProfileEncoding::kBytes},
        {"\xFF\xFE", ProfileEncoding::kUtf16LeMark},
        {Utf16({'[', 'S'}), ProfileEncoding::kUtf16LeMark},
        {"\xFE\xFF\0[", ProfileEncoding::kBytes},    // big-endian is not read as UTF-16
        {Bytes("[\0S\0"), ProfileEncoding::kBytes},  // nor UTF-16 without its mark
    };
    for (const auto& [raw, expected] : cases) {
        // Prints the raw text with escapes, as the marks and NUL bytes would be unreadable in a
        // failure message.
        EXPECT_EQ(DetectProfileEncoding(raw), expected) << ::testing::PrintToString(raw);
    }
}

// Each case is checked in both directions, so the text column must be exactly what decoding gives
// and also enough to rebuild the raw bytes.
TEST(ProfileEncoding, Utf16BecomesUtf8AndGoesBackUnitForUnit) {
    struct Case {
        const char* name;
        std::string raw;
        std::string text;
    };
    // The pair D83D DD0C joins into U+1F50C and takes four bytes in UTF-8. A surrogate without its
    // partner is kept as a three-byte sequence, D83D as ED A0 BD, which strict UTF-8 does not
    // allow but which loses nothing on the way back.
    const Case cases[] = {
        {"ASCII", Utf16({'R', 'u', 'n', '=', '1', '\r', '\n'}), "Run=1\r\n"},
        {"Japanese", Utf16({0x8A2D, 0x5B9A}), "\xE8\xA8\xAD\xE5\xAE\x9A"},
        {"surrogate pair", Utf16({0xD83D, 0xDD0C}), "\xF0\x9F\x94\x8C"},
        {"lone high surrogate", Utf16({0xD83D, 'x'}), "\xED\xA0\xBDx"},
        {"lone low surrogate", Utf16({0xDD0C}), "\xED\xB4\x8C"},
        {"pair in the wrong order", Utf16({0xDD0C, 0xD83D}), "\xED\xB4\x8C\xED\xA0\xBD"},
        {"NUL and U+FFFF", Utf16({0, 0xFFFF}), Bytes("\0\xEF\xBF\xBF")},
        {"mark alone", Utf16({}), ""},
    };
    for (const Case& c : cases) {
        const ProfileEncoding e = DetectProfileEncoding(c.raw);
        EXPECT_EQ(DecodeProfileText(c.raw, e), c.text) << c.name;
        std::string back;
        // The decoded text carries no mark, so encoding has to put it back for the result to equal
        // the raw bytes.
        ASSERT_TRUE(EncodeProfileText(c.text, e, back)) << c.name;
        EXPECT_EQ(back, c.raw) << c.name;
    }
}

// The seed changes with every run and is attached to each failure message; putting that number in
// place of rd() repeats the failing sequence.
TEST(ProfileEncoding, AnySequenceOfUnitsSurvivesTheRoundTrip) {
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Surrogates and their neighbours often, so that every pairing occurs.
    const uint16_t likely[] = {0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0, '\r', '\n'};
    for (int round = 0; round < 2000; ++round) {
        std::string raw = "\xFF\xFE";
        // Zero to eleven units, so a file holding only the mark turns up as well.
        const int units = static_cast<int>(random() % 12);
        for (int i = 0; i < units; ++i) {
            // About half of the units come from the list of likely ones, the rest from the full
            // 16-bit range.
            const uint16_t u = random() % 2 ? likely[random() % std::size(likely)]
                                            : static_cast<uint16_t>(random());
            raw.push_back(static_cast<char>(u & 0xFF));
            raw.push_back(static_cast<char>(u >> 8));
        }
        std::string back;
        // ASSERT ends the test at the first failing sequence, so one fault does not fill the log
        // with thousands of messages.
        ASSERT_TRUE(EncodeProfileText(DecodeProfileText(raw, ProfileEncoding::kUtf16LeMark),
                                      ProfileEncoding::kUtf16LeMark, back));
        ASSERT_EQ(back, raw) << ::testing::PrintToString(raw);
    }
}

TEST(ProfileEncoding, AnOddLastByteIsDropped) {
    // After the mark come 78 00 and a single 79. The last byte has no second half to make a unit,
    // so only x is left.
    EXPECT_EQ(DecodeProfileText(Bytes("\xFF\xFEx\0y"), ProfileEncoding::kUtf16LeMark), "x");
}

TEST(ProfileEncoding, TextThatIsNoUtf8CannotBeStoredAsUtf16) {
    // The last entry is refused although a lone surrogate is accepted: stored as D83D DD0C, the
    // two would be read back as one four-byte character, and the text would have changed.
    const char* const malformed[] = {
        "\x80",              // a continuation byte alone
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\x80",      // overlong
        "\xE3\x81",          // cut short
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF8\x88\x80\x80",  // no such lead byte
        "ok\xFF",
        "\xED\xA0\xBD\xED\xB4\x8C",  // a pair written as two lone surrogates
    };
    for (const char* text : malformed) {
        EXPECT_FALSE(IsEncodable(text, ProfileEncoding::kUtf16LeMark))
            << ::testing::PrintToString(text);
        // A refused conversion must leave the output as it was, so the caller never sees a
        // half-converted text.
        std::string out = "untouched";
        EXPECT_FALSE(EncodeProfileText(text, ProfileEncoding::kUtf16LeMark, out));
        EXPECT_EQ(out, "untouched");
        // Bytes and UTF-8 files take any text.
        EXPECT_TRUE(IsEncodable(text, ProfileEncoding::kBytes));
        EXPECT_TRUE(IsEncodable(text, ProfileEncoding::kUtf8Mark));
    }
}

TEST(ProfileEncoding, TheMarkOfAUtf8FileIsNoPartOfTheFirstLine) {
    MemoryStorage storage;
    // If the mark stayed in the text, the first line would not start with a bracket and the
    // section would not be found.
    storage.files["s.ini"] = "\xEF\xBB\xBF[Setting]\r\nRun=1\r\n";
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), 1);
    // A file of nothing but the mark gets its first section right after it.
    storage.files["s.ini"] = "\xEF\xBB\xBF";
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(storage.files["s.ini"], "\xEF\xBB\xBF[Setting]\r\nRun=1\r\n");
}

TEST(ProfileEncoding, AUtf16FileStaysUtf16AndRefusesNamesItCannotHold) {
    MemoryStorage storage;
    // Starts with bare line feeds and no final line end. The first write below gives every line CR
    // LF while the units of the old lines stay the same.
    storage.files["s.ini"] = Utf16({'[', 'S', ']', '\n', 'A', '=', '7'});
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    EXPECT_EQ(ini.ReadInt("s", "a"), 7);
    EXPECT_EQ(ini.WriteInt("S", "B", 1), 1);
    EXPECT_EQ(storage.files["s.ini"], Utf16({'[', 'S', ']', '\r', '\n', 'A', '=', '7', '\r', '\n',
                                             'B', '=', '1', '\r', '\n'}));
    const std::string before = storage.files["s.ini"];
    // The byte FF never occurs in UTF-8, so the name has no UTF-16 form. The write returns 0 and
    // the file keeps its content.
    EXPECT_EQ(ini.WriteInt("S", "\xFF", 1), 0);
    EXPECT_EQ(storage.files["s.ini"], before);
    // In a batch a bad name is refused by its own call only: C=2 is still stored and EndBatch
    // reports success.
    ini.BeginBatch();
    EXPECT_EQ(ini.WriteInt("S\xC0", "C", 1), 0);
    EXPECT_EQ(ini.WriteInt("S", "C", 2), 1);  // the batch goes on without the bad name
    EXPECT_EQ(ini.EndBatch(), 1);
    EXPECT_EQ(ini.ReadInt("S", "C"), 2);
    EXPECT_EQ(DetectProfileEncoding(storage.files["s.ini"]), ProfileEncoding::kUtf16LeMark);
}

}  // namespace
}  // namespace mxt
