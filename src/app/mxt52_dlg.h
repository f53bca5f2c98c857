// CMXT52Dlg: the main dialog, which holds the program's whole state. Its
// rules live in the strip's Controller (strip/controller.h); this class is the window side:
// initialisation, message routing, the readings labels and chart, the tray
// icon and menu, and the teardown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/chart/mschart1.h"
#include "app/chart/usage_chart.h"
#include "strip/controller.h"
#include "app/energy_recorder.h"
#include "app/mqtt_link.h"
#include "app/outlet_automation.h"
#include "app/rule_windows.h"
#include "app/tray_icon.h"
#include "controls/button_ex.h"
#include "controls/combo_box_com.h"
#include "control/control_server.h"
#include "controls/static_ex.h"
#include "common/tick_clock.h"
#include "settings/iniacs.h"
#include "settings/save_schedule.h"
#include "settings/settings_load_save.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace mxt {

class CMXT52Dlg : public Dialog,
                  private ControllerView,
                  private SettingsDialogSide,
                  private control::ProgramParts {
public:
    explicit CMXT52Dlg(HWND parent = nullptr);
    ~CMXT52Dlg() override;

    bool PreTranslateMessage(MSG& msg) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    // Handlers.
    void OnTrayNotify(LPARAM mouseMessage);
    void OnTrayRetryTimer();
    // The tray tip's status line for the state shown, with today's figures.
    void UpdateTrayTip();
    void OnShowSettings();
    void OnHideToTray();
    void OnExit();
    void OnAbout();
    void OnChartTest();
    bool OnPaintMinimised();

    // Start-up pieces.
    int LoadSettings();
    // Saves now; 1 when the file holds the settings. `busyRetryMs`: how long
    // a file another program holds is tried again.
    int SaveSettingsNow(int32_t busyRetryMs);
    // Saves between start and exit, as m_saveSchedule says.
    void ArmSaveTimer();
    void OnSaveTimer();
    void PrepareAlarmSound();
    void HideWindow();
    // The rules' own once-a-second timer, needed while no readings come.
    void RunRulesTimer(bool run);

    // ControllerView and SettingsDialogSide.
    void Notify(Notice notice, const NoticeDetail& detail) override;
    bool AskSwitchOff() override;
    bool AskRetry(Release release) override;
    bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) override;
    void WakeWaiting() override;
    void ShowTrayState(TrayState state) override;
    void SetShutdownBlocked(bool blocked) override;
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override;
    void WriteChecks(int32_t autoSet, int32_t endMessage) override;
    int GetSelectedPort() override;
    void SelectPort(int port) override;
    void PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) override;
    void UpdateMenuChecks() override;
    void SettingsChanged() override;
    void SaveSettings(int exitFlag) override;
    void RemoveTrayIcon() override;
    void ExitDone(int exitFlag) override;
    void SetPowerText(int index, const std::string& text) override;
    void SetCostText(int index, const std::string& text) override;
    void SetPowerColour(int index, uint32_t colour) override;
    void UpdateChart(int index, int32_t watts, int32_t costTenths) override;
    void ShowNotice(const std::string& text) override;
    int FillPorts(int port) override;

    // ProgramParts: the energy and the rules for the control channel.
    const EnergyLedger* Energy() const override { return m_energy.Ledger(); }
    std::string EnergyLogPath() const override { return m_energy.LogPath(); }
    const RuleEngine& Rules() const override { return m_automation.Engine(); }
    // In force at once; stored unless this run may not write the settings
    // file. False when not stored.
    bool ChangeRules(const StripRules& rules) override;

    // The state record. The connection, the outlet states and the fields the
    // worker shares belong to m_controller.
    int32_t m_keyFlag = 0;
    CComboBoxCom m_comboCom{1};
    Controller m_controller{*this};
    // The outlets' own rules and the event log, hooked to the strip.
    SystemAutomationClock m_automationClock;
    OutletAutomation m_automation{m_controller, FileSettingsStorage(), m_automationClock};
    std::string m_rulesNotice;  // rules the settings file holds that are left out
    // Their windows, "履歴" and "自動化...", from the tray menu.
    RuleWindows m_ruleWindows{m_automation,
                              [this](const StripRules& rules) { return ChangeRules(rules); }};
    CButtonEx m_buttonConnect;
    CButtonEx m_buttonDisconnect;
    CStaticEx m_powerLabel[kOutletCount];
    CStaticEx m_costLabel[kOutletCount];
    CMschart1 m_chartCtrl;
    std::unique_ptr<CUsageChart> m_pChart;
    int32_t m_alarmSoundParam = 0;
    HICON m_hIcon = nullptr;
    RECT m_shownRect{};
    // The settings were asked for (tray menu) while the start-up connection ran.
    bool m_settingsAsked = false;
    uint32_t m_trayMissingSince = 0;  // since when the shell has not taken the icon
    TrayState m_trayState = TrayState::NotConnected;
    // The About boxes running (modal, without an owner), innermost last.
    std::vector<Dialog*> m_aboutBoxes;
    TrayIcon m_trayIcon;
    Menu m_menu;
    iniacs m_settings;
    SaveSchedule m_saveSchedule{TickCount};
    bool m_exitSaveFailed = false;
    // The settings file was there but could not be read at start: this run
    // is on the defaults and saves nothing over the user's file.
    bool m_settingsUnreadable = false;
    std::string m_moduleDir;
    Button m_checkEndMessage;
    Button m_checkAlarm;
    Edit m_editPrice;
    Edit m_editAlarmWatts;
    // Energy per outlet: fed with the readings, its window from the menu.
    EnergyRecorder m_energy;
    // The control channel (mxt52ctl): serving from the worker's start to the
    // teardown.
    std::unique_ptr<control::ControlServer> m_controlServer;
    // MQTT (off unless enabled): Home Assistant's view of the strip.
    MqttLink m_mqtt{m_controller, m_settings, m_energy};
};

}  // namespace mxt
