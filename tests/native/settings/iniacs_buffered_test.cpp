// iniacs in buffered mode: lines loaded at the first write, edited in memory,
// written back at destruction; headers and keys found by their first bytes.
#include "settings/iniacs.h"

#include <gtest/gtest.h>

#include "memory_storage.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::Exists;
using testing::MemoryStorage;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs `edit` on a buffered object over a file holding `before` and returns
// the file after the object is gone.
template <typename Edit>
std::string EditBuffered(const std::string& before, Edit edit) {
    // Declared outside the inner block, so the storage outlives the object that writes to it when
    // destroyed. The file is looked at only after that block has ended.
    MemoryStorage storage;
    storage.files["s.ini"] = before;
    {
        iniacs ini(storage);
        ini.SetFile("s.ini", 1);
        edit(ini);
    }
    return storage.files["s.ini"];
}

TEST(IniacsBuffered, FirstWriteIntoAMissingFileLeavesHeaderAndKeyLine) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    {
        iniacs ini;
        // The second argument picks the mode: 1 buffers the lines, 0 writes straight to the file.
        ini.SetFile(path, 1);
        EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
        EXPECT_EQ(ini.Loaded(), 1);
        // Loading created the file, empty; the lines reach it at destruction.
        EXPECT_EQ(ReadBytes(path), "");
        // The read goes to the file, which is still empty, so it gives -1, the answer for a key
        // that is not there.
        EXPECT_EQ(ini.ReadInt("Setting", "Run"), -1);
    }
    EXPECT_EQ(ReadBytes(path), "[Setting]\r\nRun=1\r\n");
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(IniacsBuffered, ReadSeesTheFileNotTheBufferedWrites) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, "[Setting]\r\nCom=4\r\n");
    {
        iniacs ini;
        ini.SetFile(path, 1);
        EXPECT_EQ(ini.WriteInt("Setting", "Com", 7), 1);
        EXPECT_EQ(ini.ReadInt("Setting", "Com"), 4);
    }
    // A fresh object reads the value 7 that the first one wrote back at its destruction.
    iniacs after;
    after.SetFile(path, 0);
    EXPECT_EQ(after.ReadInt("Setting", "Com"), 7);
}

// One edit: the file before it, the section and key that are set to 1, and the whole file expected
// afterwards. The name is shown when a case fails.
struct BufferedCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* after;
};

// Matching compares only the first bytes of a line, with case and blanks counting. So "[Setting] ;
// ours" is the header "[Setting]", and "Running=5" is taken for "Run" and replaced whole, while "
// Run=0" is not found. A new key goes right before the next header, even behind a blank line. Each
// line is written back with CR LF.
TEST(IniacsBuffered, WriteEditsTheLinesAsFound) {
    const BufferedCase cases[] = {
        {"empty file", "", "Setting", "Run", "[Setting]\r\nRun=1\r\n"},
        {"key present keeps its place, later duplicate untouched",
         "[Setting]\r\nCom=3\r\nRun=0\r\nAc1=1\r\nRun=0\r\n", "Setting", "Run",
         "[Setting]\r\nCom=3\r\nRun=1\r\nAc1=1\r\nRun=0\r\n"},
        {"missing key goes after the blank line, before the next header",
         "[Setting]\r\nCom=3\r\n\r\n[Other]\r\nX=1\r\n", "Setting", "Run",
         "[Setting]\r\nCom=3\r\n\r\nRun=1\r\n[Other]\r\nX=1\r\n"},
        {"missing key in the last section goes at the end", "[Setting]\r\nCom=3\r\n\r\n", "Setting",
         "Run", "[Setting]\r\nCom=3\r\n\r\nRun=1\r\n"},
        {"missing section at the end without a blank line", "[Other]\r\nX=1\r\n\r\n", "Setting",
         "Run", "[Other]\r\nX=1\r\n\r\n[Setting]\r\nRun=1\r\n"},
        {"first header wins", "[Setting]\r\nA=1\r\n[Setting]\r\nRun=0\r\n", "Setting", "Run",
         "[Setting]\r\nA=1\r\nRun=1\r\n[Setting]\r\nRun=0\r\n"},
        {"letter case counts: another section", "[setting]\r\nRun=0\r\n", "Setting", "Run",
         "[setting]\r\nRun=0\r\n[Setting]\r\nRun=1\r\n"},
        {"letter case counts: another key", "[Setting]\r\nrun=0\r\n", "Setting", "Run",
         "[Setting]\r\nrun=0\r\nRun=1\r\n"},
        {"blanks are not skipped", "[Setting]\r\n Run=0\r\n", "Setting", "Run",
         "[Setting]\r\n Run=0\r\nRun=1\r\n"},
        {"a longer key beginning with the key is taken for it", "[Setting]\r\nRunning=5\r\n",
         "Setting", "Run", "[Setting]\r\nRun=1\r\n"},
        {"text after the header does not matter", "[Setting] ; ours\r\nRun=0\r\n", "Setting", "Run",
         "[Setting] ; ours\r\nRun=1\r\n"},
        {"LF ends and a last line without an end", "[Setting]\nCom=3\nX=1", "Setting", "Run",
         "[Setting]\r\nCom=3\r\nX=1\r\nRun=1\r\n"},
        {"a lone CR stays inside its line", "[Setting]\r\nA=1\rRun=0\r\n", "Setting", "Run",
         "[Setting]\r\nA=1\rRun=0\r\nRun=1\r\n"},
    };
    for (const BufferedCase& c : cases) {
        // The write is checked inside the callback, the text only after the object is gone, since
        // the lines reach the storage no sooner.
        const std::string after = EditBuffered(
            c.before, [&](iniacs& ini) { EXPECT_EQ(ini.WriteInt(c.section, c.key, 1), 1); });
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(IniacsBuffered, FindKeyReportsSectionKeyAndInsertionPoint) {
    MemoryStorage storage;
    storage.files["s.ini"] = "; top\r\n[A]\r\nK1=1\r\n\r\n[B]\r\nK2=2\r\n";
    iniacs ini(storage);
    ini.SetFile("s.ini", 1);
    // FindKey searches the lines in memory, so they are loaded first.
    ASSERT_EQ(ini.LoadBuffer(), 1);
    ASSERT_EQ(ini.Lines().size(), 6u);
    // The result tells whether the section exists, found whether the key does. The index is the
    // key's line, or the place where a new line would go, or -1 without a section.
    struct Case {
        const char* section;
        const char* key;
        int result, index, found;
    };
    const Case cases[] = {
        {"A", "K1", 1, 2, 1},  {"A", "K2", 1, 4, 0}, {"B", "K2", 1, 5, 1},  {"B", "K1", 1, 6, 0},
        {"C", "K1", 0, -1, 0}, {"A", "", 1, 2, 1},   {"a", "K1", 0, -1, 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected answer, so an output left unset shows up as a failure.
        int index = 99;
        int found = 99;
        EXPECT_EQ(ini.FindKey(c.section, c.key, index, found), c.result) << c.section << c.key;
        EXPECT_EQ(index, c.index) << c.section << "/" << c.key;
        EXPECT_EQ(found, c.found) << c.section << "/" << c.key;
    }
}

TEST(IniacsBuffered, FileThatCannotBeOpenedGivesZeroAndTheNextWriteTriesAgain) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=0\r\n";
    storage.failOpen = true;
    {
        iniacs ini(storage);
        ini.SetFile("s.ini", 1);
        EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 0);
        // A failed load must not count as loaded, or the next write would edit an empty list and
        // the file would lose its content at destruction.
        EXPECT_EQ(ini.Loaded(), 0);
        EXPECT_TRUE(ini.Lines().empty());
        storage.failOpen = false;
        EXPECT_EQ(ini.WriteInt("Setting", "Com", 3), 1);
    }
    // Run is still 0: the refused write was not remembered, only the later one was made.
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=0\r\nCom=3\r\n");
}

TEST(IniacsBuffered, FailedWriteBackKeepsTheOldFile) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=0\r\n";
    storage.failReplace = true;
    {
        iniacs ini(storage);
        ini.SetFile("s.ini", 1);
        // Gives 1 although the storage will fail, because the write only changes lines in memory.
        // The replacement is tried at destruction, where no result can be returned.
        EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    }
    EXPECT_EQ(storage.replaceCalls, 1);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=0\r\n");
}

TEST(IniacsBuffered, NothingLoadedMeansNothingWritten) {
    MemoryStorage storage;
    // With LF ends, a write-back would change the bytes even without an edit.
    storage.files["s.ini"] = "[Setting]\nRun=0\n";
    {
        iniacs ini(storage);
        ini.SetFile("s.ini", 1);
        EXPECT_EQ(ini.ReadInt("Setting", "Run"), 0);
    }
    EXPECT_EQ(storage.replaceCalls, 0);
}

TEST(IniacsBuffered, TextsWithLineBreaksOrAnEmptyKeyAreRefused) {
    const std::string before = "[Setting]\r\nRun=0\r\n";
    const std::string after = EditBuffered(before, [](iniacs& ini) {
        // Stored as it stands, this value would add a line that reads as a new section header.
        EXPECT_EQ(ini.WriteBuffered("Setting", "Run", "1\r\n[Evil]"), 0);
        EXPECT_EQ(ini.WriteBuffered("Setting\n", "Run", "1"), 0);
        EXPECT_EQ(ini.WriteBuffered("Setting", "Ru\rn", "1"), 0);
        // The length is given because a plain literal would end at its NUL and pass as "R".
        EXPECT_EQ(ini.WriteBuffered("Setting", std::string("R\0n", 3), "1"), 0);
        // An empty key would match the first line of the section and replace it.
        EXPECT_EQ(ini.WriteBuffered("Setting", "", "1"), 0);
    });
    EXPECT_EQ(after, before);
}

TEST(IniacsBuffered, SwitchingFilesWritesTheLoadedLinesToTheirOwnFile) {
    MemoryStorage storage;
    storage.files["a.ini"] = "[Setting]\r\nRun=0\r\n";
    storage.files["b.ini"] = "[Setting]\r\nCom=9\r\n";
    {
        iniacs ini(storage);
        ini.SetFile("a.ini", 1);
        EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
        // Changing the file first writes the loaded lines to a.ini, then forgets them. The lines
        // of b.ini are loaded at its own first write.
        ini.SetFile("b.ini", 1);
        EXPECT_EQ(ini.Loaded(), 0);
        EXPECT_EQ(storage.files["a.ini"], "[Setting]\r\nRun=1\r\n");
        EXPECT_EQ(ini.WriteInt("Setting", "Com", 2), 1);
    }
    EXPECT_EQ(storage.files["a.ini"], "[Setting]\r\nRun=1\r\n");
    EXPECT_EQ(storage.files["b.ini"], "[Setting]\r\nCom=2\r\n");
}

TEST(IniacsBuffered, SwitchingToDirectModeDoesNotLetOldLinesOverwriteDirectWrites) {
    MemoryStorage storage;
    {
        iniacs ini(storage);
        ini.SetFile("s.ini", 1);
        EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
        // The same path in another mode still writes the buffer out. Run=1 is thus in the file
        // before the direct write adds Com, and nothing is left to overwrite it at destruction.
        ini.SetFile("s.ini", 0);
        EXPECT_EQ(ini.WriteInt("Setting", "Com", 3), 1);
    }
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\nCom=3\r\n");
}

}  // namespace
}  // namespace mxt
