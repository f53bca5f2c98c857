#include "common/module_path.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(SplitPath, SplitsAtTheLastBackslashAndTheExtensionsDot) {
    const SplitCase cases[] = {
        {"C:\\Tools\\MXT52.EXE", "C:\\Tools\\", "MXT52", ".EXE"},
        {"C:\\MXT52.exe", "C:\\", "MXT52", ".exe"},
        {"C:\\v1.2\\MXT52.EXE", "C:\\v1.2\\", "MXT52", ".EXE"},
        {"C:\\a.b\\c.d\\MXT52.tar.EXE", "C:\\a.b\\c.d\\", "MXT52.tar", ".EXE"},
        {"\\\\server\\share\\MXT-52\\MXT52.EXE", "\\\\server\\share\\MXT-52\\", "MXT52", ".EXE"},
        {"C:\\Tools\\MXT52.", "C:\\Tools\\", "MXT52", "."},
        {"C:\\Tools\\.hidden", "C:\\Tools\\", "", ".hidden"},
        // No extension: the dot of a folder must not split the name.
        {"C:\\v1.2\\MXT52", "C:\\v1.2\\", "MXT52", ""},
        {"C:\\Tools\\MXT52", "C:\\Tools\\", "MXT52", ""},
        {"C:\\Tools\\", "C:\\Tools\\", "", ""},
        {"MXT52.EXE", "", "MXT52", ".EXE"},
        {"", "", "", ""},
        {"C:\\\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB\\MXT52.EXE",
         "C:\\\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB\\", "MXT52", ".EXE"},
    };
    for (const SplitCase& c : cases) {
        std::string dir = "?";
        std::string name = "?";
        std::string ext = "?";
        SplitPath(c.path, &dir, &name, &ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(SplitPath, OutputsMayBeLeftOut) {
    std::string name;
    SplitPath("C:\\v1.2\\MXT52.EXE", nullptr, &name, nullptr);
    EXPECT_EQ(name, "MXT52");
    std::string dir;
    SplitPath("C:\\v1.2\\MXT52.EXE", &dir, nullptr, nullptr);
    EXPECT_EQ(dir, "C:\\v1.2\\");
}

// The settings file is SplitPath's base name + ".ini"; the application name
// (mutex, captions) is the same base name except where that is empty.
TEST(SplitPath, SettingsFileAndApplicationNameComeFromOneSplit) {
    const struct {
        const char* path;
        const char* settingsFile;
        const char* appName;
    } cases[] = {
        {"C:\\Tools\\MXT52.EXE", "MXT52.ini", "MXT52"},
        {"C:\\v1.2\\MXT52", "MXT52.ini", "MXT52"},
        {"C:\\Tools\\.hidden.exe", ".hidden.ini", ".hidden"},
        {"C:\\Tools\\MXT52.tar.EXE", "MXT52.tar.ini", "MXT52.tar"},
        // A leading dot only: the settings file follows the split (".ini"),
        // the application name keeps the whole file name.
        {"C:\\Tools\\.hidden", ".ini", ".hidden"},
        // The module path always comes with backslashes; "/" is a
        // separator for the application name only.
        {"C:/Tools/MXT52.EXE", "C:/Tools/MXT52.ini", "MXT52"},
    };
    for (const auto& c : cases) {
        std::string name;
        SplitPath(c.path, nullptr, &name, nullptr);
        EXPECT_EQ(name + ".ini", c.settingsFile) << c.path;
        EXPECT_EQ(AppNameFromPath(c.path), c.appName) << c.path;
    }
}

TEST(SplitModulePath, NamesThisTestProgram) {
    std::string dir;
    std::string name;
    std::string ext;
    SplitModulePath(&dir, &name, &ext);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_NE(name.find("settings_tests"), std::string::npos) << name;
    EXPECT_EQ(ModuleFilePath(), dir + name + ext);
}

}  // namespace
}  // namespace mxt
