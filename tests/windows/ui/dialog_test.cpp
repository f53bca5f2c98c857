// The modal dialog: its life, visibility after initialisation, the end by
// EndDialog, keys, close requests and WM_QUIT, and the data exchange.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe_dialog.h"
#include "resources/resource.h"
#include "ui/dialog.h"

namespace mxt::test {
namespace {

// Gives every test the window class that the main dialog's template needs and an empty message
// queue. Tests share one thread, and so one queue.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterChartStandIn();
        // Nothing left over from an earlier test may end this one's loop.
        MSG msg;
        // A null window and an open range match all messages of the thread, WM_QUIT among them.
        // They are dropped, not dispatched.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

// Follows one modal run from start to end. The step is posted from the initialisation, so
// EndDialog is called from inside the running loop and its 42 must come back from DoModal.
TEST_F(DialogTest, RunsUntilEndDialogAndDestroysTheWindow) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    int inits = 0;
    bool destroyedWithControls = false;
    HWND seen = nullptr;
    dialog.onInit = [&](ProbeDialog& d) {
        ++inits;
        seen = d.hwnd();
        d.Post(WM_PROBE_STEP);
    };
    dialog.onStep = [&](ProbeDialog& d) { d.EndDialog(42); };
    dialog.onDestroy = [&](ProbeDialog& d) {
        // A parent gets WM_DESTROY before its children are destroyed, so the hook must still find
        // a control here.
        destroyedWithControls = GetDlgItem(d.hwnd(), IDC_BUTTON_CONNECT) != nullptr;
    };
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(destroyedWithControls);
    // IsWindow is false for a null handle too; without this check the next line would pass even if
    // onInit had never run.
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(dialog.hwnd(), nullptr);
}

TEST_F(DialogTest, EndDialogDuringInitialisationNeverShowsTheWindow) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    bool shown = false;
    dialog.onInit = [&](ProbeDialog& d) { d.EndDialog(7); };
    // Sampled while the window is being destroyed, because after DoModal there is no window left
    // to ask.
    dialog.onDestroy = [&](ProbeDialog& d) { shown = IsWindowVisible(d.hwnd()) != FALSE; };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_FALSE(shown);
}

TEST_F(DialogTest, MissingTemplateFailsAtOnce) {
    // No template has this id, so no window can be created and -1 is the failure result.
    ProbeDialog dialog(4321);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// Template 102 is WS_VISIBLE, template 130 is not: both are shown once
// initialised, like any modal dialog.
TEST_F(DialogTest, ShownAfterInitialisationWhateverTheTemplateSays) {
    for (int id : {IDD_MXT52_DIALOG, IDD_VERSION}) {
        ProbeDialog dialog(id);
        // Both flags start at the opposite of what is expected, so a hook that does not run fails
        // the test instead of passing it unnoticed.
        bool visibleDuringInit = true;
        bool visibleInLoop = false;
        dialog.onInit = [&](ProbeDialog& d) {
            visibleDuringInit = IsWindowVisible(d.hwnd()) != FALSE;
            d.Post(WM_PROBE_STEP);
        };
        dialog.onStep = [&](ProbeDialog& d) {
            visibleInLoop = IsWindowVisible(d.hwnd()) != FALSE;
            d.EndDialog(1);
        };
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_FALSE(visibleDuringInit) << id;
        EXPECT_TRUE(visibleInLoop) << id;
    }
}

// The main dialog hides itself in its initialisation after an automatic
// connection: the template's WS_VISIBLE must not bring it back.
TEST_F(DialogTest, StaysHiddenWhenInitialisationHidesIt) {
    enum class How { SetPosHide, ShowHide, StayHidden };
    // Three routes to the same end: a position change with the hide flag, a plain hide, and
    // StayHidden. Each must still hold when the loop runs, although the template is WS_VISIBLE.
    for (How how : {How::SetPosHide, How::ShowHide, How::StayHidden}) {
        ProbeDialog dialog(IDD_MXT52_DIALOG);
        bool visibleInLoop = true;
        dialog.onInit = [&](ProbeDialog& d) {
            switch (how) {
                case How::SetPosHide:
                    d.SetPos(HWND_TOP, 0, 0, 0, 0, SWP_HIDEWINDOW);
                    break;
                case How::ShowHide:
                    d.Show(SW_HIDE);
                    break;
                case How::StayHidden:
                    d.StayHidden();
                    break;
            }
            d.Post(WM_PROBE_STEP);
        };
        dialog.onStep = [&](ProbeDialog& d) {
            visibleInLoop = IsWindowVisible(d.hwnd()) != FALSE;
            d.EndDialog(1);
        };
        EXPECT_EQ(dialog.DoModal(), 1);
        // The number names the route that failed: 0 is SetPosHide, 1 is ShowHide, 2 is StayHidden.
        EXPECT_FALSE(visibleInLoop) << static_cast<int>(how);
    }
}

// Hidden, then shown again in the initialisation: shown.
TEST_F(DialogTest, LastVisibilityRequestOfInitialisationWins) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    bool visibleInLoop = false;
    dialog.onInit = [&](ProbeDialog& d) {
        // The order matters: the hide comes first and the show last, so a dialog that merely
        // remembered having been hidden would fail.
        d.Show(SW_HIDE);
        d.Show(SW_SHOWNORMAL);
        d.Post(WM_PROBE_STEP);
    };
    dialog.onStep = [&](ProbeDialog& d) {
        visibleInLoop = IsWindowVisible(d.hwnd()) != FALSE;
        d.EndDialog(1);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(visibleInLoop);
}

TEST_F(DialogTest, QuitRequestEndsTheLoopAndIsPostedAgain) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    dialog.onInit = [](ProbeDialog&) { PostQuitMessage(5); };
    // The loop takes WM_QUIT out of the queue, gives up with -1 and must post the request again,
    // so that an enclosing loop can see it.
    EXPECT_EQ(dialog.DoModal(), -1);
    MSG msg;
    // Asserted, since msg is filled in only when a message was found. Removing it also keeps the
    // quit request away from later code on this thread. The exit code 5 must have survived the
    // second posting.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

// A quit request inside a nested dialog (the About box over the main
// dialog) ends both.
TEST_F(DialogTest, QuitRequestEndsNestedLoops) {
    ProbeDialog outer(IDD_MXT52_DIALOG);
    INT_PTR innerResult = 0;
    outer.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    outer.onStep = [&](ProbeDialog& d) {
        // The inner dialog runs its own loop inside the outer one's step. It takes the quit
        // request, returns -1 and posts it again; the outer loop then meets it once the step has
        // returned. The outer dialog never calls EndDialog, so its -1 can come only from that
        // second request.
        ProbeDialog inner(IDD_VERSION, d.hwnd());
        inner.onInit = [](ProbeDialog&) { PostQuitMessage(0); };
        innerResult = inner.DoModal();
    };
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(innerResult, -1);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogRunsThenEnabled) {
    ProbeDialog outer(IDD_MXT52_DIALOG);
    bool ownerEnabledDuring = true;
    outer.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    outer.onStep = [&](ProbeDialog& d) {
        ProbeDialog inner(IDD_VERSION, d.hwnd());
        inner.onInit = [&](ProbeDialog& i) {
            ownerEnabledDuring = IsWindowEnabled(d.hwnd()) != FALSE;
            i.EndDialog(3);
        };
        EXPECT_EQ(inner.DoModal(), 3);
        // Checked right after the inner loop, while the owner's window still exists; after
        // outer.DoModal the handle would be dead.
        EXPECT_TRUE(IsWindowEnabled(d.hwnd()));
        d.EndDialog(1);
    };
    EXPECT_EQ(outer.DoModal(), 1);
    EXPECT_FALSE(ownerEnabledDuring);
}

// One way of closing the dialog and the result it must give. The name labels failures, and key is
// unused for WM_CLOSE.
struct KeyCase {
    const char* name;
    UINT message;  // posted to the edit, or WM_CLOSE to the dialog
    WPARAM key;
    INT_PTR expected;
};

// Enter and Escape reach PreTranslateMessage first, then the dialog manager
// turns them into IDOK and IDCANCEL, which end the dialog by default; a
// close request is a cancel command.
TEST_F(DialogTest, EnterEscapeAndCloseEndTheDialogByDefault) {
    const KeyCase cases[] = {
        {"enter", WM_KEYDOWN, VK_RETURN, IDOK},
        {"escape", WM_KEYDOWN, VK_ESCAPE, IDCANCEL},
        {"close", WM_CLOSE, 0, IDCANCEL},
    };
    for (const KeyCase& c : cases) {
        ProbeDialog dialog(IDD_MXT52_DIALOG);
        std::vector<WPARAM> keysSeen;
        dialog.onPreTranslate = [&](MSG& msg) {
            if (msg.message == WM_KEYDOWN) {
                keysSeen.push_back(msg.wParam);
            }
            return false;
        };
        dialog.onInit = [&](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
        dialog.onStep = [&](ProbeDialog& d) {
            HWND edit = GetDlgItem(d.hwnd(), IDC_EDIT_PRICE);
            // Keys are posted to a child, as real ones would be, so the loop must recognise
            // messages for the dialog's controls too. The focus is put in an edit because Enter on
            // a focused push button would press that button instead of giving IDOK.
            SetFocus(edit);
            if (c.message == WM_CLOSE) {
                d.Post(WM_CLOSE);
            } else {
                // The last argument is the key's lParam; its low word, 1, is the repeat count.
                PostMessageW(edit, c.message, c.key, 1);
            }
        };
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.name;
        if (c.message == WM_KEYDOWN) {
            // Exactly one entry: the filter sees the key, and sees it once.
            EXPECT_EQ(keysSeen, std::vector<WPARAM>{c.key}) << c.name;
        }
    }
}

// A modeless dialog lives inside another dialog's loop: that loop hands it its
// keys, Escape closes it (the window goes, the object stays), and it can be
// opened again. It never disables its owner.
TEST_F(DialogTest, ModelessDialogRunsInAnotherLoopAndOpensAgain) {
    ProbeDialog host(IDD_VERSION);
    // Declared outside the step, because the object must outlive the step that creates it and
    // serve the later ones.
    std::unique_ptr<ProbeDialog> modeless;
    int modelessInits = 0;
    std::vector<std::string> steps;
    host.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    host.onStep = [&](ProbeDialog& d) {
        // The list of results is also the state of the test. The first step finds it empty and
        // adds four entries, the second finds four and adds two, and the third finds six and adds
        // the last. Adding an entry to a step means changing the 4 below as well.
        if (steps.empty()) {
            modeless = std::make_unique<ProbeDialog>(IDD_VERSION, d.hwnd());
            modeless->onInit = [&](ProbeDialog&) { ++modelessInits; };
            steps.push_back(modeless->CreateModeless() ? "created" : "not created");
            // Opening a dialog that is already open must be refused and must not run its
            // initialisation again.
            steps.push_back(modeless->CreateModeless() ? "created twice" : "already open");
            steps.push_back(IsWindowVisible(modeless->hwnd()) ? "visible" : "hidden");
            steps.push_back(IsWindowEnabled(d.hwnd()) ? "owner enabled" : "owner disabled");
            HWND button = GetDlgItem(modeless->hwnd(), IDC_VERSION_CLOSE);
            SetFocus(button);
            // Posted before the next step, and posted messages come out in order, so Escape has
            // been handled by the time the second step looks at hwnd().
            PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 1);
            d.Post(WM_PROBE_STEP);
        } else if (steps.size() == 4) {
            steps.push_back(modeless->hwnd() == nullptr ? "closed" : "still open");
            steps.push_back(modeless->CreateModeless() ? "created again" : "not created again");
            d.Post(WM_PROBE_STEP);
        } else {
            // A modeless dialog has no loop of its own to leave, so EndDialog must have destroyed
            // the window by the time it returns; the next line relies on this.
            modeless->EndDialog(0);
            steps.push_back(modeless->hwnd() == nullptr ? "closed" : "still open");
            d.EndDialog(5);
        }
    };
    EXPECT_EQ(host.DoModal(), 5);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"created", "already open", "visible", "owner enabled",
                                        "closed", "created again", "closed"}));
    // Once for each successful creation; the refused one does not count.
    EXPECT_EQ(modelessInits, 2);
}

// A key swallowed by PreTranslateMessage never reaches the dialog manager.
TEST_F(DialogTest, SwallowedKeyDoesNotEndTheDialog) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    dialog.onPreTranslate = [](MSG& msg) {
        return msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
    };
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    int steps = 0;
    dialog.onStep = [&](ProbeDialog& d) {
        // The first step posts Escape and then another step. The second step therefore runs after
        // the key was filtered, and ends the dialog with 9. Had the key got through, the result
        // would be IDCANCEL.
        if (++steps == 1) {
            HWND edit = GetDlgItem(d.hwnd(), IDC_EDIT_PRICE);
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
            d.Post(WM_PROBE_STEP);
        } else {
            d.EndDialog(9);
        }
    };
    EXPECT_EQ(dialog.DoModal(), 9);
}

// OnOK reads the dialog data before it ends the dialog.
TEST_F(DialogTest, DataExchangeBothWays) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    int32_t autoSet = 1;
    int32_t endMessage = 0;
    std::string price = "27";
    Static label;
    // One list of calls serves both directions: it fills the controls at initialisation and reads
    // them back on OK. The values are captured by reference, so the results land in the variables
    // above.
    dialog.onExchange = [&](DataExchange& dx) {
        dx.Check(IDC_CHECK_AUTOSET, autoSet);
        dx.Check(IDC_CHECK_END_MESSAGE, endMessage);
        dx.Text(IDC_EDIT_PRICE, price);
        dx.Bind(IDC_POWER1, label);
    };
    dialog.onInit = [&](ProbeDialog& d) {
        // The initialisation wrote the fields into the controls and bound the label.
        EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), IDC_CHECK_AUTOSET), 1u);
        EXPECT_EQ(IsDlgButtonChecked(d.hwnd(), IDC_CHECK_END_MESSAGE), 0u);
        EXPECT_EQ(d.GetItem(IDC_EDIT_PRICE).GetText(), "27");
        EXPECT_EQ(label.hwnd(), GetDlgItem(d.hwnd(), IDC_POWER1));
        d.Post(WM_PROBE_STEP);
    };
    dialog.onStep = [&](ProbeDialog& d) {
        CheckDlgButton(d.hwnd(), IDC_CHECK_AUTOSET, BST_UNCHECKED);
        CheckDlgButton(d.hwnd(), IDC_CHECK_END_MESSAGE, BST_CHECKED);
        // Text outside ASCII shows that the conversion between UTF-8 and the control's wide text
        // holds both ways.
        d.GetItem(IDC_EDIT_PRICE).SetText("単価31");
        // Posted, so that the command is handled after this step, by the loop. A wParam of IDOK
        // alone has a notification code of 0, as a button click has.
        d.Post(WM_COMMAND, IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(autoSet, 0);
    EXPECT_EQ(endMessage, 1);
    EXPECT_EQ(price, "単価31");
    // The label's window went with the dialog: the binding is gone too.
    EXPECT_EQ(label.hwnd(), nullptr);
}

TEST_F(DialogTest, ExchangeWithAMissingControlFailsAndOkDoesNotEnd) {
    ProbeDialog dialog(IDD_VERSION);
    std::string text;
    // The About box has no price edit, so this exchange cannot succeed in either direction.
    dialog.onExchange = [&](DataExchange& dx) { dx.Text(IDC_EDIT_PRICE, text); };
    dialog.onInit = [&](ProbeDialog& d) {
        EXPECT_FALSE(d.UpdateData(true));
        // IDOK is queued ahead of the step. If OK ended the dialog in spite of the failed
        // exchange, DoModal would return IDOK and not 11.
        d.Post(WM_COMMAND, IDOK);
        d.Post(WM_PROBE_STEP);
    };
    dialog.onStep = [](ProbeDialog& d) { d.EndDialog(11); };
    EXPECT_EQ(dialog.DoModal(), 11);
}

TEST_F(DialogTest, CommandsReachOnCommandWithTheirNotification) {
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    std::vector<std::pair<int, int>> commands;
    dialog.onCommand = [&](int id, int code) {
        // Other controls notify as well while the dialog is set up and focus moves; only the two
        // expected commands are recorded, so the list can be compared exactly.
        if (id == IDC_BUTTON_EXIT || (id == IDC_EDIT_ALARM_WATTS && code == EN_CHANGE)) {
            commands.emplace_back(id, code);
        }
        if (id == IDC_BUTTON_EXIT) {
            dialog.EndDialog(0);
        }
        // True marks the exit button as handled. All other commands go on to the base class.
        return id == IDC_BUTTON_EXIT;
    };
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    dialog.onStep = [](ProbeDialog& d) {
        d.GetItem(IDC_EDIT_ALARM_WATTS).SetText("800");  // EN_CHANGE
        HWND exit = GetDlgItem(d.hwnd(), IDC_BUTTON_EXIT);
        // Sent, not posted: the click's WM_COMMAND arrives before this returns. The text change
        // above notifies during its call too, so the order of the two records is fixed.
        SendMessageW(exit, BM_CLICK, 0, 0);
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    const std::vector<std::pair<int, int>> expected = {{IDC_EDIT_ALARM_WATTS, EN_CHANGE},
                                                       {IDC_BUTTON_EXIT, BN_CLICKED}};
    EXPECT_EQ(commands, expected);
}

}  // namespace
}  // namespace mxt::test
