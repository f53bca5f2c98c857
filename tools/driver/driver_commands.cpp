/*
 * Looks a command name up in a static table and runs its handler against another process's
 * windows, found by title, and their controls, found by id. RunCommand checks the argument count,
 * puts the arguments after the name into a Context and returns the handler's exit code. Most
 * handlers go through WithDialog or WithControl, which wait for the window and report a missing
 * one, so a handler's body starts with handles that were just found. Messages whose effect or
 * answer is needed are sent; commands, key presses and notifications are posted, so that a modal
 * dialog they open does not block the driver.
 */
#include "driver_commands.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "resources/window_messages.h"
#include "common/scoped_win32.h"
#include "common/tick_clock.h"
#include "common/utf.h"
#include "control/pipe_name.h"

namespace mxt::drive {
namespace {

// Used by WithDialog for every window lookup, and by Context::WaitMs when the command line gives
// no time.
constexpr int kDefaultWaitMs = 5000;
// The control id a standard message box gives its static text; GetDlgItem finds the text by it.
constexpr int kMessageBoxTextId = 0xFFFF;

// Written by length, not as a format string, so a "%" in a window's text comes out unchanged.
void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Base 0 takes decimal, 0x hex and leading-zero octal: "16", "0x10" and "020" all give 16. Text
// that is no number gives 0. On Windows long has 32 bits, so a value above 0x7FFFFFFF is held at
// 0x7FFFFFFF.
int ToInt(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 0));
}

// Finds a top-level window by exact title (any title when empty) and class
// (any class when null), visible or not unless `visibleOnly`, waiting up to
// `waitMs`. Dialog boxes have the class "#32770", popup menus "#32768".
HWND WaitForWindow(const char* cls, const std::string& title, int waitMs,
                   bool visibleOnly = false) {
    const std::wstring wideClass = cls ? Widen(cls) : std::wstring();
    const std::wstring wideTitle = Widen(title);
    // Null tells FindWindowExW to match anything, while an empty string would match only an empty
    // title; hence the switch to null for a missing class or title.
    const wchar_t* const classArg = cls ? wideClass.c_str() : nullptr;
    const wchar_t* const titleArg = title.empty() ? nullptr : wideTitle.c_str();
    const uint32_t start = TickCount();
    for (;;) {
        // Each call goes on after the window found before, so a hidden window with the same title
        // does not hide a visible one further down.
        for (HWND hwnd = FindWindowExW(nullptr, nullptr, classArg, titleArg); hwnd != nullptr;
             hwnd = FindWindowExW(nullptr, hwnd, classArg, titleArg)) {
            if (!visibleOnly || IsWindowVisible(hwnd)) {
                return hwnd;
            }
        }
        // Tested after a full search, so even a wait of 0 looks once.
        if (TicksSince(start, TickCount()) >= waitMs) {
            return nullptr;
        }
        PauseMs(10);
    }
}

std::string WindowText(HWND hwnd) {
    // Zeroed, so a window that does not answer within two seconds yields an empty string. Text
    // beyond 1023 characters is cut to leave room for the terminator.
    wchar_t buffer[1024] = {};
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        2000, nullptr);
    return Narrow(buffer);
}

// The arguments as the handlers see them: index 0 is the first word after the command name.
struct Context {
    std::vector<std::string> args;  // after the command name

    // A missing argument reads as empty, which lets handlers test optional ones without checking
    // the count. The empty string is static because a reference to it is returned.
    const std::string& Arg(size_t i) const {
        static const std::string empty;
        return i < args.size() ? args[i] : empty;
    }
    // The time at position i, or the default when it was left out; "wait Main 200" gives 200 for i
    // = 1, "wait Main" gives 5000.
    int WaitMs(size_t i) const { return i < args.size() ? ToInt(args[i]) : kDefaultWaitMs; }
};

using Handler = std::function<int(const Context&)>;

// One row of the table; minArgs counts the arguments after the name, and RunCommand enforces it,
// so a handler may rely on that many.
struct Command {
    const char* usage;
    size_t minArgs;
    Handler run;
};

// Each handler returns the exit code; 1 when its window or control is missing.
int WithDialog(const Context& c, const std::function<int(HWND)>& body) {
    // Any window class will do, and hidden windows count too, so a program sitting in the tray can
    // still be driven by its title.
    HWND dlg = WaitForWindow(nullptr, c.Arg(0), kDefaultWaitMs);
    if (dlg == nullptr) {
        Print("no window");
        return 1;
    }
    return body(dlg);
}

// Adds the control lookup to WithDialog, with the id taken from argument 1. Only the window is
// waited for: the control must exist once the window is found.
int WithControl(const Context& c, const std::function<int(HWND, HWND, int)>& body) {
    // Capturing by reference works because WithDialog runs the body before it returns.
    return WithDialog(c, [&](HWND dlg) {
        const int id = ToInt(c.Arg(1));
        HWND ctl = GetDlgItem(dlg, id);
        if (ctl == nullptr) {
            Print("no control");
            return 1;
        }
        return body(dlg, ctl, id);
    });
}

const std::map<std::string, Command>& Commands() {
    // Built on the first call and kept for the process. The map orders by name, so Usage lists the
    // commands alphabetically, not in the order written here.
    static const std::map<std::string, Command> table = {
        {"wait",
         {"wait TITLE [MS]        wait for a top-level window; prints visible x y w h", 1,
          [](const Context& c) {
              HWND hwnd = WaitForWindow(nullptr, c.Arg(0), c.WaitMs(1));
              if (hwnd == nullptr) {
                  Print("no window");
                  return 1;
              }
              RECT r{};
              GetWindowRect(hwnd, &r);
              // A visible window from (100, 50) to (500, 350) prints "1 100 50 400 300": the right
              // and bottom edges become width and height.
              Print(std::to_string(IsWindowVisible(hwnd) ? 1 : 0) + " " + std::to_string(r.left) +
                    " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
                    std::to_string(r.bottom - r.top));
              return 0;
          }}},
        {"hold-pipe",
         {"hold-pipe MS           make the program's pipe first (as another program could) and "
          "hold it",
          1,
          [](const Context& c) {
              // FILE_FLAG_FIRST_PIPE_INSTANCE makes the call fail when the pipe already exists, so
              // success means that this process made the name first. With one instance allowed, no
              // second one can be added while it is held.
              UniqueHandle pipe(CreateNamedPipeW(
                  control::PipeName().c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
              if (!pipe.Valid()) {
                  Print("cannot make the pipe");
                  return 1;
              }
              Print("held");
              // The handle stays in scope through the pause; the pipe goes when the handler
              // returns.
              PauseMs(static_cast<uint32_t>(c.WaitMs(0)));
              return 0;
          }}},
        {"gone",
         {"gone TITLE [MS]        wait until no window has that title", 1,
          [](const Context& c) {
              const std::wstring title = Widen(c.Arg(0));
              const uint32_t start = TickCount();
              // Searches again each time instead of keeping one handle, so a second window with
              // the same title also has to close.
              while (FindWindowW(nullptr, title.c_str()) != nullptr) {
                  if (TicksSince(start, TickCount()) >= c.WaitMs(1)) {
                      Print("still there");
                      return 1;
                  }
                  PauseMs(10);
              }
              return 0;
          }}},
        {"exstyle",
         {"exstyle TITLE           prints the extended window style in hex", 1,
          [](const Context& c) {
              return WithDialog(c, [](HWND dlg) {
                  char text[32];
                  // Padded to eight digits: a window whose only extended style is WS_EX_TOPMOST
                  // (8) prints 0x00000008.
                  std::snprintf(text, sizeof text, "0x%08lx",
                                static_cast<unsigned long>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
                  Print(text);
                  return 0;
              });
          }}},
        {"command",
         {"command TITLE ID        post WM_COMMAND (menu command or button click)", 2,
          [](const Context& c) {
              return WithDialog(c, [&](HWND dlg) {
                  // A zero high word and no control handle give the message the form of a menu
                  // command. Being posted, it returns at once even when the command opens a modal
                  // dialog.
                  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(ToInt(c.Arg(1)), 0), 0);
                  return 0;
              });
          }}},
        {"click",
         {"click TITLE ID          post a button click from the control", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND dlg, HWND ctl, int id) {
                  // Carries the control's handle, as a real button's notification does. It reaches
                  // only the parent: a check box keeps its state, for which "toggle" is the
                  // command.
                  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               reinterpret_cast<LPARAM>(ctl));
                  return 0;
              });
          }}},
        {"toggle",
         {"toggle TITLE ID         click a check box (its state flips, then its parent hears)", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND, HWND ctl, int) {
                  // Sent, not posted, so normally the box has flipped and its parent has reacted
                  // before the next command runs.
                  SendMessageTimeoutW(ctl, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
                  return 0;
              });
          }}},
        {"checked",
         {"checked TITLE ID        prints a check box's state (0, 1, 2)", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND, HWND ctl, int) {
                  DWORD_PTR state = 0;
                  SendMessageTimeoutW(ctl, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
                  Print(std::to_string(state));
                  return 0;
              });
          }}},
        {"text",
         {"text TITLE ID           prints a control's text", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND, HWND ctl, int) {
                  Print(WindowText(ctl));
                  return 0;
              });
          }}},
        {"set-text",
         {"set-text TITLE ID TEXT  replaces a control's text (an edit then reports a change)", 3,
          [](const Context& c) {
              return WithControl(c, [&](HWND, HWND ctl, int) {
                  const std::wstring text = Widen(c.Arg(2));
                  // The system copies WM_SETTEXT's string across processes, so a pointer into this
                  // one works. The call must be sent, since the text lives only until the handler
                  // returns.
                  SendMessageTimeoutW(ctl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                      SMTO_ABORTIFHUNG, 5000, nullptr);
                  return 0;
              });
          }}},
        {"key",
         {"key TITLE ID VK          post a key press (down and up) to a control", 3,
          [](const Context& c) {
              return WithControl(c, [&](HWND, HWND ctl, int) {
                  const WPARAM vk = static_cast<WPARAM>(ToInt(c.Arg(2)));
                  // The 1 is the repeat count. The key-up also sets bits 30 and 31, which mark a
                  // key that was down and is now being released.
                  PostMessageW(ctl, WM_KEYDOWN, vk, 1);
                  PostMessageW(ctl, WM_KEYUP, vk, 0xC0000001);
                  return 0;
              });
          }}},
        {"combo",
         {"combo TITLE ID INDEX     select a list item and report the change", 3,
          [](const Context& c) {
              return WithControl(c, [&](HWND dlg, HWND ctl, int id) {
                  // CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the next call posts one.
                  // The selection comes first because the parent reads the new index when it
                  // handles the notification.
                  SendMessageTimeoutW(ctl, CB_SETCURSEL, static_cast<WPARAM>(ToInt(c.Arg(2))), 0,
                                      SMTO_ABORTIFHUNG, 2000, nullptr);
                  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(ctl));
                  return 0;
              });
          }}},
        {"combo-items",
         {"combo-items TITLE ID    prints the selected index, then every item", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND, HWND ctl, int) {
                  const LRESULT count = SendMessageW(ctl, CB_GETCOUNT, 0, 0);
                  // Prints -1 when nothing is selected.
                  Print(std::to_string(SendMessageW(ctl, CB_GETCURSEL, 0, 0)));
                  for (LRESULT i = 0; i < count; ++i) {
                      wchar_t item[256] = {};
                      // The buffer holds 255 characters and the terminator. A longer item prints
                      // as an empty line, which keeps every later item on the line that matches
                      // its index.
                      if (SendMessageW(ctl, CB_GETLBTEXTLEN, i, 0) < 256) {
                          SendMessageW(ctl, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
                      }
                      Print(Narrow(item));
                  }
                  return 0;
              });
          }}},
        {"tray",
         {"tray TITLE MOUSEMSG     post the tray icon's notification (513 left down...)", 2,
          [](const Context& c) {
              return WithDialog(c, [&](HWND dlg) {
                  // The mouse message travels in lParam, as in a notification from the shell; 513
                  // is WM_LBUTTONDOWN.
                  PostMessageW(dlg, WM_TRAY_NOTIFY, 1, ToInt(c.Arg(1)));
                  return 0;
              });
          }}},
        {"post",
         {"post TITLE MSG WPARAM LPARAM  post any message to the window", 4,
          [](const Context& c) {
              return WithDialog(c, [&](HWND dlg) {
                  // The numbers go through ToInt, so 0x0111 and 273 name the same message.
                  PostMessageW(dlg, static_cast<UINT>(ToInt(c.Arg(1))),
                               static_cast<WPARAM>(ToInt(c.Arg(2))),
                               static_cast<LPARAM>(ToInt(c.Arg(3))));
                  return 0;
              });
          }}},
        {"pixel",
         {"pixel TITLE ID X Y       prints the screen colour (0xBBGGRR) at a point of a control", 4,
          [](const Context& c) {
              return WithControl(c, [&](HWND, HWND ctl, int) {
                  POINT point{ToInt(c.Arg(2)), ToInt(c.Arg(3))};
                  // The colour is read from the screen, so the point has to leave the control's
                  // own coordinates: with its client area at (200, 300), the point (5, 5) becomes
                  // (205, 305). A window covering the control is what gets read. Pure red prints
                  // 0x0000ff.
                  ClientToScreen(ctl, &point);
                  const WindowDc screen(nullptr);
                  const COLORREF colour = GetPixel(screen.Get(), point.x, point.y);
                  char text[32];
                  std::snprintf(text, sizeof text, "0x%06lx", static_cast<unsigned long>(colour));
                  Print(text);
                  return 0;
              });
          }}},
        {"rect",
         {"rect TITLE ID           prints a control's screen rectangle: x y w h", 2,
          [](const Context& c) {
              return WithControl(c, [](HWND, HWND ctl, int) {
                  RECT r{};
                  GetWindowRect(ctl, &r);
                  Print(std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                        std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
                  return 0;
              });
          }}},
        {"popup",
         {"popup [MS]               succeeds when a popup menu is open in time; closes it", 0,
          [](const Context& c) {
              // The menu's items are the owner's: another process cannot read
              // them under Wine, so only its presence is reported.
              HWND popup = WaitForWindow("#32768", "", c.WaitMs(0), true);
              if (popup == nullptr) {
                  Print("no menu");
                  return 1;
              }
              Print("open");
              // An open menu keeps its owner in a modal loop; Escape ends it, so later commands
              // find the program responsive again.
              PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
              return 0;
          }}},
        {"latency",
         {"latency TITLE MS        for MS ms, prints the longest wait for the window to answer", 2,
          [](const Context& c) {
              // A message sent to the window is answered only when its
              // thread handles messages: the round trip is how long the
              // window would seem frozen to the user.
              return WithDialog(c, [&](HWND dlg) {
                  const uint32_t start = TickCount();
                  int32_t longest = 0;
                  // Bounds when the last probe may start, not when it ends: a probe sent just
                  // before the limit is still waited for and counted.
                  while (TicksSince(start, TickCount()) < ToInt(c.Arg(1))) {
                      const uint32_t sent = TickCount();
                      DWORD_PTR result = 0;
                      // SMTO_NORMAL keeps waiting for a window that Windows already considers
                      // hung, so a long freeze is measured in full up to 30 seconds. A zero return
                      // is either that timeout or a window destroyed meanwhile, which IsWindow
                      // tells apart.
                      if (SendMessageTimeoutW(dlg, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result) ==
                          0) {
                          if (!IsWindow(dlg)) {
                              break;  // the program ended: what it answered until then
                          }
                          Print("no answer");
                          return 1;
                      }
                      // Round trips of 3, 140 and 5 ms print 140.
                      longest = std::max(longest, TicksSince(sent, TickCount()));
                      // Spaces the probes so that they do not load the window themselves. A freeze
                      // that begins during the pause is measured up to about 20 ms short.
                      PauseMs(20);
                  }
                  Print(std::to_string(longest));
                  return 0;
              });
          }}},
        {"hold",
         {"hold FILE MS SIGNAL [exclusive]  hold FILE open for MS sharing only reading (as a "
          "virus scanner may), or nothing at all (as an editor or a sync tool may); makes the "
          "file SIGNAL once it does",
          3,
          [](const Context& c) {
              // Share mode 0 makes every other open of the file fail; FILE_SHARE_READ still lets
              // readers in but refuses writing and deleting.
              const DWORD share = c.Arg(3) == "exclusive" ? 0 : FILE_SHARE_READ;
              UniqueHandle held(CreateFileW(Widen(c.Arg(0)).c_str(), GENERIC_READ, share, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
              if (!held.Valid()) {
                  Print("cannot open");
                  return 1;
              }
              // Made only after the first file is held, so a script that waits for SIGNAL knows
              // the hold is in force. It stays open unshared through the pause: test that it
              // exists, do not open it.
              UniqueHandle signal(CreateFileW(Widen(c.Arg(2)).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
              PauseMs(static_cast<uint32_t>(c.WaitMs(1)));
              return 0;
          }}},
        {"msgbox",
         {"msgbox CAPTION [MS]     wait for a message box; prints its text", 1,
          [](const Context& c) {
              // "#32770" is the class of all standard dialogs, so any dialog with this caption
              // matches, not only message boxes.
              HWND box = WaitForWindow("#32770", c.Arg(0), c.WaitMs(1));
              if (box == nullptr) {
                  Print("no box");
                  return 1;
              }
              HWND text = GetDlgItem(box, kMessageBoxTextId);
              Print(text ? WindowText(text) : std::string());
              return 0;
          }}},
        {"answer",
         {"answer CAPTION ok|cancel|retry  wait for a message box and press that button", 2,
          [](const Context& c) {
              // An optional third argument sets the wait in milliseconds.
              HWND box = WaitForWindow("#32770", c.Arg(0), c.WaitMs(2));
              if (box == nullptr) {
                  Print("no box");
                  return 1;
              }
              HWND text = GetDlgItem(box, kMessageBoxTextId);
              // Printed before the button is pressed, since the box and its text are gone
              // afterwards.
              Print(text ? WindowText(text) : std::string());
              // Any word other than "cancel" or "retry" presses OK.
              const WPARAM button = c.Arg(1) == "cancel"  ? IDCANCEL
                                    : c.Arg(1) == "retry" ? IDRETRY
                                                          : IDOK;
              PostMessageW(box, WM_COMMAND, button, 0);
              return 0;
          }}},
        {"nobox",
         {"nobox CAPTION [MS]      succeeds when no message box appears in time", 1,
          [](const Context& c) {
              // Success takes the whole wait, as a box may appear at its very end; a box ends it
              // early with its text and exit code 1.
              HWND box = WaitForWindow("#32770", c.Arg(0), c.WaitMs(1));
              if (box != nullptr) {
                  HWND text = GetDlgItem(box, kMessageBoxTextId);
                  Print(text ? WindowText(text) : std::string());
                  return 1;
              }
              return 0;
          }}},
    };
    return table;
}

}  // namespace

// Built from the same table RunCommand searches, so a new row appears in the help by itself.
std::string Usage() {
    std::string text = "mxt52-drive COMMAND ARGS...\n";
    for (const auto& [name, command] : Commands()) {
        text += "  ";
        text += command.usage;
        text += "\n";
    }
    return text;
}

int RunCommand(const std::vector<std::string>& args) {
    const auto& table = Commands();
    // Needs at least the command name: args[0] is read without a check.
    const auto it = table.find(args[0]);
    // The name itself is not counted: {"click", "Main"} leaves 1 argument where click needs 2, so
    // its usage line is printed. An unknown name prints the whole list. Extra arguments are
    // ignored.
    if (it == table.end() || args.size() - 1 < it->second.minArgs) {
        Print("usage: " + (it == table.end() ? Usage() : std::string(it->second.usage)));
        return 2;
    }
    Context context{std::vector<std::string>(args.begin() + 1, args.end())};
    return it->second.run(context);
}

}  // namespace mxt::drive
