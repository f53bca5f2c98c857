// The tray icon as the shell sees it: every Shell_NotifyIcon call recorded
// with what it passes (tip, icon, balloon).
#include "app/tray_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/window_messages.h"
#include "common/product.h"

namespace mxt {
namespace {

// One shell call as it was at that moment. The data is a copy, not the pointer the shell function
// was given, so later changes to the caller's structure cannot alter an earlier record.
struct ShellCallSeen {
    DWORD message;
    NOTIFYICONDATAW data;
};

// Global because the recorder is a plain function pointer with no context argument. SetUp resets
// both variables, or one test's calls and refusals would leak into the next.
std::vector<ShellCallSeen> g_calls;
BOOL g_shellAnswer = TRUE;

// Records before it answers, so refused calls are counted too.
BOOL WINAPI RecordingShell(DWORD message, PNOTIFYICONDATAW data) {
    g_calls.push_back({message, *data});
    return g_shellAnswer;
}

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_shellAnswer = TRUE;
    }
    // Made-up handles, such as 0x101 for Icon(1). They are only compared, so they must differ from
    // each other but need not name real icons.
    static HICON Icon(int n) { return reinterpret_cast<HICON>(static_cast<intptr_t>(0x100 + n)); }
    TrayIcon tray{&RecordingShell};
};

TEST_F(TrayIconTest, TheTipTellsTheStatusUnderTheNameAndOnlyChangesAreSent) {
    ASSERT_TRUE(tray.Add(nullptr, WM_TRAY_NOTIFY, Icon(1), "MXT52"));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(g_calls[0].data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(std::wstring(g_calls[0].data.szTip), L"MXT52");

    tray.SetStatus("合計 1234 W");
    tray.SetStatus("合計 1234 W");
    ASSERT_EQ(g_calls.size(), 2u) << "the same tip twice is one call";
    EXPECT_EQ(g_calls[1].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(std::wstring(g_calls[1].data.szTip), L"MXT52\n合計 1234 W");
    EXPECT_EQ(g_calls[1].data.uFlags, static_cast<UINT>(NIF_TIP)) << "the icon is not sent again";

    // The name, the line break and 300 letters make 306 characters, which are cut to leave one
    // place for the terminating zero.
    tray.SetStatus(std::string(300, 'x'));
    EXPECT_EQ(std::wstring(g_calls.back().data.szTip).size(), kTrayTipChars - 1u)
        << "the shell's limit";

    tray.SetIcon(Icon(2));
    tray.SetIcon(Icon(2));
    // One add, two tips and one icon: the second SetIcon passes the same handle and sends nothing.
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls.back().data.hIcon, Icon(2));
    EXPECT_EQ(g_calls.back().data.uFlags, static_cast<UINT>(NIF_ICON));
    // The tip is still filled in, although the flags name only the icon as changed.
    EXPECT_EQ(std::wstring(g_calls.back().data.szTip).size(), kTrayTipChars - 1u)
        << "the tip stays";
}

TEST_F(TrayIconTest, BalloonsCarryTheirTextTitleAndIcon) {
    ASSERT_TRUE(tray.Add(nullptr, WM_TRAY_NOTIFY, Icon(1), "MXT52"));
    tray.ShowBalloon("コンセント3の電力が警告値を超えました（850 W）。", true);
    ASSERT_EQ(g_calls.size(), 2u);
    const NOTIFYICONDATAW& b = g_calls[1].data;
    EXPECT_EQ(g_calls[1].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(b.uFlags, static_cast<UINT>(NIF_INFO));
    // The shell finds an icon by its window and this number, so a change has to carry the number
    // of the icon it is meant for.
    EXPECT_EQ(b.uID, 1u);
    EXPECT_EQ(std::wstring(b.szInfo), L"コンセント3の電力が警告値を超えました（850 W）。");
    EXPECT_EQ(std::wstring(b.szInfoTitle), L"MXT52");
    EXPECT_EQ(b.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
    tray.ShowBalloon("back", false);
    EXPECT_EQ(g_calls.back().data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
}

TEST_F(TrayIconTest, AnIconTheShellRefusedIsAddedAgainAndNothingIsSentForItMeanwhile) {
    g_shellAnswer = FALSE;
    EXPECT_FALSE(tray.Add(nullptr, WM_TRAY_NOTIFY, Icon(1), "MXT52"));
    EXPECT_FALSE(tray.Shown());
    tray.ShowBalloon("lost", true);
    // Not sent now, but remembered: the add that succeeds below carries this status in its tip.
    tray.SetStatus("lost");
    EXPECT_EQ(g_calls.size(), 1u) << "nothing to modify while the shell has no icon";
    EXPECT_FALSE(tray.RetryAdd());
    g_shellAnswer = TRUE;
    EXPECT_TRUE(tray.RetryAdd());
    EXPECT_EQ(std::wstring(g_calls.back().data.szTip), L"MXT52\nlost") << "added as it is now";
    EXPECT_TRUE(tray.Remove());
    EXPECT_EQ(g_calls.back().message, static_cast<DWORD>(NIM_DELETE));
    // The shell would accept here, so the false result comes from the removal and not from a
    // refusal.
    EXPECT_FALSE(tray.RetryAdd()) << "a removed icon stays removed";
}

// Explorer restarted: the new shell forgot the icon. One that does not take
// it at once is told so (the dialog then retries on its timer) and takes it
// on a retry, as it is now.
TEST_F(TrayIconTest, AfterExplorerRestartsARefusedIconIsRetriedUntilTheShellTakesIt) {
    ASSERT_TRUE(tray.Add(nullptr, WM_TRAY_NOTIFY, Icon(1), "MXT52"));
    tray.SetIcon(Icon(2));
    g_shellAnswer = FALSE;
    // A refusal here also clears Shown, although the first add had succeeded.
    EXPECT_FALSE(tray.OnTaskbarCreated());
    EXPECT_EQ(g_calls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_FALSE(tray.Shown());
    EXPECT_FALSE(tray.RetryAdd());
    g_shellAnswer = TRUE;
    EXPECT_TRUE(tray.RetryAdd());
    EXPECT_EQ(g_calls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(g_calls.back().data.hIcon, Icon(2)) << "the icon of the present state";
    EXPECT_TRUE(tray.OnTaskbarCreated()) << "a shell that takes it needs no retry";
    tray.Remove();
    // Counted after Remove, so that its own delete call does not hide a call made by
    // OnTaskbarCreated.
    const size_t calls = g_calls.size();
    EXPECT_TRUE(tray.OnTaskbarCreated()) << "a removed icon needs nothing";
    EXPECT_EQ(g_calls.size(), calls);
}

}  // namespace
}  // namespace mxt
