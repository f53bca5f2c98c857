// The application's identity, single instance, message boxes and the
// resources that are not dialogs: icon, version, manifest.
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "mxt52_version.h"
#include "resources/resource.h"
#include "ui/app.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace mxt {
namespace {

// These tests check how the application names itself, holds its single-instance name, shows
// messages and carries its resources, with the running test executable as the subject. Message
// boxes are tried twice, once answered by a hook and once for real. For the real box a timer
// callback runs on the same thread inside the box's own message loop, finds the box, notes its
// text in globals and closes it. The icon, version and manifest tests read the resources linked
// into the executable, so they fail if those are not built in.
TEST(AppName, FileNameWithoutExtension) {
    // Only the last dot of the file name counts: "name.with.dots.exe" loses just ".exe", and the
    // dot in the folder "a.b" is ignored. A name that starts with its only dot is kept whole.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\Vornak\\MXT52.EXE", "MXT52"},
        {"C:\\a.b\\MXT52.exe", "MXT52"},
        {"C:\\dir\\name.with.dots.exe", "name.with.dots"},
        {"C:\\dir\\noext", "noext"},
        {"\\\\?\\C:\\long\\プログラム.exe", "プログラム"},
        {"Z:/unix/style/tool.exe", "tool"},
        {"C:\\dir\\.hidden", ".hidden"},
        {"", ""},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(AppNameFromPath(path), name) << path;
    }
}

TEST(AppName, IsThisExecutablesName) {
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::string file = Narrow(PathFindFileNameW(path));
    EXPECT_EQ(AppName() + ".exe", file);
    EXPECT_EQ(AppInstance(), GetModuleHandleW(nullptr));
}

TEST(SingleInstance, SecondHolderOfTheNameIsTheSecondCopy) {
    // The process ID keeps test programs running side by side from taking each other's name.
    const std::string name = "mxt-ui-test-" + std::to_string(GetCurrentProcessId());
    {
        SingleInstanceMutex first(name);
        EXPECT_FALSE(first.AlreadyRunning());
        EXPECT_TRUE(first.Held());
        SingleInstanceMutex second(name);
        EXPECT_TRUE(second.AlreadyRunning());
        // The second object found the name taken and does not hold it.
        EXPECT_FALSE(second.Held());
    }
    // Once the first copy is gone, the name is free again.
    SingleInstanceMutex later(name);
    EXPECT_FALSE(later.AlreadyRunning());
    EXPECT_TRUE(later.Held());
}

TEST(ShowMessageBox, HookAnswersWithTextCaptionAndFlags) {
    std::vector<MessageBoxRequest> seen;
    {
        ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) {
            seen.push_back(r);
            return IDCANCEL;
        });
        EXPECT_EQ(ShowMessageBox("ＭＸＴ－５２のコンセントをＯＦＦにしますか？",
                                 MB_OKCANCEL | MB_ICONQUESTION),
                  IDCANCEL);
        {
            // The inner hook takes over while it lives, so the "x" request never reaches the
            // recorder and only two requests are seen in the end.
            ScopedMessageBoxHook inner([](const MessageBoxRequest&) { return IDOK; });
            EXPECT_EQ(ShowMessageBox("x", MB_OK), IDOK);
        }
        // The outer hook is back.
        EXPECT_EQ(ShowMessageBox("コンセントのセットアップに失敗しました。", MB_ICONERROR),
                  IDCANCEL);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "ＭＸＴ－５２のコンセントをＯＦＦにしますか？");
    EXPECT_EQ(seen[0].caption, AppName());
    EXPECT_EQ(seen[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(seen[1].flags, static_cast<UINT>(MB_ICONERROR));
}

// Without a hook a real box comes up, captioned with the application name,
// and returns the button that closed it.
std::string g_shownText;
// Tells a box that never appeared from one that appeared with empty text; the test resets it
// before the timer starts.
bool g_boxFound = false;

// Passed to EnumThreadWindows: the LPARAM carries the address of the result, and returning FALSE
// stops at the first match. "#32770" is the system's class for dialog boxes in general, so the
// caption is compared as well.
BOOL CALLBACK MatchOwnBox(HWND hwnd, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wstring(name) == L"#32770" && Window(hwnd).GetText() == AppName()) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The box of this thread (another test process may show one of the same name).
HWND FindOwnBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &MatchOwnBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Fires every 50 ms until the box exists; an early tick just returns and leaves the timer running.
// The timer is killed before anything else so that the box is answered once. 0xFFFF is the control
// ID of a message box's text, and the Cancel command is posted rather than sent, so this callback
// finishes before the box handles it.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindOwnBox();
    if (box == nullptr) {
        return;
    }
    KillTimer(nullptr, id);
    g_boxFound = true;
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    g_shownText = Narrow(text);
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

TEST(ShowMessageBox, RealBoxCarriesCaptionAndText) {
    g_shownText.clear();
    g_boxFound = false;
    // The timer must be set first, because ShowMessageBox does not return until the box is closed.
    // With no window given, its ticks are dispatched by the box's message loop on this thread.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &AnswerBox);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(ShowMessageBox("本体との接続が行われていません", MB_OKCANCEL), IDCANCEL);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_boxFound);
    EXPECT_EQ(g_shownText, "本体との接続が行われていません");
}

// Reads the icon group directory by hand: a 6-byte header with the image count at offset 4, then
// 14 bytes for each image, so image 2 starts at 6 + 28 = 34. The width is a single byte in which 0
// means 256. Sizes come back in stored order, which the test below compares too.
std::vector<int> IconSizes() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON);
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const WORD count = *reinterpret_cast<const WORD*>(data + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = data + 6 + 14 * i;
        const WORD bits = *reinterpret_cast<const WORD*>(entry + 6);
        EXPECT_EQ(bits, 32) << "image " << i;
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    }
    return sizes;
}

TEST(Icon, HasTheSizesTheShellAsksFor) {
    EXPECT_EQ(IconSizes(), (std::vector<int>{16, 24, 32, 48}));
}

// Drawn over two different backgrounds: the corners let the background
// through, the middle is the icon's own.
TEST(Icon, IsTransparentAtTheCornersAndOpaqueInTheMiddle) {
    for (int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                   MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                   size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        COLORREF corner[2];
        COLORREF middle[2];
        const COLORREF backgrounds[2] = {RGB(255, 0, 255), RGB(0, 255, 0)};
        for (int b = 0; b < 2; ++b) {
            HDC screen = GetDC(nullptr);
            HDC dc = CreateCompatibleDC(screen);
            // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would
            // yield one without colours.
            HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
            ReleaseDC(nullptr, screen);
            HGDIOBJ old = SelectObject(dc, bitmap);
            HBRUSH brush = CreateSolidBrush(backgrounds[b]);
            RECT all{0, 0, size, size};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
            corner[b] = GetPixel(dc, 0, 0);
            middle[b] = GetPixel(dc, size / 2, size / 2);
            // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
            // first.
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        EXPECT_EQ(corner[0], backgrounds[0]) << size;
        EXPECT_EQ(corner[1], backgrounds[1]) << size;
        // A partly transparent pixel would blend with magenta and green differently, so equal
        // colours show that the background does not come through.
        EXPECT_EQ(middle[0], middle[1]) << size;
        EXPECT_NE(middle[0], backgrounds[0]) << size;
        DestroyIcon(icon);
    }
}

// The path names one block by its language and code page digits, so a string stored under another
// block reads as "<missing>". The length includes the terminating null, which is cut off; the
// check for 0 keeps the subtraction from wrapping around.
std::string VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104b0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return "<missing>";
    }
    return Narrow(std::wstring(value, length > 0 ? length - 1 : 0));
}

TEST(VersionResource, NamesTheProductAndVersion) {
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major version and the low word the minor one, so MAKELONG(0, 2) is
    // 0x00020000, version 2.0.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(0, 2)));
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(0, 2)));
    EXPECT_EQ(VersionString(info, L"ProductName"), "MXT-52 Controller");
    EXPECT_EQ(VersionString(info, L"ProductVersion"), MXT_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, L"FileVersion"), MXT_VERSION_TEXT);
}

// The manifest is in the executable and in force: common controls 6.
TEST(Manifest, SelectsCommonControlsSixAndDeclaresDpiAwareness) {
    HMODULE module = GetModuleHandleW(nullptr);
    // Resource 1 of type 24 is the manifest that Windows reads when it starts a program.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    // The resource has no terminating null, so its length comes from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, found))),
                           SizeofResource(module, found));
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(text.find("true/pm"), std::string::npos);
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);

    // The comctl32 this process loaded is the version 6 assembly the
    // manifest asks for (without it, the system's version 5 would be used).
    ASSERT_TRUE(InitCommonControlsOnce());
    // GetModuleHandleW finds only modules that are already loaded; it does not load the library
    // itself.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t comctlPath[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(comctl, comctlPath, MAX_PATH), 0u);
    // Side-by-side assemblies live in folders named after them.
    std::wstring path = comctlPath;
    // The search text is in lower case, so the path is folded to match whatever case Windows
    // reports.
    for (wchar_t& c : path) {
        c = static_cast<wchar_t>(towlower(c));
    }
    // The text stops after "6.0.", so any build of that version passes.
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << Narrow(path);
}

}  // namespace
}  // namespace mxt
