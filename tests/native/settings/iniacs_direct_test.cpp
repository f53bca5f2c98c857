// iniacs in direct mode: every write reaches the file at once, and the file
// keeps everything it does not change.
#include "settings/iniacs.h"

#include <gtest/gtest.h>

#include <chrono>

#include "memory_storage.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::Bytes;
using testing::Exists;
using testing::MemoryStorage;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs iniacs with 0 as the second argument of SetFile and compares the resulting bytes exactly.
// Tests on a TempFolder show what ends up on a real disk, while those on MemoryStorage script
// failures and busy spells and count reads and replacements. Outside a batch, the result of a
// write tells whether the file now holds the value. Between BeginBatch and EndBatch the edits
// gather in memory, and EndBatch gives that result. A read gives -1 for a value that is missing or
// cannot be had; writes give 1 or 0.
TEST(IniacsDirect, MissingFileReadsMinusOneAndIsNotCreated) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    iniacs ini;
    ini.SetFile(path, 0);
    for (const char* key : {"Run", "Com", "LevelEdit"}) {
        EXPECT_EQ(ini.ReadInt("Setting", key), -1) << key;
    }
    EXPECT_FALSE(Exists(path));
}

TEST(IniacsDirect, WriteCreatesTheFileAndEveryWriteIsOnDiskAtOnce) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    iniacs ini;
    ini.SetFile(path, 0);
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(ReadBytes(path), "[Setting]\r\nRun=1\r\n");
    EXPECT_EQ(ini.WriteInt("Setting", "Com", -1), 1);
    EXPECT_EQ(ReadBytes(path), "[Setting]\r\nRun=1\r\nCom=-1\r\n");
    // Run is replaced where it stands, ahead of Com, not appended; the lowest 32-bit value checks
    // that sign and full width survive.
    EXPECT_EQ(ini.WriteInt("Setting", "Run", INT32_MIN), 1);
    EXPECT_EQ(ReadBytes(path), "[Setting]\r\nRun=-2147483648\r\nCom=-1\r\n");
    // Section and key are looked up without regard to case.
    EXPECT_EQ(ini.ReadInt("setting", "RUN"), INT32_MIN);
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(IniacsDirect, HandEditedFileKeepsEveryOtherLineAndGetsCrLfEnds) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    // The text mixes LF, a lone CR after [Other] and a last line without an end. It also holds a
    // NUL, so Bytes must carry what follows it, where a string made from a plain pointer would
    // stop.
    const std::string before = Bytes(
        "; written by hand\n[Other]\rName=\xE6\x97\xA5\xE6\x9C\xAC\n"
        "[Setting]\nrun = 0\nCom=12abc\n\n[Tail]\nX=\0\xff");
    WriteBytes(path, before);
    iniacs ini;
    ini.SetFile(path, 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), 0);
    // Reading takes the leading digits, 12, but the line itself must survive as 12abc because Com
    // is not written.
    EXPECT_EQ(ini.ReadInt("Setting", "Com"), 12);
    ASSERT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    ASSERT_EQ(ini.WriteInt("Setting", "AutoSet", 1), 1);
    // "run = 0" becomes "Run=1", in the caller's spelling and without the spaces. The new AutoSet
    // goes after the last key of its section and before the blank line, so that line still parts
    // it from [Tail].
    const std::string expected = Bytes(
        "; written by hand\r\n[Other]\r\nName=\xE6\x97\xA5\xE6\x9C\xAC\r\n"
        "[Setting]\r\nRun=1\r\nCom=12abc\r\nAutoSet=1\r\n\r\n[Tail]\r\nX=\0\xff\r\n");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(IniacsDirect, FileThatCannotBeReadIsNeverOverwritten) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\n";
    storage.failRead = true;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), -1);
    // Without the old text a rewrite would hold Com alone and lose Run=1, so the write has to fail
    // before it gets as far as replacing.
    EXPECT_EQ(ini.WriteInt("Setting", "Com", 3), 0);
    EXPECT_EQ(storage.replaceCalls, 0);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\n");
}

TEST(IniacsDirect, AFolderInPlaceOfTheFileReadsAsMissingAndIsNotTouched) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    // A folder takes the file's name, so the path exists but can be neither read nor replaced as a
    // file.
    testing::fs::create_directory(testing::ToFsPath(path));
    iniacs ini;
    ini.SetFile(path, 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), -1);
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 0);
    EXPECT_TRUE(testing::fs::is_directory(testing::ToFsPath(path)));
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(IniacsDirect, FailedReplaceIsReportedAndLeavesTheFile) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\n";
    storage.failReplace = true;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    // Outside a batch the failed replacement shows at once in the result of WriteInt.
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 2), 0);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\n");
}

TEST(IniacsDirect, UnchangedValueDoesNotRewriteTheFile) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\n";
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    // The value is already stored and the ends are CR LF, so the write succeeds without touching
    // the file.
    EXPECT_EQ(storage.replaceCalls, 0);
    // The same value in a file with LF ends is rewritten, to CR LF.
    storage.files["s.ini"] = "[Setting]\nRun=1\n";
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(storage.replaceCalls, 1);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\n");
}

TEST(IniacsDirect, NamesThatCannotBeStoredAreRefused) {
    MemoryStorage storage;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    // Written as it is, this key would break into two lines, the second of them a section header.
    EXPECT_EQ(ini.WriteInt("Setting", "Run\r\n[Evil]", 1), 0);
    // The bracket would end the header early, and the section would read back under another name.
    EXPECT_EQ(ini.WriteInt("Set]ting", "Run", 1), 0);
    EXPECT_EQ(ini.WriteInt("Setting", "", 1), 0);
    EXPECT_EQ(storage.replaceCalls, 0);
    // Refused names must not even leave an empty file behind.
    EXPECT_TRUE(storage.files.empty());
}

TEST(IniacsDirect, BatchReplacesTheFileOnceWithAllItsWrites) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\nRun=0\n";
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.BeginBatch();
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(ini.WriteInt("Setting", "Com", 4), 1);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\nRun=0\n");  // nothing on disk yet
    EXPECT_EQ(ini.ReadInt("Setting", "Com"), 4);              // but readable
    // Both edits go out in this one replacement, which also turns the LF ends into CR LF.
    EXPECT_EQ(ini.EndBatch(), 1);
    EXPECT_EQ(storage.replaceCalls, 1);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\nCom=4\r\n");

    // After the commit, writes go straight to the file again.
    EXPECT_EQ(ini.WriteInt("Setting", "Com", 5), 1);
    EXPECT_EQ(storage.replaceCalls, 2);
}

TEST(IniacsDirect, BatchReadsTheFileOnceAndWritesNothingWhenOnlyRead) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\nRun=0\nCom=3\n";  // LF ends stay as they are
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.BeginBatch();
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Com"), 3);
    EXPECT_EQ(ini.ReadInt("Other", "Com"), -1);
    // Three lookups, one of them for a section that is not there, share the single read made for
    // the batch.
    EXPECT_EQ(storage.readCalls, 1);
    // A batch with nothing to write still counts as a success.
    EXPECT_EQ(ini.EndBatch(), 1);
    EXPECT_EQ(storage.replaceCalls, 0);

    // Nor is a missing file created by reading it in a batch.
    iniacs missing(storage);
    missing.SetFile("none.ini", 0);
    missing.BeginBatch();
    EXPECT_EQ(missing.ReadInt("Setting", "Run"), -1);
    EXPECT_EQ(missing.EndBatch(), 1);
    // count is used because operator[] on the map would itself add the entry.
    EXPECT_EQ(storage.files.count("none.ini"), 0u);
}

TEST(IniacsDirect, BatchMovingBetweenSectionsKeepsEveryEditInItsPlace) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n";
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.BeginBatch();
    // The value grows from one character to six, so whatever follows moves by five bytes; a
    // position remembered for B from before would now be wrong.
    EXPECT_EQ(ini.WriteInt("A", "X", 100000), 1);  // longer: B moves down
    EXPECT_EQ(ini.WriteInt("B", "Z", 3), 1);
    EXPECT_EQ(ini.WriteInt("a", "W", 4), 1);  // the same section spelt otherwise
    EXPECT_EQ(ini.WriteInt("A", "X", 5), 1);  // shorter again
    // Section C does not exist yet, so it is added at the end of the text.
    EXPECT_EQ(ini.WriteInt("C", "V", 6), 1);
    EXPECT_EQ(ini.WriteInt("B", "Y", 7), 1);
    EXPECT_EQ(ini.ReadInt("B", "Z"), 3);
    EXPECT_EQ(ini.EndBatch(), 1);
    // Lines stand by section and not in the order of the calls: W joins X ahead of the blank line,
    // and Y keeps its place before Z although it was written later.
    EXPECT_EQ(storage.files["s.ini"],
              "[A]\r\nX=5\r\nW=4\r\n\r\n[B]\r\nY=7\r\nZ=3\r\n[C]\r\nV=6\r\n");
}

TEST(IniacsDirect, BatchOnAnUnreadableFileWritesNothing) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\n";
    storage.failRead = true;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.BeginBatch();
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 2), 0);
    EXPECT_EQ(ini.WriteInt("Setting", "Com", 2), 0);
    // The batch has no text to edit, so both writes and the commit report 0 and the old file
    // stays.
    EXPECT_EQ(ini.EndBatch(), 0);
    EXPECT_EQ(storage.replaceCalls, 0);
}

TEST(IniacsDirect, BatchOnAHeldFileWaitsOnceAndReadsEveryKeyAsMissing) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\nCom=4\r\n";
    // Far more busy reads than fit into the 100 ms below, so the first lookup uses up its whole
    // time.
    storage.busyReads = 1000000;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.SetBusyRetry(100);
    ini.BeginBatch();
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), -1);
    // The number of tries depends on timing, so it is noted here and only compared for change
    // afterwards.
    const int readsOfTheRetry = storage.readCalls;
    storage.busyReads = 0;  // let go: the batch does not mix the file into its defaults
    EXPECT_EQ(ini.ReadInt("Setting", "Com"), -1);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), -1);
    EXPECT_EQ(storage.readCalls, readsOfTheRetry) << "no further waits";
    // Nothing was written, yet the result is 0, unlike a batch that only reads a file it can get
    // at.
    EXPECT_EQ(ini.EndBatch(), 0);
    EXPECT_TRUE(ini.LastBatchUnreadable());
    EXPECT_EQ(storage.replaceCalls, 0);
}

TEST(IniacsDirect, BatchThatCannotBeReplacedReportsFailure) {
    MemoryStorage storage;
    storage.failReplace = true;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.BeginBatch();
    // Inside a batch, 1 only means that the edit was taken into memory; the disk has its say in
    // EndBatch.
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(ini.EndBatch(), 0);
    EXPECT_TRUE(storage.files.empty());
}

TEST(IniacsDirect, BatchStillOpenIsEndedAtDestruction) {
    MemoryStorage storage;
    {
        // The inner scope destroys ini while storage lives on, so the commit made by the
        // destructor can be looked at afterwards.
        iniacs ini(storage);
        ini.SetFile("s.ini", 0);
        ini.BeginBatch();
        ini.WriteInt("Setting", "Run", 1);
    }
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\n");
}

// A file another program holds (a virus scanner, an indexer) is tried again
// until the time given has passed.
TEST(IniacsDirect, ABusyFileIsTriedAgainForTheTimeGiven) {
    struct Case {
        const char* name;
        int32_t retryMs;
        // How many reads find the file busy before one gets through; busyReplaces does the same
        // for replacements.
        int busyReads;
        int busyReplaces;
        int expected;
        // Tries expected in total, the busy ones included, and likewise for replaces.
        int reads;
        int replaces;
    };
    // With three busy replacements the fourth succeeds, and the file is still read only once. In
    // "both", two busy tries and a good one make 3 on either side. A retry time of 0 allows one
    // try, and a failed read means no replacement is attempted.
    const Case cases[] = {
        {"no retry: one try", 0, 0, 1, 0, 1, 1},
        {"replacement free again", 5000, 0, 3, 1, 1, 4},
        {"reading free again", 5000, 3, 0, 1, 4, 1},
        {"both", 5000, 2, 2, 1, 3, 3},
        {"unreadable all along: nothing written", 0, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        MemoryStorage storage;
        storage.files["s.ini"] = "[Setting]\r\nRun=1\r\n";
        storage.busyReads = c.busyReads;
        storage.busyReplaces = c.busyReplaces;
        iniacs ini(storage);
        ini.SetFile("s.ini", 0);
        ini.SetBusyRetry(c.retryMs);
        ini.BeginBatch();
        ini.WriteInt("Setting", "Run", 2);
        EXPECT_EQ(ini.EndBatch(), c.expected) << c.name;
        EXPECT_EQ(storage.readCalls, c.reads) << c.name;
        EXPECT_EQ(storage.replaceCalls, c.replaces) << c.name;
        EXPECT_EQ(storage.files["s.ini"],
                  c.expected == 1 ? "[Setting]\r\nRun=2\r\n" : "[Setting]\r\nRun=1\r\n")
            << c.name;
    }
}

TEST(IniacsDirect, AFileBusyForLongerIsGivenUpWhenTheTimeIsOut) {
    MemoryStorage storage;
    storage.busyReplaces = 1000000;
    iniacs ini(storage);
    ini.SetFile("s.ini", 0);
    ini.SetBusyRetry(300);
    // A steady clock does not jump when the system time is set, so the bounds below hold.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 5000);  // a loaded machine may stretch the pauses, not this much
    // More than two tries show that the time was spent on repeated attempts, not on one long wait.
    EXPECT_GT(storage.replaceCalls, 2);
    EXPECT_TRUE(storage.files.empty());
}

TEST(IniacsDirect, HugeFileIsReadAndEditedWithoutLosingAByte) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    // About 40 MiB: long binary runs and short lines with LF or CR LF ends,
    // the section at the very end. `expected` is the same text with CR LF ends.
    std::string before;
    std::string expected;
    // 320 blocks of 131072 bytes make exactly 40 MiB, and the short lines add about 4 KiB, so 42
    // MiB spares any regrowth.
    before.reserve(42u << 20);
    expected.reserve(42u << 20);
    std::string block;
    // A fixed start value gives the same bytes on every run; the unsigned arithmetic below wraps
    // by definition.
    uint32_t x = 12345;
    for (int i = 0; i < 131072; ++i) {
        x = x * 1103515245u + 12345u;
        const char c = static_cast<char>(x >> 24);
        // Brackets and line ends are swapped out because they could form headers or lines of their
        // own, and `expected` could then not reuse the block unchanged. NUL and other bytes stay
        // in.
        block.push_back(c == '[' || c == '\r' || c == '\n' ? 'x' : c);
    }
    for (int i = 0; i < 320; ++i) {
        before += block;
        before += "\r\nk=v\nk2=v2\r\n";
        expected += block;
        expected += "\r\nk=v\r\nk2=v2\r\n";
    }
    // The last number does not fit 32 bits and so reads as -1, yet its digits must come through
    // the save. The text ends without a line end, which the save adds.
    before += "[Setting]\nRun=0\nLevelEdit=99999999999";
    expected += "[Setting]\r\nRun=1\r\nLevelEdit=99999999999\r\n";
    WriteBytes(path, before);

    iniacs ini;
    ini.SetFile(path, 0);
    EXPECT_EQ(ini.ReadInt("Setting", "Run"), 0);
    EXPECT_EQ(ini.ReadInt("Setting", "LevelEdit"), -1);
    EXPECT_EQ(ini.ReadInt("Setting", "Com"), -1);
    ini.BeginBatch();
    EXPECT_EQ(ini.WriteInt("Setting", "Run", 1), 1);
    EXPECT_EQ(ini.EndBatch(), 1);

    const std::string after = ReadBytes(path);
    // A plain comparison with the sizes printed keeps a failure from dumping two texts of 40 MiB.
    EXPECT_TRUE(after == expected) << "sizes " << after.size() << " / " << expected.size();
}

}  // namespace
}  // namespace mxt
