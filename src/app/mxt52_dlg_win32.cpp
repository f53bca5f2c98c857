#include "app/mxt52_dlg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "app/chart/chart_alignment.h"
#include "app/outlet_commands.h"
#include "app/quillon_environment.h"
#include "app/tray_retry.h"
#include "app/tray_tip.h"
#include "app/notice_texts.h"
#include "resources/ui_texts.h"
#include "app/window_events.h"
#include "resources/window_messages.h"
#include "common/tick_clock.h"
#include "common/utf.h"
#include "controls/button_face_colour.h"
#include "controls/dlg_version.h"
#include "host/alarm_player.h"
#include "host/chimet.h"
#include "resources/resource.h"
#include "common/module_path.h"
#include "common/start_trace.h"
#include "ui/app.h"
#include "ui/message_box.h"
#include "ui/message_pump.h"

namespace mxt {
namespace {

constexpr char kAlarmSoundFile[] = "Keikoku.wav";
constexpr size_t kSoundPathBufferSize = 512;

constexpr UINT_PTR kTrayRetryTimer = 1;
constexpr UINT_PTR kSaveTimerId = 0x5E77;
// The outlets' rules look after every report of the strip, which comes at
// least once a second while it is connected; otherwise this timer has them
// look once a second.
constexpr UINT_PTR kRulesTimerId = 0x5E78;
constexpr UINT kRulesTimerMs = 1000;
// How long a settings file another program holds (a virus scanner, an
// indexer) is waited for: at start and at Exit, about 2 s; at the end of the
// session, where Windows is waiting, hardly at all; between, not at all (the
// schedule tries again later instead of holding up the window).
constexpr int32_t kBusyRetryMs = 2000;
constexpr int32_t kSessionEndBusyRetryMs = 300;

}  // namespace

// The icon is loaded with LR_SHARED, so Windows owns it and it must not be destroyed here.
CMXT52Dlg::CMXT52Dlg(HWND parent) : Dialog(IDD_MXT52_DIALOG, parent) {
    m_hIcon = static_cast<HICON>(LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                            IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

CMXT52Dlg::~CMXT52Dlg() = default;

// UpdateData runs this in both directions, so the two option boxes are read into, and written
// from, the controller's own fields. The label loops need the IDs from IDC_POWER1 and from
// IDC_COST1 to be consecutive, one for each outlet.
void CMXT52Dlg::DoDataExchange(DataExchange& exchange) {
    exchange.Bind(IDC_COMBO_COM, m_comboCom);
    exchange.Check(IDC_CHECK_AUTOSET, m_controller.m_autoSet);
    exchange.Check(IDC_CHECK_END_MESSAGE, m_controller.m_endMessage);
    exchange.Bind(IDC_CHECK_END_MESSAGE, m_checkEndMessage);
    exchange.Bind(IDC_BUTTON_CONNECT, m_buttonConnect);
    exchange.Bind(IDC_BUTTON_DISCONNECT, m_buttonDisconnect);
    for (int i = 0; i < kOutletCount; ++i) {
        exchange.Bind(IDC_POWER1 + i, m_powerLabel[i]);
    }
    for (int i = 0; i < kOutletCount; ++i) {
        exchange.Bind(IDC_COST1 + i, m_costLabel[i]);
    }
    exchange.Bind(IDC_CHECK_ALARM, m_checkAlarm);
    exchange.Bind(IDC_EDIT_PRICE, m_editPrice);
    exchange.Bind(IDC_EDIT_ALARM_WATTS, m_editAlarmWatts);
}

bool CMXT52Dlg::OnInitDialog() {
    TraceStartStep("window created");
    Dialog::OnInitDialog();
    TraceStartStep("controls bound");
    m_chartCtrl.Attach(GetDlgItem(m_hwnd, IDC_CHART));

    Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    const int settingsSavedBefore = LoadSettings();
    m_pChart.reset();

    m_controller.m_faceColour = GetButtonFaceColour();
    m_buttonConnect.SetFaceColour(m_controller.m_faceColour);
    m_buttonDisconnect.SetFaceColour(m_controller.m_faceColour);

    m_menu.Load(IDR_TRAY_MENU);
    UpdateMenuChecks();

    if (m_controller.m_osCode == 6) {
        m_checkEndMessage.SetText(text::kEndMessageCaptionNoQuestion);
    }

    m_shownRect = CenterInWorkArea(m_hwnd);
    m_trayMissingSince = TickCount();
    if (!m_trayIcon.Add(m_hwnd, WM_TRAY_NOTIFY, m_hIcon, AppName())) {
        SetTimer(m_hwnd, kTrayRetryTimer, kTrayRetryMs, nullptr);
    }
    // The energy log says once when it cannot be written (and the rows wait).
    if (!m_energy.LogWritable()) {
        m_trayIcon.ShowBalloon(text::kEnergyLogUnwritable, true);
    }
    m_energy.SetWritableListener([this](bool writable) {
        if (!writable) {
            m_trayIcon.ShowBalloon(text::kEnergyLogUnwritable, true);
        }
    });
    m_automation.OnNotice([this](const std::string& text) { m_trayIcon.ShowBalloon(text, true); });
    m_automation.OnSwitch([this](const SwitchEvent& event) { m_mqtt.OnSwitch(event); });
    if (!m_rulesNotice.empty()) {
        m_trayIcon.ShowBalloon(m_rulesNotice, true);  // said once, at start
    }
    RunRulesTimer(true);
    ModifyExStyle(WS_EX_APPWINDOW, 0);

    // The connection is made beside the window, whose messages go on: a
    // user who opened the settings meanwhile keeps them open.
    m_settingsAsked = false;
    const bool connected = m_controller.StartupConnect(settingsSavedBefore == 1);
    TraceStartStep("start connection done");

    m_controller.SetAlarmSound(-1);
    PrepareAlarmSound();

    std::shared_ptr<IAlarmPlayer> player;
    if (m_controller.Alarm().sound != -1) {
        player = std::make_shared<ChimetAlarmPlayer>();
    }
    // A reading that changes nothing is not worth a message to this window.
    m_controller.QuietSteadyReadings(true);
    if (!m_controller.StartWorker(std::make_shared<WindowEvents>(m_hwnd), std::move(player))) {
        ShowMessageBox(text::kWorkerStartFailed, MB_OK, m_hwnd);
    }
    TraceStartStep("worker started");
    // Hidden only now, after the worker has the start's request: the window
    // is not on screen before this initialisation ends anyway.
    if (connected && !m_settingsAsked) {
        HideWindow();
    }
    // Scripts reach the program through its control channel; without it the
    // program works on as before.
    const HWND window = m_hwnd;
    m_controlServer = std::make_unique<control::ControlServer>(
        m_controller, [window] { return PostMessageW(window, WM_CONTROL_REQUEST, 0, 0) != FALSE; },
        static_cast<control::ProgramParts*>(this));
    unsigned long controlError = 0;
    if (!m_controlServer->Start(controlError)) {
        // Said once, so that nobody wonders why mxt52ctl cannot reach it
        // (mxt52ctl then says so too, finding the window without a pipe).
        m_controlServer.reset();
        m_trayIcon.ShowBalloon(text::kControlChannelUnavailable, true);
    }
    m_mqtt.Start(m_hwnd, !m_settingsUnreadable);
    TraceStartStep("control channel and MQTT started");

    m_pChart = std::make_unique<CUsageChart>(&m_chartCtrl);
    // Each outlet's columns over its watts label, wherever the template and
    // the font put the labels.
    HWND labels[kOutletCount];
    for (int i = 0; i < kOutletCount; ++i) {
        labels[i] = m_powerLabel[i].hwnd();
    }
    AlignGroupsWith(m_chartCtrl, labels, kOutletCount);

    const AlarmValues alarm = m_controller.Alarm();
    m_checkAlarm.SetCheck(alarm.alarmOn != 0 ? BST_CHECKED : BST_UNCHECKED);
    m_editAlarmWatts.SetText(std::to_string(alarm.alarmWatts));
    m_editPrice.SetText(std::to_string(alarm.unitPrice));
    m_saveSchedule.Start();  // the controls are filled: changes count from here
    TraceStartStep("window initialised");
    if (m_settingsUnreadable) {
        ShowNotice(std::string(kUnreadableAtStartText) + "\r\n" + m_settings.Path());
    }
    return true;
}

int CMXT52Dlg::LoadSettings() {
    QuillonEnvironment environment;
    SettingsValues values;
    SettingsPlace place;
    m_settings.SetBusyRetry(kBusyRetryMs);
    const int run = mxt::LoadSettings(environment, *this, m_settings, values, place);
    TraceStartStep("settings read");

    m_moduleDir = place.moduleDir;
    m_settingsUnreadable = place.unreadable;
    m_energy.Open(place.filePath);
    TraceStartStep("energy log read");
    // Before the start's connection: its restore leaves a tripped outlet off.
    const std::vector<std::string> unread = m_automation.Open(place.filePath);
    TraceStartStep("event log and rules read");
    if (!unread.empty()) {
        m_rulesNotice = text::kRulesUnread;
        for (const std::string& problem : unread) {
            m_rulesNotice += "\r\n" + problem;
        }
    }
    // The strip feeds the energy ledger whenever its readings or its link
    // change.
    m_controller.SetReadingsSink(
        [this](const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice) {
            m_energy.OnReadings(watts, unitPrice);
        });
    // The running cost is priced at the time band in force.
    m_energy.SetTariffListener([this](const Tariff& tariff) { m_controller.SetTariff(tariff); });
    m_controller.m_osCode = place.osCode;
    m_controller.m_autoSet = values.autoSet;
    m_controller.m_endMessage = values.endMessage;
    m_controller.SetOutletStates(values.outlet.data());
    m_controller.SetAlarmValues(values.alarmOn, values.alarmWatts, values.unitPrice);
    return run;
}

int CMXT52Dlg::SaveSettingsNow(int32_t busyRetryMs) {
    if (m_settingsUnreadable) {
        return 1;  // the defaults never go over a file that was not read (the user was told)
    }
    SettingsValues values;
    values.autoSet = m_controller.m_autoSet;
    values.endMessage = m_controller.m_endMessage;
    values.outlet = m_controller.RestoreStates();
    const AlarmValues alarm = m_controller.Alarm();
    values.alarmOn = alarm.alarmOn;
    values.alarmWatts = alarm.alarmWatts;
    values.unitPrice = alarm.unitPrice;
    m_settings.SetBusyRetry(busyRetryMs);
    return mxt::SaveSettings(*this, m_settings, values);
}

void CMXT52Dlg::SaveSettings(int exitFlag) {
    // The exit procedure switches the outlets off after this save: no save
    // may follow it, or the next start would restore all-off.
    m_saveSchedule.Stop();
    // KillTimer does not take back a WM_TIMER that is already in the queue. OnSaveTimer therefore
    // asks the schedule before it saves, and the schedule has been stopped first.
    KillTimer(m_hwnd, kSaveTimerId);
    const bool sessionEnds = exitFlag != 0;
    const int saved = SaveSettingsNow(sessionEnds ? kSessionEndBusyRetryMs : kBusyRetryMs);
    // Told by OnExit once the outlets are off; at the end of the session
    // nobody is asked anything.
    m_exitSaveFailed = saved == 0 && !sessionEnds;
}

void CMXT52Dlg::SettingsChanged() {
    m_saveSchedule.Changed();
    ArmSaveTimer();
}

// Makes the one save timer match the schedule. A negative wait means there is nothing to wait for,
// and the timer is removed. Otherwise SetTimer with the same ID replaces the running timer, so
// repeated changes never leave two. Waits below USER_TIMER_MINIMUM are raised to it: 3 ms becomes
// 10 ms.
void CMXT52Dlg::ArmSaveTimer() {
    const int32_t wait = m_saveSchedule.MsUntilDue();
    if (wait < 0) {
        KillTimer(m_hwnd, kSaveTimerId);
    } else {
        SetTimer(m_hwnd, kSaveTimerId,
                 static_cast<UINT>(std::max<int32_t>(wait, USER_TIMER_MINIMUM)), nullptr);
    }
}

// A tick that comes before a save is due only sets the timer again. After a save the schedule is
// told whether it worked, and ArmSaveTimer must follow that, since the result decides whether and
// when another try comes.
void CMXT52Dlg::OnSaveTimer() {
    if (m_saveSchedule.TakeDue()) {
        m_saveSchedule.Saved(SaveSettingsNow(0) == 1);
    }
    ArmSaveTimer();
}

void CMXT52Dlg::PrepareAlarmSound() {
    std::string dir;
    SplitModulePath(&dir, nullptr, nullptr);
    const std::string path = dir + kAlarmSoundFile;
    // The terminating zero counts too, so the longest path is 511 bytes. The file name takes 11 of
    // them, which leaves 500 for the directory.
    if (path.size() + 1 > kSoundPathBufferSize) {
        return;  // the library's path buffer cannot hold it: no sound
    }
    char buffer[kSoundPathBufferSize];
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    std::string textObject;
    if (chm_Prepare(&m_alarmSoundParam, buffer, &textObject) == 0) {
        m_alarmSoundParam += 1000;
        // The result of chm_Open is not looked at: if it leaves the handle alone, -1 is passed on
        // and the alarm stays silent.
        int handle = -1;
        chm_Open(buffer, m_alarmSoundParam, &handle);
        m_controller.SetAlarmSound(handle);
    }
}

// Without SWP_NOMOVE and SWP_NOSIZE this also moves the window to 0,0 and shrinks it. Callers must
// have m_shownRect up to date before, or OnShowSettings cannot bring the window back to its place.
void CMXT52Dlg::HideWindow() {
    SetPos(HWND_TOP, 0, 0, 0, 0, SWP_HIDEWINDOW);
}

// Enter and Esc would otherwise close the dialog. The key is noted here before the dialog handling
// turns it into OnOK or OnCancel, and whichever of these runs next clears the flag and returns
// without closing.
bool CMXT52Dlg::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        m_keyFlag = 1;
    }
    return Dialog::PreTranslateMessage(msg);
}

void CMXT52Dlg::OnOK() {
    if (m_keyFlag != 0) {
        m_keyFlag = 0;
        return;
    }
    Dialog::OnOK();
}

// The window's close command also arrives as a cancel, but with no key noted, so it does end the
// dialog. The exit procedure is not run then; OnDestroy does the saving and the cleaning up.
void CMXT52Dlg::OnCancel() {
    if (m_keyFlag != 0) {
        m_keyFlag = 0;
        return;
    }
    Dialog::OnCancel();
}

LRESULT CMXT52Dlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ENDSESSION:
            // wParam FALSE: the session goes on after all. Running the exit
            // procedure then would leave a running program without its icon.
            if (wParam != FALSE) {
                m_controller.PrepareExit(1);
                m_energy.Close();  // the session may end this process at any moment now
            }
            break;
        case WM_OUTLET_SET_FAILED:
        case WM_OUTLET_SET_DONE:
        case WM_READINGS_CHANGED:
        case WM_LINK_CHANGED:
            // Each is a wake-up: the strip takes in every report waiting.
            m_controller.DeliverReports();
            m_mqtt.OnStripReports();
            UpdateTrayTip();
            if (StartStepTraced("first reading answered")) {
                TraceStartStep("first reading shown");
            }
            return 0;
        case WM_MQTT_EVENT:
            m_mqtt.OnEvent();
            UpdateTrayTip();
            return 0;
        case WM_CONTROL_REQUEST:
            if (m_controlServer) {
                m_controlServer->ServeQueued();
            }
            return 0;
        case WM_TIMER:
            if (wParam == kTrayRetryTimer) {
                OnTrayRetryTimer();
                return 0;
            }
            if (wParam == kSaveTimerId) {
                OnSaveTimer();
                return 0;
            }
            if (wParam == kRulesTimerId) {
                m_controller.EvaluateRules();
                return 0;
            }
            break;
        case WM_TRAY_NOTIFY:
            OnTrayNotify(lParam);
            return 0;
        case WM_PAINT:
            if (OnPaintMinimised()) {
                return 0;
            }
            break;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(m_hIcon);
        default:
            if (msg == TrayIcon::TaskbarCreatedMessage()) {
                // A new shell that does not take the icon yet: tried again
                // until it does, as at start.
                if (!m_trayIcon.OnTaskbarCreated()) {
                    m_trayMissingSince = TickCount();
                    SetTimer(m_hwnd, kTrayRetryTimer, kTrayRetryMs, nullptr);
                }
                return 0;
            }
            break;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

// Draws the icon itself while the window is minimised and returns false otherwise, so that the
// normal painting runs. BeginPaint and EndPaint must both be reached, or Windows would keep
// sending WM_PAINT. The added 1 rounds the centring up: a client width of 37 with a 32-pixel icon
// gives x = 3.
bool CMXT52Dlg::OnPaintMinimised() {
    if (!IsIconic(m_hwnd)) {
        return false;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    Send(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const RECT client = GetClientRect();
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hwnd, &ps);
    return true;
}

bool CMXT52Dlg::OnCommand(int id, int notifyCode, HWND control) {
    if (const int outlet = OutletOfCommand(id); outlet != 0 && notifyCode == 0) {
        m_controller.OnOutletCommand(outlet);
        return true;
    }
    switch (id) {
        case ID_MENU_SETTINGS:
            OnShowSettings();
            return true;
        case ID_MENU_ABOUT:
            OnAbout();
            return true;
        case ID_MENU_ENERGY:
        case IDC_BUTTON_ENERGY:
            if (notifyCode == BN_CLICKED) {
                m_energy.ShowWindow(m_hwnd);
            }
            return true;
        case ID_MENU_MQTT:
        case IDC_BUTTON_MQTT:
            if (notifyCode == BN_CLICKED) {
                m_mqtt.OpenWindow();
            }
            return true;
        // The outlets' rules and their event log.
        case ID_MENU_HISTORY:
            m_ruleWindows.OpenHistory();
            return true;
        case ID_MENU_AUTOMATION:
            m_ruleWindows.OpenAutomation();
            return true;
        case ID_MENU_EXIT:
        case IDC_BUTTON_EXIT:
            if (notifyCode == BN_CLICKED) {
                OnExit();
            }
            return true;
        case IDC_BUTTON_CLOSE:
            if (notifyCode == BN_CLICKED) {
                OnHideToTray();
            }
            return true;
        case IDC_COMBO_COM:
            if (notifyCode == CBN_SELCHANGE) {
                m_controller.OnPortSelected();
                SettingsChanged();
            }
            return true;
        case IDC_BUTTON_CONNECT:
            if (notifyCode == BN_CLICKED) {
                m_controller.OnConnect();
            }
            return true;
        case IDC_BUTTON_DISCONNECT:
            if (notifyCode == BN_CLICKED) {
                m_controller.OnDisconnect();
            }
            return true;
        case IDC_CHECK_AUTOSET:
        case IDC_CHECK_END_MESSAGE:
            if (notifyCode == BN_CLICKED) {
                SettingsChanged();
            }
            return true;
        case IDC_BUTTON_HIDDEN:
            return true;
        case IDC_BUTTON_CHART_TEST:
            if (notifyCode == BN_CLICKED) {
                OnChartTest();
            }
            return true;
        case IDC_CHECK_ALARM:
            if (notifyCode == BN_CLICKED) {
                m_controller.OnAlarmCheck(m_checkAlarm.GetCheck() == BST_CHECKED);
                SettingsChanged();
            }
            return true;
        case IDC_EDIT_PRICE:
            if (notifyCode == EN_CHANGE) {
                m_controller.OnPriceText(m_editPrice.GetText());
                SettingsChanged();
            }
            return true;
        case IDC_EDIT_ALARM_WATTS:
            if (notifyCode == EN_CHANGE) {
                m_controller.OnAlarmWattsText(m_editAlarmWatts.GetText());
                SettingsChanged();
            }
            return true;
        default:
            return Dialog::OnCommand(id, notifyCode, control);
    }
}

// Either mouse button opens the same menu. The popup blocks here until it is closed, and the pick
// arrives through OnCommand.
void CMXT52Dlg::OnTrayNotify(LPARAM mouseMessage) {
    POINT cursor{};
    GetCursorPos(&cursor);
    if (mouseMessage != WM_LBUTTONDOWN && mouseMessage != WM_RBUTTONDOWN) {
        return;
    }
    // Foreground first, or the menu would not close when the user clicks away.
    SetForegroundWindow(m_hwnd);
    m_menu.SubMenu(0).TrackPopup(TPM_RIGHTBUTTON, cursor.x, cursor.y, m_hwnd);
    // A menu opened from a tray icon needs a message posted to its window afterwards, or the next
    // one may close as soon as it appears.
    Post(WM_NULL);
}

void CMXT52Dlg::OnTrayRetryTimer() {
    const bool shown = !m_trayIcon.Added() || m_trayIcon.RetryAdd();
    switch (
        NextTrayStep(shown, TicksSince(m_trayMissingSince, TickCount()), IsWindowVisible(m_hwnd))) {
        case TrayStep::Done:
            KillTimer(m_hwnd, kTrayRetryTimer);
            break;
        case TrayStep::TryAgainAndShowWindow:
            OnShowSettings();
            break;
        case TrayStep::TryAgain:
            break;
    }
}

void CMXT52Dlg::OnShowSettings() {
    m_settingsAsked = true;
    SetPos(HWND_TOP, m_shownRect.left, m_shownRect.top, m_shownRect.right - m_shownRect.left,
           m_shownRect.bottom - m_shownRect.top, SWP_SHOWWINDOW);
}

// UpdateData comes first so that the controller has the check boxes as the user left them. The
// window's rectangle must be read before HideWindow, which empties it.
void CMXT52Dlg::OnHideToTray() {
    UpdateData(true);
    m_controller.OnCloseButtonConnectStep();
    ModifyExStyle(WS_EX_APPWINDOW, 0);
    m_shownRect = GetWindowRect();
    HideWindow();
}

void CMXT52Dlg::OnExit() {
    // Asked while the strip waits (a box or a switch-off is up), the exit
    // runs once that wait ends; ExitDone follows in both cases.
    m_controller.PrepareExit(0);
}

void CMXT52Dlg::ExitDone(int exitFlag) {
    if (exitFlag != 0) {
        PostQuitMessage(0);  // the end of the session
        return;
    }
    m_mqtt.Stop();  // offline, now that the exit's switch-off is over
    if (m_exitSaveFailed) {
        ShowNotice(std::string(kSaveFailedText) + "\r\n" + m_settings.Path());
    }
    // An About box still open would hold the program up until it is closed:
    // Exit ends it too.
    for (Dialog* about : m_aboutBoxes) {
        about->EndDialog(IDCANCEL);
    }
    EndDialog(0);
}

// The box has no owner, so the main window stays usable and a second box can be opened from the
// tray while the first is running. Their message loops are nested, so the innermost DoModal
// returns first and pop_back removes the right entry. The pointers refer to local objects and are
// valid only while DoModal runs.
void CMXT52Dlg::OnAbout() {
    CDlgVersion about(nullptr);
    m_aboutBoxes.push_back(&about);
    about.DoModal();
    m_aboutBoxes.pop_back();
}

void CMXT52Dlg::OnChartTest() {
    if (m_pChart) {
        // Draws a fixed sample without a device: the third outlet (index 2) at 100 W and a cost of
        // 300 tenths, which is 30.0.
        m_pChart->UpdateOutlet(2, 100, 300);
    }
}

void CMXT52Dlg::OnDestroy() {
    // However the dialog ends, the settings are kept and the icon goes; the
    // outlets are switched off only by the exit procedure.
    if (m_controller.State() != Connection::Exiting) {
        m_saveSchedule.Stop();
        SaveSettingsNow(kBusyRetryMs);
        m_trayIcon.Remove();
    }
    // No request reaches the controller from here on; clients still
    // connected are told the program is exiting.
    if (m_controlServer) {
        m_controlServer->Stop();
    }
    KillTimer(m_hwnd, kRulesTimerId);
    m_ruleWindows.Close();
    m_mqtt.Stop();
    m_controller.StopWorker();
    m_energy.Close();
    m_pChart.reset();
    if (m_controller.Alarm().sound != -1) {
        chm_Close(0);
        m_controller.SetAlarmSound(-1);
    }
    m_chartCtrl.Detach();
    Dialog::OnDestroy();
}

bool CMXT52Dlg::ChangeRules(const StripRules& rules) {
    if (m_settingsUnreadable) {
        m_automation.UseRules(rules);  // nothing is written over the unread file
        return false;
    }
    return m_automation.ChangeRules(rules);
}

// ControllerView and SettingsDialogSide.

void CMXT52Dlg::Notify(Notice notice, const NoticeDetail& detail) {
    const NoticeText shown = TextOf(notice, detail);
    switch (shown.form) {
        case NoticeForm::Box:
            ShowMessageBox(shown.text, MB_OK, m_hwnd);
            break;
        case NoticeForm::ErrorBox:
            ShowMessageBox(shown.text, MB_OK | MB_ICONERROR, m_hwnd);
            break;
        case NoticeForm::WarningBalloon:
        case NoticeForm::InfoBalloon:
            m_trayIcon.ShowBalloon(shown.text, shown.form == NoticeForm::WarningBalloon);
            break;
    }
}

bool CMXT52Dlg::AskSwitchOff() {
    return ShowMessageBox(text::kSwitchOffQuestion, MB_OKCANCEL | MB_ICONQUESTION, m_hwnd) == IDOK;
}

bool CMXT52Dlg::AskRetry(Release release) {
    return ShowMessageBox(RetryText(release), MB_RETRYCANCEL | MB_ICONWARNING, m_hwnd) == IDRETRY;
}

// Messages are handled during the wait, so other handlers of this dialog can run before it
// returns. This is how the worker's posted answers get through, and it also means that clicks can
// arrive in the middle of a controller call.
bool CMXT52Dlg::WaitResponsive(const std::function<bool()>& done, int timeoutMs) {
    return PumpMessagesUntil(done, timeoutMs);
}

void CMXT52Dlg::WakeWaiting() {
    PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

void CMXT52Dlg::RunRulesTimer(bool run) {
    if (run) {
        SetTimer(m_hwnd, kRulesTimerId, kRulesTimerMs, nullptr);
    } else {
        KillTimer(m_hwnd, kRulesTimerId);
    }
}

void CMXT52Dlg::ShowTrayState(TrayState state) {
    m_trayState = state;
    // Connected, the strip's readings bring the rules their looks.
    RunRulesTimer(state != TrayState::Connected && state != TrayState::Alarm);
    // The connected tray shows the program's own icon; the other states
    // have icons of their own, drawn with it.
    UINT icon = IDR_MAINFRAME;
    switch (state) {
        case TrayState::NotConnected:
            icon = IDI_TRAY_DISCONNECTED;
            break;
        case TrayState::LinkLost:
            icon = IDI_TRAY_LINK_LOST;
            break;
        case TrayState::Alarm:
            icon = IDI_TRAY_ALARM;
            break;
        case TrayState::Connected:
            break;
    }
    m_trayIcon.SetIcon(icon == IDR_MAINFRAME ? m_hIcon
                                             : static_cast<HICON>(LoadImageW(
                                                   AppInstance(), MAKEINTRESOURCEW(icon),
                                                   IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)));
    UpdateTrayTip();
}

void CMXT52Dlg::UpdateTrayTip() {
    TrayFigures figures;
    const StripSnapshot snapshot = m_controller.Snapshot();
    for (int i = 0; i < kOutletCount; ++i) {
        figures.totalWatts += std::max(snapshot.Watts(i), 0);
    }
    const EnergyAmount today = m_energy.Today();
    figures.todayMilliWh = today.milliWh;
    figures.todayMilliYen = today.milliYen;
    const std::string mqtt = m_mqtt.TipLine();
    m_trayIcon.SetStatus(TrayStatusLine(m_trayState, figures) + (mqtt.empty() ? "" : "\n" + mqtt));
}

void CMXT52Dlg::SetShutdownBlocked(bool blocked) {
    if (blocked) {
        ShutdownBlockReasonCreate(m_hwnd, Widen(text::kSwitchingOffReason).c_str());
    } else {
        ShutdownBlockReasonDestroy(m_hwnd);
    }
}

void CMXT52Dlg::ShowNotice(const std::string& text) {
    ShowMessageBox(text, MB_OK, m_hwnd);
}

// UpdateData stores the boxes in the controller's fields, and they are copied out from there. The
// call thus changes the controller's state even if the caller ignores the results.
void CMXT52Dlg::ReadChecks(int32_t& autoSet, int32_t& endMessage) {
    UpdateData(true);
    autoSet = m_controller.m_autoSet;
    endMessage = m_controller.m_endMessage;
}

void CMXT52Dlg::WriteChecks(int32_t autoSet, int32_t endMessage) {
    // The fields must be set before UpdateData(false), which copies them to the boxes; the other
    // way round the old values would be shown.
    m_controller.m_autoSet = autoSet;
    m_controller.m_endMessage = endMessage;
    UpdateData(false);
}

int CMXT52Dlg::FillPorts(int port) {
    return m_comboCom.FillPorts(port);
}

int CMXT52Dlg::GetSelectedPort() {
    return m_comboCom.GetSelectedPort();
}

void CMXT52Dlg::SelectPort(int port) {
    m_comboCom.SelectPort(port);
}

void CMXT52Dlg::PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) {
    m_buttonConnect.SetFaceColour(connectColour);
    m_buttonDisconnect.SetFaceColour(disconnectColour);
}

void CMXT52Dlg::UpdateMenuChecks() {
    const MenuRef popup = m_menu.SubMenu(0);
    const StripSnapshot snapshot = m_controller.Snapshot();
    for (int i = 0; i < kOutletCount; ++i) {
        popup.CheckCommand(kOutletCommands[i], snapshot.On(i));
    }
}

void CMXT52Dlg::RemoveTrayIcon() {
    m_trayIcon.Remove();
}

void CMXT52Dlg::SetPowerText(int index, const std::string& text) {
    m_powerLabel[index].SetText(text);
}

void CMXT52Dlg::SetCostText(int index, const std::string& text) {
    m_costLabel[index].SetText(text);
}

void CMXT52Dlg::SetPowerColour(int index, uint32_t colour) {
    m_powerLabel[index].SetBackColour(colour, 1);
}

void CMXT52Dlg::UpdateChart(int index, int32_t watts, int32_t costTenths) {
    // The chart exists only from the end of OnInitDialog until OnDestroy, and calls outside that
    // time are dropped.
    if (m_pChart) {
        m_pChart->UpdateOutlet(index, watts, costTenths);
    }
}

}  // namespace mxt
