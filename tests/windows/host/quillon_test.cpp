/*
 * Checks the Quillon library's four calls from the outside, with UTF-8 paths and fixed-size
 * buffers. The path tests run tables of cases in a temporary folder and use the Win32 API as an
 * independent witness of what is on disk. The buffer tests first fill the buffer with a marker
 * byte, then pass sizes that fit and sizes that are a byte short, to see that nothing past the
 * size changes. The calls do not share one result convention: qln_FileUmu gives 1 for a file,
 * qln_FolderMake and qln_VerNumGet give 0 for success, and qln_OsChkAndAppPath gives a version
 * number, or -1 on failure.
 */
#include "host/quillon.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "common/utf.h"
#include "temp_folder.h"

namespace mxt {
namespace {

using test::IsFolder;
using test::TempFolder;
using test::WriteFileBytes;

// The program's buffers are 520 bytes; these paths come close to filling them.
std::wstring LongRelative(int levels) {
    // Joins `levels` names of 60 characters, each made of its own letter: 6 levels give 6 * 60 + 5
    // = 365 characters. The whole passes MAX_PATH while each name stays under the 255 characters a
    // single one may have.
    std::wstring rel;
    for (int i = 0; i < levels; ++i) {
        rel += (i ? L"\\" : L"") + std::wstring(60, static_cast<wchar_t>(L'a' + i));
    }
    return rel;
}

TEST(QuillonFileUmu, TellsFilesFromEverythingElse) {
    TempFolder dir;
    ASSERT_TRUE(WriteFileBytes(dir.Wide() + L"\\MXT52.ini", "[Setting]\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir.Wide() + L"\\設定.ini", "x"));
    ASSERT_TRUE(CreateDirectoryW((dir.Wide() + L"\\folder.ini").c_str(), nullptr));
    const std::wstring longDir = dir.Wide() + L"\\" + LongRelative(6);
    ASSERT_EQ(qln_FolderMake(Narrow(longDir).c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(longDir + L"\\MXT52.ini", "x"));
    const std::string longFile = Narrow(longDir + L"\\MXT52.ini");
    // The path is the temporary folder's plus 376 characters, so both bounds hold when that folder
    // takes 25 to 143 bytes. Outside them the case would no longer show a long path that still
    // fits a 520-byte buffer.
    ASSERT_GT(longFile.size(), 400u);
    ASSERT_LT(longFile.size(), 520u);
    std::string slashed = dir.Utf8(L"MXT52.ini");
    // This can go byte by byte because in UTF-8 no byte of a multi-byte character equals a
    // backslash.
    for (char& c : slashed) {
        c = c == '\\' ? '/' : c;
    }

    struct Case {
        const char* name;
        std::string path;
        int expected;
    };
    const Case cases[] = {
        {"existing file", dir.Utf8(L"MXT52.ini"), 1},
        {"Japanese file name", dir.Utf8(L"設定.ini"), 1},
        {"file beyond MAX_PATH", longFile, 1},
        {"forward slashes", slashed, 1},
        {"missing file", dir.Utf8(L"absent.ini"), 0},
        {"folder of that name", dir.Utf8(L"folder.ini"), 0},
        {"missing folder on the way", dir.Utf8(L"none\\MXT52.ini"), 0},
        {"empty text", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qln_FileUmu(c.path.c_str()), c.expected) << c.name;
    }
    // Kept out of the table because a std::string cannot hold a null path.
    EXPECT_EQ(qln_FileUmu(nullptr), 0);
}

TEST(QuillonFolderMake, CreatesEveryMissingLevel) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::wstring relative;
        const char* suffix;
    };
    const Case cases[] = {
        {"two new levels, closing backslash", L"Vornak\\MXT-52", "\\"},
        {"three new levels, no closing backslash", L"one\\two\\three", ""},
        {"Japanese names", L"ユーザ\\アプリ", "\\"},
        {"beyond MAX_PATH", LongRelative(7), "\\"},
        {"forward slashes", L"fw/a/b", "/"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Utf8(c.relative) + c.suffix;
        ASSERT_LT(path.size(), 520u) << c.name;
        EXPECT_EQ(qln_FolderMake(path.c_str()), 0) << c.name;
        std::wstring native = c.relative;
        for (wchar_t& ch : native) {
            ch = ch == L'/' ? L'\\' : ch;
        }
        EXPECT_TRUE(IsFolder(dir.Wide() + L"\\" + native)) << c.name;
        // An existing folder is success too.
        EXPECT_EQ(qln_FolderMake(path.c_str()), 0) << c.name << ", second call";
    }
}

TEST(QuillonFolderMake, FailsWhereNoFolderCanBe) {
    TempFolder dir;
    ASSERT_TRUE(WriteFileBytes(dir.Wide() + L"\\blocker", "x"));
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"a file where the folder should be", dir.Utf8(L"blocker") + "\\"},
        {"a file on the way", dir.Utf8(L"blocker\\below") + "\\"},
        {"invalid character", dir.Utf8(L"bad|name") + "\\"},
        {"empty text", ""},
    };
    for (const Case& c : cases) {
        EXPECT_NE(qln_FolderMake(c.path.c_str()), 0) << c.name;
    }
    EXPECT_NE(qln_FolderMake(nullptr), 0);
    // The failed calls must not have put a folder in the file's place.
    EXPECT_FALSE(IsFolder(dir.Wide() + L"\\blocker"));
}

// The buffer's bytes beyond `size` must never be written.
constexpr char kCanary = '\x5A';

TEST(QuillonOsChkAndAppPath, ReportsVersionAndTheUsersAppDataFolder) {
    char buffer[520];
    std::memset(buffer, kCanary, sizeof buffer);
    // Wine and every supported Windows are Vista or later.
    EXPECT_EQ(qln_OsChkAndAppPath(buffer, 520), 6);
    const std::string folder = buffer;
    ASSERT_FALSE(folder.empty());
    // The system's own record of the folder for this session.
    wchar_t env[1024];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", env, 1024);
    // A result of 0 means the variable is missing or empty, and 1024 or more that it did not fit.
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 1024u);
    EXPECT_EQ(CompareStringOrdinal(Widen(folder).c_str(), -1, env, -1, TRUE), CSTR_EQUAL) << folder;
    EXPECT_TRUE(IsFolder(Widen(folder)));
}

TEST(QuillonOsChkAndAppPath, FolderThatDoesNotFitIsAFailureWithAnEmptyBuffer) {
    char full[520];
    ASSERT_EQ(qln_OsChkAndAppPath(full, 520), 6);
    const int length = static_cast<int>(std::strlen(full));

    char buffer[520];
    std::memset(buffer, kCanary, sizeof buffer);
    EXPECT_EQ(qln_OsChkAndAppPath(buffer, length), -1);  // no room for the NUL
    EXPECT_EQ(buffer[0], '\0');
    // `length` is the first index outside the size passed: for a folder of 30 bytes, the call may
    // touch bytes 0 to 29 and no others.
    for (int i = length; i < 520; ++i) {
        ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " written beyond size " << length;
    }

    std::memset(buffer, kCanary, sizeof buffer);
    EXPECT_EQ(qln_OsChkAndAppPath(buffer, length + 1), 6);  // exactly fits
    EXPECT_STREQ(buffer, full);
    // The text takes bytes 0 to length - 1 and the NUL byte `length`, so this is the first byte
    // past the size.
    EXPECT_EQ(buffer[length + 1], kCanary);

    std::memset(buffer, kCanary, sizeof buffer);
    EXPECT_EQ(qln_OsChkAndAppPath(buffer, 0), -1);
    // With size 0 there is no room even for the NUL, so unlike the short buffer above this one
    // keeps its first byte.
    EXPECT_EQ(buffer[0], kCanary);
    EXPECT_EQ(qln_OsChkAndAppPath(buffer, -5), -1);
    EXPECT_EQ(qln_OsChkAndAppPath(nullptr, 520), -1);
}

TEST(QuillonVerNumGet, WritesItsVersionWithinTheBuffer) {
    char buffer[256];
    std::memset(buffer, kCanary, sizeof buffer);
    EXPECT_EQ(qln_VerNumGet(buffer, 256), 0);
    const std::string text = buffer;
    ASSERT_FALSE(text.empty());
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the
        // lower bound, as positive ones the upper.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "unprintable byte in the version text";
    }

    std::memset(buffer, kCanary, sizeof buffer);
    // One byte less than the text and its NUL need. For a text of 5 characters the size is 5, and
    // byte 5, where the NUL went before, must keep its marker.
    const int tight = static_cast<int>(text.size());
    EXPECT_EQ(qln_VerNumGet(buffer, tight), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[tight], kCanary);
    EXPECT_EQ(qln_VerNumGet(nullptr, 256), -1);
}

}  // namespace
}  // namespace mxt
