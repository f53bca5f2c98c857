// The About box: its texts on every opening, the ways out, and the
// environment library's version text whatever the library writes.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "controls/dlg_version.h"
#include "mxt52_version.h"
#include "resources/resource.h"

namespace mxt::test {
namespace {

// One reading of the box, taken by AboutBoxProbe::Tick while DoModal is still running. The texts
// are narrow copies and the two handles are kept only to be compared, so the tests can check a
// reading after the window is gone.
struct Seen {
    std::string product;
    std::string library;
    std::string web;
    std::string support;
    HWND focus = nullptr;
    HWND close = nullptr;
};

// The About box, found by its caption while it runs, is read and then
// closed with `close` (a function of the box's window).
class AboutBoxProbe {
public:
    using Closer = void (*)(HWND box);

    // Tick is a plain callback with no pointer to the probe, so the readings and the closer live
    // in function statics. All probes share them, so only one probe may be in use at a time.
    static std::vector<Seen>& seen() {
        static std::vector<Seen> s;
        return s;
    }
    static Closer& closer() {
        static Closer c = nullptr;
        return c;
    }

    // Build the probe before DoModal and on the same thread: the timer has no window, so its ticks
    // arrive through that thread's message loop, here the box's modal one. Clearing the readings
    // first lets each test count from zero.
    explicit AboutBoxProbe(Closer close) {
        seen().clear();
        closer() = close;
        // Without a window the id passed in is ignored. The returned id is the one KillTimer
        // needs.
        m_timer = SetTimer(nullptr, 0, 30, &AboutBoxProbe::Tick);
    }
    ~AboutBoxProbe() { KillTimer(nullptr, m_timer); }

private:
    static std::string Text(HWND box, int id) {
        wchar_t text[512] = {};
        GetDlgItemTextW(box, id, text, 512);
        return Narrow(text);
    }
    static BOOL CALLBACK MatchBox(HWND hwnd, LPARAM out) {
        wchar_t name[16] = {};
        wchar_t title[32] = {};
        GetClassNameW(hwnd, name, 16);
        GetWindowTextW(hwnd, title, 32);
        if (std::wstring(name) == L"#32770" && std::wstring(title) == L"バージョン情報") {
            *reinterpret_cast<HWND*>(out) = hwnd;
            return FALSE;
        }
        return TRUE;
    }
    // This thread's About box: tests of other processes may show theirs.
    static HWND FindBox() {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &MatchBox, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND box = FindBox();
        if (box == nullptr || !IsWindowVisible(box)) {
            return;
        }
        if (GetPropW(box, L"probed") != nullptr) {
            // Still there long after it was told to close: fail, and end
            // it so the test does not hang.
            static int waited = 0;
            if (++waited > 300) {
                waited = 0;
                ADD_FAILURE() << "the About box did not close";
                DestroyWindow(box);
            }
            return;
        }
        // Other test programs show windows at the same time, and one of
        // theirs may hold the activation: the box is made this thread's
        // active window (the dialog then gives the focus to its default
        // control, as it does when the user brings it up) before it is read.
        if (GetFocus() == nullptr || GetAncestor(GetFocus(), GA_ROOT) != box) {
            SetActiveWindow(box);
        }
        SetPropW(box, L"probed", box);
        seen().push_back({Text(box, IDC_STATIC_PRODUCT), Text(box, IDC_STATIC_LIBRARY_VERSION),
                          Text(box, IDC_EDIT_WEB_ADDRESS), Text(box, IDC_EDIT_SUPPORT_ADDRESS),
                          GetFocus(), GetDlgItem(box, IDC_VERSION_CLOSE)});
        closer()(box);
    }
    UINT_PTR m_timer;
};

// Builds the message a real click sends: control id and BN_CLICKED in wParam, the button's handle
// in lParam. It is posted, not sent, so Tick returns before the box begins to close.
void ClickClose(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_VERSION_CLOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDC_VERSION_CLOSE)));
}

class DlgVersionTest : public ::testing::Test {
protected:
    // The source is static and would otherwise carry over into the next test.
    void TearDown() override { CDlgVersion::SetLibraryVersionSource(nullptr); }
};

TEST_F(DlgVersionTest, ShowsTheVersionOnceOnEveryOpening) {
    // The source must be handed a 256-byte buffer that starts out as an empty string.
    CDlgVersion::SetLibraryVersionSource([](char* buffer, int size) {
        EXPECT_EQ(size, 256);
        EXPECT_EQ(buffer[0], '\0');
        strcpy(buffer, "1.05");
        return 0;
    });
    AboutBoxProbe probe(&ClickClose);
    // Two openings show that the label is made afresh: text appended to an earlier label would
    // read "Ver1.051.05" the second time.
    for (int opening = 0; opening < 2; ++opening) {
        CDlgVersion box;
        EXPECT_EQ(box.DoModal(), 0);
    }
    ASSERT_EQ(AboutBoxProbe::seen().size(), 2u);
    for (const Seen& s : AboutBoxProbe::seen()) {
        EXPECT_EQ(s.product, "MXT-52 Controller Ver" MXT_VERSION_TEXT);
        EXPECT_EQ(s.library, "Quillon.DLL Ver1.05");
        EXPECT_EQ(s.web, "https://www.vornak.example/");
        EXPECT_EQ(s.support, "support@vornak.example");
        EXPECT_EQ(s.focus, s.close);  // the default focus: the close button
    }
}

TEST_F(DlgVersionTest, EveryWayOutEndsTheBox) {
    // The keys are posted to the focused control so that the modal loop fetches them and its
    // dialog key handling can turn them into commands. A sent message would go straight to the
    // control and bypass that step.
    const AboutBoxProbe::Closer ways[] = {
        [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); },               // close box
        [](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1); },  // Escape
        [](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1); },  // Enter
        [](HWND box) {                                                     // Enter in an edit
            HWND edit = GetDlgItem(box, IDC_EDIT_WEB_ADDRESS);
            // Moves the focus off the close button first, so Enter is tried from a control that is
            // not a button.
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        },
        &ClickClose,
    };
    for (AboutBoxProbe::Closer way : ways) {
        AboutBoxProbe probe(way);
        CDlgVersion box;
        box.DoModal();
        EXPECT_EQ(AboutBoxProbe::seen().size(), 1u);
        // The object outlives its window and must no longer hold a handle to it.
        EXPECT_EQ(box.hwnd(), nullptr);
    }
}

TEST_F(DlgVersionTest, LibraryVersionTextOfAnyShape) {
    struct Case {
        CDlgVersion::LibraryVersionFn source;
        std::string label;
    };
    const std::vector<Case> cases = {
        {nullptr, "Quillon.DLL Ver"},                        // no library
        {[](char*, int) { return -1; }, "Quillon.DLL Ver"},  // writes nothing
        {[](char* b, int n) {                                // no terminator
             // Fills all 256 bytes and leaves no terminator. The label must show 255 of them, the
             // last place going to the terminator.
             memset(b, 'x', static_cast<size_t>(n));
             return 0;
         },
         "Quillon.DLL Ver" + std::string(255, 'x')},
        {[](char* b, int) {
             // Text outside ASCII must come back from the box's wide text, through Narrow, as the
             // same bytes.
             strcpy(b, "ｖ２");
             return 0;
         },
         "Quillon.DLL Verｖ２"},
    };
    for (const Case& c : cases) {
        // Set before the box is built, so the source is in place whenever the box asks for it.
        CDlgVersion::SetLibraryVersionSource(c.source);
        AboutBoxProbe probe(&ClickClose);
        CDlgVersion box;
        EXPECT_EQ(box.DoModal(), 0);
        ASSERT_EQ(AboutBoxProbe::seen().size(), 1u);
        EXPECT_EQ(AboutBoxProbe::seen()[0].library, c.label);
    }
}

// The addresses can be selected and copied, not changed.
TEST_F(DlgVersionTest, AddressesAreReadOnlyButCopyable) {
    // The checks run inside Tick, while the box is open and its edits exist.
    AboutBoxProbe probe([](HWND box) {
        for (int id : {IDC_EDIT_WEB_ADDRESS, IDC_EDIT_SUPPORT_ADDRESS}) {
            HWND edit = GetDlgItem(box, id);
            EXPECT_NE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY, 0);
            wchar_t before[256] = {};
            GetWindowTextW(edit, before, 256);
            // Typing and clearing are both tried; the text read afterwards must equal the text
            // read before.
            SendMessageW(edit, WM_CHAR, L'x', 1);
            SendMessageW(edit, WM_CLEAR, 0, 0);
            wchar_t after[256] = {};
            GetWindowTextW(edit, after, 256);
            EXPECT_EQ(std::wstring(after), std::wstring(before));

            // 0 to -1 selects the whole text, so the copy must equal all of it.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SendMessageW(edit, WM_COPY, 0, 0);
            std::wstring copied;
            if (OpenClipboard(box)) {
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    // The clipboard keeps ownership of the data, so the text is copied out before
                    // the unlock and the close.
                    copied = static_cast<const wchar_t*>(GlobalLock(data));
                    GlobalUnlock(data);
                }
                CloseClipboard();
            }
            EXPECT_EQ(copied, std::wstring(before));
        }
        ClickClose(box);
    });
    CDlgVersion box;
    EXPECT_EQ(box.DoModal(), 0);
    EXPECT_EQ(AboutBoxProbe::seen().size(), 1u);
}

}  // namespace
}  // namespace mxt::test
