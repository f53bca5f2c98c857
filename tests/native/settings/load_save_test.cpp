// Where the settings file is found, how each key is read, and what a save
// leaves on disk (compared with golden files).
#include "settings/settings_load_save.h"

#include <gtest/gtest.h>

#include "memory_storage.h"
#include "common/module_path.h"
#include "settings_test_support.h"

#ifndef MXT_SETTINGS_GOLDEN_DIR
#error "MXT_SETTINGS_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace mxt {
namespace {

using testing::Exists;
using testing::MemoryStorage;
using testing::ReadBytes;
using testing::RecordingDialog;
using testing::StandInEnvironment;
using testing::TempFolder;
using testing::WriteBytes;

// Checks the way from an executable's path to loaded values and back to disk. LoadSettings asks
// the environment where the file lies, points iniacs at it, reads the keys and fills the dialog.
// SaveSettings takes port and check boxes from the dialog and the rest from the values, and writes
// them in one replacement. Tests with Machine use real folders, some with golden files; the others
// use MemoryStorage and a scripted environment. Golden reports a missing reference with EXPECT,
// since ASSERT needs a function returning void, so its caller goes on with empty text.
std::string Golden(const char* name) {
    const std::string bytes = ReadBytes(std::string(MXT_SETTINGS_GOLDEN_DIR) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << "golden file " << name << " missing";
    return bytes;
}

// An executable in bin\ and an application-data folder in home\, on disk.
struct Machine {
    // Must stay the first member: members are initialised in order of declaration, and the paths
    // below are built from it.
    TempFolder root;
    std::string exe = root.File("bin") + "\\MXT52.EXE";
    std::string besideExe = root.File("bin") + "\\MXT52.ini";
    std::string appData = root.File("home");
    std::string perUser = appData + "\\Vornak\\MXT-52\\MXT52.ini";
    StandInEnvironment env;

    Machine() {
        testing::fs::create_directories(testing::ToFsPath(root.File("bin")));
        testing::fs::create_directories(testing::ToFsPath(appData));
        // With -1 the answer follows the disk: a file a test writes beside the executable is
        // found, and without one the search goes on to the per-user folder.
        env.fileExistsResult = -1;
        env.appFolder = appData;
        env.createFolders = true;
    }
};

TEST(SettingsGolden, FirstRunCreatesThePerUserFolderAndSavesTheExampleFile) {
    Machine m;
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    // 0 because no "Run" value was read; the save further down writes Run=1, which turns the next
    // load into 1.
    EXPECT_EQ(LoadSettings(m.exe, m.env, dialog, settings, values, place), 0);
    EXPECT_TRUE(dialog.notices.empty());
    EXPECT_EQ(place.filePath, m.perUser);
    EXPECT_EQ(place.osCode, 10);
    // ASSERT, because the next line indexes the first call.
    ASSERT_EQ(m.env.makeFolderCalls.size(), 1u);
    EXPECT_EQ(m.env.makeFolderCalls[0], m.appData + "\\Vornak\\MXT-52\\");
    EXPECT_TRUE(testing::fs::is_directory(testing::ToFsPath(m.appData + "\\Vornak\\MXT-52")));
    EXPECT_FALSE(Exists(m.perUser));  // it comes into being at the first save

    // COM3, restore and power-off options on, outlets 1 and 3 on, alarm on.
    dialog.selectedPort = 3;
    // The check boxes are set in the dialog and not in values, because the save takes them from
    // there.
    dialog.checkedAutoSet = 1;
    dialog.checkedEndMessage = 1;
    values.outlet = {1, 0, 1, 0, 0, 0};
    values.alarmOn = 1;
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);

    EXPECT_EQ(ReadBytes(m.perUser), Golden("first_run.ini"));
    EXPECT_FALSE(Exists(m.besideExe));
    EXPECT_FALSE(Exists(m.perUser + ".tmp"));

    // The next start reads it all back.
    RecordingDialog dialog2;
    // Fresh objects throughout, so whatever they hold after the load can only have come from the
    // file.
    iniacs settings2;
    SettingsValues v2;
    SettingsPlace place2;
    EXPECT_EQ(LoadSettings(m.exe, m.env, dialog2, settings2, v2, place2), 1);
    EXPECT_EQ(place2.filePath, m.perUser);
    EXPECT_EQ(dialog2.filledPorts, std::vector<int>{3});
    EXPECT_EQ(dialog2.checkedAutoSet, 1);
    EXPECT_EQ(dialog2.checkedEndMessage, 1);
    EXPECT_EQ(v2.outlet, (std::array<int32_t, 6>{1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(v2.alarmOn, 1);
    // Nothing above set watts or price: the defaults 800 and 27 came from the first load, were
    // saved and are now read back.
    EXPECT_EQ(v2.alarmWatts, 800);
    EXPECT_EQ(v2.unitPrice, 27);
}

TEST(SettingsGolden, HandEditedFileIsReadByTheRulesAndKeepsEverythingElseOnSave) {
    Machine m;
    WriteBytes(m.besideExe, Golden("hand_edited_before.ini"));
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    // A stored 0 still counts as a value, so the load reports 1; the key also matches in lower
    // case and with spaces around the equals sign.
    EXPECT_EQ(LoadSettings(m.exe, m.env, dialog, settings, values, place), 1);  // "run = 0"
    EXPECT_EQ(place.filePath, m.besideExe);
    EXPECT_TRUE(m.env.makeFolderCalls.empty());
    EXPECT_EQ(dialog.filledPorts, std::vector<int>{12});  // "12abc"
    EXPECT_EQ(values.autoSet, 1);                         // 5
    EXPECT_EQ(values.endMessage, 0);                      // missing
    EXPECT_EQ(values.outlet, (std::array<int32_t, 6>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(values.alarmOn, 0);
    EXPECT_EQ(values.alarmWatts, 800);  // beyond 32 bits
    // The search stops at the first section of that name, so a key found only in a later one
    // counts as missing and the default 27 applies.
    EXPECT_EQ(values.unitPrice, 27);    // only in the second [Setting]

    // The recording dialog does not take over the port it was filled with, so the choice is set by
    // hand before the save.
    dialog.selectedPort = 12;
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    EXPECT_EQ(ReadBytes(m.besideExe), Golden("hand_edited_after.ini"));
}

// A file in UTF-16 (as Windows PowerShell 5 writes it) or UTF-8 with a
// byte-order mark reads like any other and is written back in its encoding,
// every line the save does not aim at kept unit for unit (Japanese text and a
// character outside the basic plane among them).
TEST(SettingsGolden, FilesWithAByteOrderMarkAreReadAndWrittenBackInTheirEncoding) {
    for (const char* encoding : {"utf16le", "utf8bom"}) {
        SCOPED_TRACE(encoding);
        // A new Machine for each encoding gives it a folder of its own, so the second pass cannot
        // find the file of the first.
        Machine m;
        WriteBytes(m.besideExe, Golden((std::string(encoding) + "_before.ini").c_str()));
        RecordingDialog dialog;
        iniacs settings;
        SettingsValues values;
        SettingsPlace place;
        EXPECT_EQ(LoadSettings(m.exe, m.env, dialog, settings, values, place), 1);
        EXPECT_EQ(dialog.filledPorts, std::vector<int>{3});
        EXPECT_EQ(values.autoSet, 1);
        EXPECT_EQ(values.endMessage, 0);
        EXPECT_EQ(values.outlet, (std::array<int32_t, 6>{1, 0, 1, 0, 0, 0}));
        EXPECT_EQ(values.alarmOn, 1);  // stored as 2
        EXPECT_EQ(values.alarmWatts, 800);
        EXPECT_EQ(values.unitPrice, 27);

        // Port, second outlet and price differ from what was loaded, so the file written back
        // shows real edits in its own encoding.
        dialog.selectedPort = 4;
        values.outlet[1] = 1;
        values.unitPrice = 31;
        EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
        EXPECT_EQ(ReadBytes(m.besideExe), Golden((std::string(encoding) + "_after.ini").c_str()));
    }
}

TEST(SettingsLoad, FileBesideTheExecutableWinsAndThePerUserFolderIsNotMade) {
    Machine m;
    // Both files exist and differ only in this number, so 500 or 600 tells which one was read.
    WriteBytes(m.besideExe, "[Setting]\r\nLevelEdit=500\r\n");
    testing::fs::create_directories(testing::ToFsPath(m.appData + "\\Vornak\\MXT-52"));
    WriteBytes(m.perUser, "[Setting]\r\nLevelEdit=600\r\n");
    m.env.osCode = -1;  // no message when the file beside the executable is used
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    // The file has no "Run" key, so the load gives 0 although a file was found and read.
    EXPECT_EQ(LoadSettings(m.exe, m.env, dialog, settings, values, place), 0);
    EXPECT_EQ(values.alarmWatts, 500);
    EXPECT_EQ(place.osCode, -1);
    // The version is asked for once even when the location does not depend on it, and its -1 is
    // handed on in place.
    EXPECT_EQ(m.env.osCalls, 1);
    EXPECT_TRUE(m.env.makeFolderCalls.empty());
    EXPECT_TRUE(dialog.notices.empty());
}

TEST(SettingsLoad, FailedFolderFallsBackBesideTheExecutableWhichIsFoundFirstNextTime) {
    Machine m;
    // Any result other than 0 counts as failure; the table further down also tries 1 and -1.
    m.env.makeFolderResult = 3;
    RecordingDialog dialog;
    {
        iniacs settings;
        SettingsValues values;
        SettingsPlace place;
        EXPECT_EQ(LoadSettings(m.exe, m.env, dialog, settings, values, place), 0);
        EXPECT_EQ(dialog.notices, std::vector<std::string>{kFolderMakeFailedText});
        EXPECT_EQ(place.filePath, m.besideExe);
        EXPECT_EQ(values.alarmWatts, 800);
        // This save creates the file beside the executable, and that is what changes the outcome
        // of the next start.
        EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    }
    EXPECT_TRUE(Exists(m.besideExe));

    RecordingDialog dialog2;
    iniacs settings2;
    SettingsValues values2;
    SettingsPlace place2;
    // MakeFolder would still fail, but the file beside the executable is found first, so the
    // folder is not tried again and no notice appears.
    EXPECT_EQ(LoadSettings(m.exe, m.env, dialog2, settings2, values2, place2), 1);
    EXPECT_TRUE(dialog2.notices.empty());
    EXPECT_EQ(place2.filePath, m.besideExe);
    EXPECT_EQ(m.env.makeFolderCalls.size(), 1u);  // only on the first start
}

// The location rules alone, with the environment scripted and no disk.
struct LocationCase {
    const char* name;
    const char* exe;
    // Only 1 means present; the table gives 2 to show that it is taken as absent.
    int fileExists;
    int osCode;
    // A std::string and not a pointer, so that a case can hold a NUL with text after it.
    std::string appFolder;
    int makeFolder;
    // Null for the longest-folder case, whose path is put together in the loop instead.
    const char* expectedPath;
    const char* expectedFolderMade;  // null: MakeFolder not called
    const char* expectedNotice;      // null: none
};

TEST(SettingsLoad, LocationRules) {
    // The suffix has 15 characters, so the folder gets 504 and the two together 519, the most that
    // is accepted. One more character makes 520 and sends the file back beside the executable.
    const std::string longFolder(519 - std::string("\\Vornak\\MXT-52\\").size(), 'a');
    const std::string tooLongFolder = longFolder + "a";
    // Needs a name of its own because the table keeps its c_str() pointer, which a temporary would
    // leave dangling.
    const std::string longFolderMade = longFolder + "\\Vornak\\MXT-52\\";
    const LocationCase cases[] = {
        {"beside the executable", "C:\\Tools\\MXT52.EXE", 1, 10, "C:\\AppData", 0,
         "C:\\Tools\\MXT52.ini", nullptr, nullptr},
        {"existence other than 1 is absence", "C:\\Tools\\MXT52.EXE", 2, 10, "C:\\AppData", 0,
         "C:\\AppData\\Vornak\\MXT-52\\MXT52.ini", "C:\\AppData\\Vornak\\MXT-52\\", nullptr},
        {"per-user folder", "C:\\Tools\\MXT52.EXE", 0, 6, "C:\\AppData", 0,
         "C:\\AppData\\Vornak\\MXT-52\\MXT52.ini", "C:\\AppData\\Vornak\\MXT-52\\", nullptr},
        {"folder with its backslash gets no second one", "C:\\Tools\\MXT52.EXE", 0, 6,
         "C:\\AppData\\", 0, "C:\\AppData\\Vornak\\MXT-52\\MXT52.ini",
         "C:\\AppData\\Vornak\\MXT-52\\", nullptr},
        {"version code -1", "C:\\Tools\\MXT52.EXE", 0, -1, "C:\\AppData", 0, "C:\\Tools\\MXT52.ini",
         nullptr, kVersionOrFolderFailedText},
        {"empty folder text", "C:\\Tools\\MXT52.EXE", 0, 6, "", 0, "C:\\Tools\\MXT52.ini", nullptr,
         kVersionOrFolderFailedText},
        {"folder text ends at its NUL", "C:\\Tools\\MXT52.EXE", 0, 6, std::string("\0junk", 5), 0,
         "C:\\Tools\\MXT52.ini", nullptr, kVersionOrFolderFailedText},
        {"folder cannot be made", "C:\\Tools\\MXT52.EXE", 0, 6, "C:\\AppData", 1,
         "C:\\Tools\\MXT52.ini", "C:\\AppData\\Vornak\\MXT-52\\", kFolderMakeFailedText},
        {"folder make gives -1", "C:\\Tools\\MXT52.EXE", 0, 6, "C:\\AppData", -1,
         "C:\\Tools\\MXT52.ini", "C:\\AppData\\Vornak\\MXT-52\\", kFolderMakeFailedText},
        {"renamed executable", "C:\\Tools\\Power.exe", 0, 6, "C:\\AppData", 0,
         "C:\\AppData\\Vornak\\MXT-52\\Power.ini", "C:\\AppData\\Vornak\\MXT-52\\", nullptr},
        {"dot in the folder", "C:\\v1.2\\MXT52.EXE", 1, 6, "C:\\AppData", 0, "C:\\v1.2\\MXT52.ini",
         nullptr, nullptr},
        {"longest folder the buffer holds", "C:\\Tools\\MXT52.EXE", 0, 6, longFolder, 0, nullptr,
         longFolderMade.c_str(), nullptr},
        {"folder too long for the buffer", "C:\\Tools\\MXT52.EXE", 0, 6, tooLongFolder, 0,
         "C:\\Tools\\MXT52.ini", nullptr, kFolderMakeFailedText},
    };
    for (const LocationCase& c : cases) {
        MemoryStorage storage;
        StandInEnvironment env;
        env.fileExistsResult = c.fileExists;
        env.osCode = c.osCode;
        env.appFolder = c.appFolder;
        env.makeFolderResult = c.makeFolder;
        RecordingDialog dialog;
        iniacs settings(storage);
        SettingsValues values;
        SettingsPlace place;
        LoadSettings(c.exe, env, dialog, settings, values, place);

        // SplitPath gives the expected folder with its closing backslash, so a file name can be
        // added to it directly.
        std::string dir;
        SplitPath(c.exe, &dir, nullptr, nullptr);
        EXPECT_EQ(place.moduleDir, dir) << c.name;
        EXPECT_EQ(place.osCode, c.osCode) << c.name;
        EXPECT_EQ(env.osCalls, 1) << c.name;
        ASSERT_EQ(env.fileExistsCalls.size(), 1u) << c.name;
        // The place beside the executable is asked about first in every case, even when the file
        // ends up in the per-user folder. The name is taken from the final path, so a renamed
        // executable is covered too.
        EXPECT_EQ(env.fileExistsCalls[0],
                  dir + place.filePath.substr(place.filePath.rfind('\\') + 1))
            << c.name;
        if (c.expectedPath != nullptr) {
            EXPECT_EQ(place.filePath, c.expectedPath) << c.name;
        } else {
            // With the file name the path has 528 characters and is still used: the limit of 519
            // holds for the folder text, not for this path.
            EXPECT_EQ(place.filePath, longFolderMade + "MXT52.ini") << c.name;
        }
        // iniacs must point at the reported place and be in direct mode, or later saves would go
        // elsewhere or not reach the disk at once.
        EXPECT_EQ(settings.Path(), place.filePath) << c.name;
        EXPECT_EQ(settings.Buffered(), 0) << c.name;
        if (c.expectedFolderMade == nullptr) {
            EXPECT_TRUE(env.makeFolderCalls.empty()) << c.name;
        } else {
            EXPECT_EQ(env.makeFolderCalls, std::vector<std::string>{c.expectedFolderMade})
                << c.name;
        }
        if (c.expectedNotice == nullptr) {
            EXPECT_TRUE(dialog.notices.empty()) << c.name;
        } else {
            EXPECT_EQ(dialog.notices, std::vector<std::string>{c.expectedNotice}) << c.name;
        }
    }
}

TEST(SettingsLoad, PathTooLongForTheBufferIsNotAskedAbout) {
    // The path comes to 613 characters, well past the limit.
    const std::string exe = "C:\\" + std::string(600, 'd') + "\\MXT52.EXE";
    MemoryStorage storage;
    StandInEnvironment env;
    // If the question were asked, the answer would be yes and the file beside the executable would
    // win; the per-user path below therefore shows that it was not.
    env.fileExistsResult = 1;
    env.appFolder = "C:\\AppData";
    RecordingDialog dialog;
    iniacs settings(storage);
    SettingsValues values;
    SettingsPlace place;
    LoadSettings(exe, env, dialog, settings, values, place);
    EXPECT_TRUE(env.fileExistsCalls.empty());
    EXPECT_EQ(place.filePath, "C:\\AppData\\Vornak\\MXT-52\\MXT52.ini");
}

TEST(SettingsLoad, MessageTextsAreTheProgramsOwn) {
    // Spelt as UTF-8 byte escapes, so the comparison does not depend on the encoding the compiler
    // assumes for the source.
    EXPECT_EQ(std::string(kVersionOrFolderFailedText),
              "Windows\xE3\x81\xAE\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3"
              "\xE3\x81\xAE\xE5\x8F\x96\xE5\xBE\x97\xE3\x82\x82\xE3\x81\x97\xE3\x81\x8F\xE3\x81\xAF"
              "\r\n"
              "\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA\xE3\x82\xB1\xE3\x83\xBC\xE3\x82\xB7\xE3\x83\xA7"
              "\xE3\x83\xB3\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xAE\xE5\x8F\x96"
              "\xE5\xBE\x97\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97"
              "\xE3\x81\x9F\xE3\x80\x82");
}

// Each reading rule at its edges: the file's section body, then what the
// fields become.
struct ReadCase {
    const char* body;
    // What LoadSettings returns: 1 if "Run" gave anything but -1, otherwise 0.
    int run;
    int port;
    // Expected as 0 or 1, in the values and in the check box alike, whatever number the file
    // holds.
    int32_t autoSet;
    int32_t endMessage;
    // Stays all zero unless AutoSet is on, even if the file stores outlets that are on.
    std::array<int32_t, 6> outlet;
    int32_t alarmOn;
    int32_t alarmWatts;
    int32_t unitPrice;
};

TEST(SettingsLoad, ReadingRules) {
    using O = std::array<int32_t, 6>;
    const O off{};
    // Text without digits reads as 0, but an empty value or one beyond 32 bits reads as -1, the
    // same as a missing key. So "Run=abc" gives 1 while "Run=" gives 0. For switches 0 and -1 mean
    // off and any other number on, -7 included. For port, watts and price only -1 brings the
    // default (1, 800, 27), so 0 and -5 are kept, and 2147483648 falls back to 800 while
    // 2147483647 stands.
    const ReadCase cases[] = {
        {"", 0, 1, 0, 0, off, 0, 800, 27},
        {"Run=0", 1, 1, 0, 0, off, 0, 800, 27},
        {"Run=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"Run=abc", 1, 1, 0, 0, off, 0, 800, 27},
        {"Run=", 0, 1, 0, 0, off, 0, 800, 27},
        {"Run=4294967296", 0, 1, 0, 0, off, 0, 800, 27},
        {"Com=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"Com=0", 0, 0, 0, 0, off, 0, 800, 27},
        {"Com=300", 0, 300, 0, 0, off, 0, 800, 27},
        {"Com=12abc", 0, 12, 0, 0, off, 0, 800, 27},
        {"AutoSet=5", 0, 1, 1, 0, off, 0, 800, 27},
        {"AutoSet=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"AutoSet=0", 0, 1, 0, 0, off, 0, 800, 27},
        {"AutoSet=-7", 0, 1, 1, 0, off, 0, 800, 27},
        {"EndMessage=2", 0, 1, 0, 1, off, 0, 800, 27},
        {"EndMessage=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"AutoSet=0\nAc1=1\nAc2=1", 0, 1, 0, 0, off, 0, 800, 27},
        {"AutoSet=1\nAc1=1\nAc2=5\nAc3=-1\nAc4=0\nAc5=x\nAc6=", 0, 1, 1, 0, O{1, 1, 0, 0, 0, 0}, 0,
         800, 27},
        {"AutoSet=1\nAc6=-2", 0, 1, 1, 0, O{0, 0, 0, 0, 0, 1}, 0, 800, 27},
        {"LevelChck=2", 0, 1, 0, 0, off, 1, 800, 27},
        {"LevelChck=-7", 0, 1, 0, 0, off, 1, 800, 27},
        {"LevelChck=0", 0, 1, 0, 0, off, 0, 800, 27},
        {"LevelChck=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"LevelEdit=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"LevelEdit=0", 0, 1, 0, 0, off, 0, 0, 27},
        {"LevelEdit=-5", 0, 1, 0, 0, off, 0, -5, 27},
        {"LevelEdit=12abc", 0, 1, 0, 0, off, 0, 12, 27},
        {"LevelEdit=2147483647", 0, 1, 0, 0, off, 0, 2147483647, 27},
        {"LevelEdit=2147483648", 0, 1, 0, 0, off, 0, 800, 27},
        {"ValueEdit=-1", 0, 1, 0, 0, off, 0, 800, 27},
        {"ValueEdit=0", 0, 1, 0, 0, off, 0, 800, 0},
        {"ValueEdit=", 0, 1, 0, 0, off, 0, 800, 27},
        {"ValueEdit=-", 0, 1, 0, 0, off, 0, 800, 0},
        {"ValueEdit=+31", 0, 1, 0, 0, off, 0, 800, 31},
    };
    for (const ReadCase& c : cases) {
        MemoryStorage storage;
        storage.files["C:\\Tools\\MXT52.ini"] = std::string("[Setting]\n") + c.body + "\n";
        StandInEnvironment env;
        env.fileExistsResult = 1;
        RecordingDialog dialog;
        iniacs settings(storage);
        SettingsValues values;
        // Starting with the outlets on makes a load that merely left them alone fail the cases
        // that expect them off.
        values.outlet = {1, 1, 1, 1, 1, 1};  // whatever the controller held before
        SettingsPlace place;
        EXPECT_EQ(LoadSettings("C:\\Tools\\MXT52.EXE", env, dialog, settings, values, place), c.run)
            << c.body;
        EXPECT_EQ(dialog.filledPorts, std::vector<int>{c.port}) << c.body;
        EXPECT_EQ(values.autoSet, c.autoSet) << c.body;
        EXPECT_EQ(values.endMessage, c.endMessage) << c.body;
        EXPECT_EQ(dialog.checkedAutoSet, c.autoSet) << c.body;
        EXPECT_EQ(dialog.checkedEndMessage, c.endMessage) << c.body;
        EXPECT_EQ(values.outlet, c.outlet) << c.body;
        EXPECT_EQ(values.alarmOn, c.alarmOn) << c.body;
        EXPECT_EQ(values.alarmWatts, c.alarmWatts) << c.body;
        EXPECT_EQ(values.unitPrice, c.unitPrice) << c.body;
        // The port list is filled before the check boxes are set, and nothing else reaches the
        // dialog.
        EXPECT_EQ(dialog.events, (std::vector<std::string>{"fill", "write checks"})) << c.body;
        EXPECT_EQ(storage.replaceCalls, 0) << "loading never writes";
    }
}

// A file that is there but cannot be read gives the defaults and says so, so
// that the program saves nothing over it; a missing one is simply new.
TEST(SettingsLoad, AFileThereButUnreadableIsToldApart) {
    const struct {
        const char* name;
        bool exists;
        bool failRead;
        int busyReads;
        // Whether the load must flag the place as unreadable, which a missing file must not do.
        bool unreadable;
    } cases[] = {
        {"read", true, false, 0, false},
        {"missing", false, false, 0, false},
        {"no access", true, true, 0, true},
        {"held past the retry", true, false, 1000, true},
        {"held, let go within the retry", true, false, 1, false},
    };
    for (const auto& c : cases) {
        MemoryStorage storage;
        if (c.exists) {
            storage.files["C:\\Tools\\MXT52.ini"] = "[Setting]\r\nRun=1\r\nValueEdit=31\r\n";
        }
        storage.failRead = c.failRead;
        storage.busyReads = c.busyReads;
        StandInEnvironment env;
        // The environment says the file is there even in the "missing" case, so it is the read
        // itself that has to tell missing from unreadable.
        env.fileExistsResult = 1;
        RecordingDialog dialog;
        iniacs settings(storage);
        // 300 ms are enough to get past one busy read but not past 1000 of them.
        settings.SetBusyRetry(300);
        SettingsValues values;
        SettingsPlace place;
        LoadSettings("C:\\Tools\\MXT52.EXE", env, dialog, settings, values, place);
        EXPECT_EQ(place.unreadable, c.unreadable) << c.name;
        // The stored price 31 appears only after a successful read; a missing and an unreadable
        // file both give the default, so the flag alone tells them apart.
        EXPECT_EQ(values.unitPrice, c.exists && !c.unreadable ? 31 : kDefaultUnitPrice) << c.name;
        EXPECT_EQ(storage.replaceCalls, 0) << c.name;
    }
}

TEST(SettingsSave, TakesTheCheckBoxesFirstAndWritesEveryKeyInOrder) {
    MemoryStorage storage;
    iniacs settings(storage);
    settings.SetFile("s.ini", 0);
    RecordingDialog dialog;
    dialog.selectedPort = -1;  // the picker lists no port
    dialog.checkedAutoSet = 1;
    dialog.checkedEndMessage = 0;
    SettingsValues values;
    // Both switches are the opposite of the check boxes, so the file and the values show which
    // side won.
    values.autoSet = 0;
    values.endMessage = 1;
    values.outlet = {0, 1, 0, 0, 0, 1};
    // Saved as 2, just as it stands; only loading reduces it to 0 or 1.
    values.alarmOn = 2;
    values.alarmWatts = -5;
    values.unitPrice = INT32_MAX;
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    // The save also copies the check boxes back into the values, so the two agree afterwards.
    EXPECT_EQ(values.autoSet, 1);
    EXPECT_EQ(values.endMessage, 0);
    EXPECT_EQ(dialog.events.front(), "read checks");
    EXPECT_EQ(storage.replaceCalls, 1);  // one replacement for the whole save
    EXPECT_EQ(storage.files["s.ini"],
              "[Setting]\r\nRun=1\r\nCom=-1\r\nAutoSet=1\r\nEndMessage=0\r\nAc1=0\r\nAc2=1\r\n"
              "Ac3=0\r\nAc4=0\r\nAc5=0\r\nAc6=1\r\nLevelChck=2\r\nLevelEdit=-5\r\n"
              "ValueEdit=2147483647\r\n");

    // "Com" -1 reads back as port 1.
    StandInEnvironment env;
    env.fileExistsResult = 1;
    RecordingDialog dialog2;
    // The same text under the name LoadSettings derives from the executable path used below.
    storage.files["C:\\T\\MXT52.ini"] = storage.files["s.ini"];
    iniacs settings2(storage);
    SettingsValues v2;
    SettingsPlace p2;
    EXPECT_EQ(LoadSettings("C:\\T\\MXT52.EXE", env, dialog2, settings2, v2, p2), 1);
    EXPECT_EQ(dialog2.filledPorts, std::vector<int>{1});
}

TEST(SettingsSave, RestoreOffStartsOutletsOffAndTheNextSaveStoresThatState) {
    MemoryStorage storage;
    // The outlet is stored as on, but with AutoSet=0 the load must ignore it.
    storage.files["C:\\T\\MXT52.ini"] = "[Setting]\r\nRun=1\r\nAutoSet=0\r\nAc1=1\r\n";
    StandInEnvironment env;
    env.fileExistsResult = 1;
    RecordingDialog dialog;
    iniacs settings(storage);
    SettingsValues values;
    SettingsPlace place;
    LoadSettings("C:\\T\\MXT52.EXE", env, dialog, settings, values, place);
    EXPECT_EQ(values.outlet[0], 0);
    // Saving writes the outlets as they now are, so the stored Ac1=1 is replaced by 0 and cannot
    // be restored later.
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    EXPECT_EQ(settings.ReadInt("Setting", "Ac1"), 0);
}

TEST(SettingsSave, FailedSaveReportsZeroAndKeepsTheOldFile) {
    MemoryStorage storage;
    storage.files["s.ini"] = "[Setting]\r\nRun=1\r\nCom=4\r\n";
    storage.failReplace = true;
    iniacs settings(storage);
    settings.SetFile("s.ini", 0);
    RecordingDialog dialog;
    SettingsValues values;
    // The new values were edited in memory only; with the replacement refused, Com=4 stays on disk
    // and 0 is the only sign of it.
    EXPECT_EQ(SaveSettings(dialog, settings, values), 0);
    EXPECT_EQ(storage.files["s.ini"], "[Setting]\r\nRun=1\r\nCom=4\r\n");
    EXPECT_TRUE(dialog.notices.empty());  // quietly
}

}  // namespace
}  // namespace mxt
