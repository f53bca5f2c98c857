// Ending the program at random moments while it saves (TerminateProcess), one
// save after the other or as the save schedule has them, never leaves a
// truncated, empty or half-written settings file on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "save_generations.h"

namespace mxt {
namespace {

// The test program doubles as its own victim: the parent process starts a second copy of its
// executable with these environment variables set, and the copy goes into a saving loop instead of
// running tests. The child signals a named event, the parent then waits a random moment,
// terminates it and has the settings folder checked. The last value seen in the file is carried
// from round to round, so a file that went backwards can be told from one that moved on.
constexpr wchar_t kChildFolderVariable[] = L"MXT_SETTINGS_SAVING_CHILD";
constexpr wchar_t kReadyEventVariable[] = L"MXT_SETTINGS_READY_EVENT";
constexpr wchar_t kScheduledVariable[] = L"MXT_SETTINGS_SCHEDULED";

// A missing variable, an empty one and one too long for the buffer all come back as an empty
// string. When the buffer is too small the call returns the size it needs, so a result of 1024 or
// more means that the value was not delivered.
std::wstring Variable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return (n == 0 || n >= 1024) ? std::wstring() : std::wstring(value, n);
}

// Started by the kill test as its saving child, this program saves until it
// is ended, before any test runs.
const bool kSavingChild = [] {
    const std::wstring folder = Variable(kChildFolderVariable);
    const std::wstring readyEvent = Variable(kReadyEventVariable);
    // An ordinary test run has neither variable, so the initializer returns here and the tests go
    // ahead.
    if (folder.empty() || readyEvent.empty()) {
        return false;
    }
    const testing::SaveMode mode = Variable(kScheduledVariable).empty()
                                       ? testing::SaveMode::kBackToBack
                                       : testing::SaveMode::kScheduled;
    testing::SaveForEver(Narrow(folder) + "\\MXT52.EXE", mode, [&] {
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
        // A child that cannot signal exits at once; the parent then sees its wait run out and
        // reports that the child did not start.
        if (ready == nullptr || !SetEvent(ready)) {
            ExitProcess(3);
        }
        CloseHandle(ready);
    });
}();

TEST(SettingsKillWin32, TerminatedSavesLeaveTheLastWholeFileOrTheNextOne) {
    ASSERT_FALSE(kSavingChild);
    testing::TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    wchar_t self[MAX_PATH * 4];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    ASSERT_GT(selfLength, 0u);
    ASSERT_LT(selfLength, static_cast<DWORD>(MAX_PATH * 4));

    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseMs(0, 40);

    int killsInsideASave = 0;
    int roundsWithAWholeSave = 0;
    int scheduledRoundsWithAWholeSave = 0;
    int32_t lastSeen = 0;
    for (int round = 0; round < 30; ++round) {
        // Rounds 0, 10 and 20 delete the file and forget the last value, so that kills during a
        // very first save are tried too.
        if (round % 10 == 0) {
            DeleteFileW(Widen(path).c_str());
            lastSeen = 0;
        }
        const bool hadFile = testing::Exists(path);
        const std::wstring eventName = L"mxt-settings-ready-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(round);
        UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
        ASSERT_NE(ready.Get(), nullptr);

        // The child inherits the parent's environment as it stands when the process is created, so
        // the variables are set just before and removed straight after.
        SetEnvironmentVariableW(kChildFolderVariable, Widen(folder.Path()).c_str());
        SetEnvironmentVariableW(kReadyEventVariable, eventName.c_str());
        const bool scheduled = round % 2 == 1;
        SetEnvironmentVariableW(kScheduledVariable, scheduled ? L"1" : nullptr);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &process);
        SetEnvironmentVariableW(kChildFolderVariable, nullptr);
        SetEnvironmentVariableW(kReadyEventVariable, nullptr);
        SetEnvironmentVariableW(kScheduledVariable, nullptr);
        ASSERT_TRUE(started);
        UniqueHandle child(process.hProcess);
        UniqueHandle childThread(process.hThread);

        const DWORD wait = WaitForSingleObject(ready.Get(), 30000);
        if (wait == WAIT_OBJECT_0) {
            Sleep(static_cast<DWORD>(pauseMs(random)));
        }
        // The child is ended before the wait result is asserted, so a failed start leaves no
        // process behind. Termination is asynchronous, hence the wait before the files are looked
        // at.
        TerminateProcess(child.Get(), 9);
        ASSERT_EQ(WaitForSingleObject(child.Get(), 30000), WAIT_OBJECT_0);
        ASSERT_EQ(wait, WAIT_OBJECT_0) << "the saving child did not start";

        const int32_t before = lastSeen;
        bool temporaryFileSeen = false;
        const std::string fault =
            testing::CheckAfterKill(folder, hadFile, lastSeen, temporaryFileSeen);
        ASSERT_EQ(fault, "") << "round " << round;
        killsInsideASave += temporaryFileSeen ? 1 : 0;
        roundsWithAWholeSave += lastSeen > before ? 1 : 0;
        if (scheduled && lastSeen > before) {
            ++scheduledRoundsWithAWholeSave;
        }
    }
    // Without these counts the test could pass with no kill ever landing inside a save, or with no
    // save ever completing.
    EXPECT_GT(killsInsideASave, 0);
    EXPECT_GT(roundsWithAWholeSave, 0);
    EXPECT_GT(scheduledRoundsWithAWholeSave, 0);
    RecordProperty("kills_inside_a_save", killsInsideASave);
    RecordProperty("rounds_with_a_whole_save", roundsWithAWholeSave);
}

}  // namespace
}  // namespace mxt
