#include "host/chimet.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/tick_clock.h"
#include "common/utf.h"
#include "temp_folder.h"

namespace mxt {
namespace {

using test::TempFolder;
using test::WriteFileBytes;

// The generated sound, beside this program as it is beside MXT52.EXE.
std::string KeikokuPath() {
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring dir(module, n);
    dir.resize(dir.rfind(L'\\') + 1);
    return Narrow(dir + L"Keikoku.wav");
}

class ChimetTest : public ::testing::Test {
protected:
    void TearDown() override { chm_Close(kChimetCloseAll); }
};

TEST_F(ChimetTest, TheProgramsSequenceGivesAPlayableHandle) {
    const std::string path = KeikokuPath();
    char pathBuffer[512] = {};
    ASSERT_LT(path.size(), sizeof pathBuffer);
    path.copy(pathBuffer, path.size());
    std::string textObject;  // the caller's object; the library leaves it alone

    int param = -7;
    ASSERT_EQ(chm_Prepare(&param, pathBuffer, &textObject), kChimetOk) << path;
    EXPECT_GT(param, 0);
    EXPECT_TRUE(textObject.empty());
    param += 1000;
    int handle = -1;
    chm_Open(pathBuffer, param, &handle);
    ASSERT_NE(handle, -1);

    // Play returns at once; the sound (600 ms) goes on in the background.
    // The bound is generous for a loaded machine yet far below the sound's
    // length, which a play that waited for the sound would take.
    const uint32_t start = TickCount();
    const int first = chm_Play(handle, kChimetPlayOnce);
    const int32_t took = TicksSince(start, TickCount());
    EXPECT_LT(took, 300);
    EXPECT_TRUE(first == kChimetOk || first == kChimetOutputFailed) << first;

    EXPECT_EQ(chm_Close(kChimetCloseAll), kChimetOk);
    // A play after close (a worker that outlived the teardown) does nothing.
    EXPECT_EQ(chm_Play(handle, kChimetPlayOnce), kChimetNotOpen);
    EXPECT_EQ(chm_Close(kChimetCloseAll), kChimetOk);
}

TEST_F(ChimetTest, PreparationFailsWithoutAUsableWaveFile) {
    TempFolder dir;
    ASSERT_TRUE(WriteFileBytes(dir.Wide() + L"\\text.wav", "this is no sound"));
    ASSERT_TRUE(CreateDirectoryW((dir.Wide() + L"\\folder.wav").c_str(), nullptr));
    struct Case {
        const char* name;
        std::string path;
        int expected;
    };
    const Case cases[] = {
        {"missing Keikoku.wav", dir.Utf8(L"Keikoku.wav"), kChimetNoFile},
        {"a folder", dir.Utf8(L"folder.wav"), kChimetNoFile},
        {"not a wave file", dir.Utf8(L"text.wav"), kChimetBadWave},
    };
    for (const Case& c : cases) {
        int param = 55;
        std::string textObject;
        EXPECT_EQ(chm_Prepare(&param, c.path.c_str(), &textObject), c.expected) << c.name;
        EXPECT_EQ(param, 55) << c.name;
        int handle = 3;
        chm_Open(c.path.c_str(), 1055, &handle);
        EXPECT_EQ(handle, -1) << c.name;
    }
}

TEST_F(ChimetTest, PreparesAWaveFileWithAJapaneseName) {
    TempFolder dir;
    const std::wstring source = Widen(KeikokuPath());
    const std::wstring copy = dir.Wide() + L"\\警告音.wav";
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
    int param = 0;
    EXPECT_EQ(chm_Prepare(&param, Narrow(copy).c_str(), nullptr), kChimetOk);
}

}  // namespace
}  // namespace mxt
