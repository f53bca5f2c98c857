// EnergyRecorder: the program's energy ledger and its window. The main dialog
// feeds it the readings it is told of, opens the window from the tray menu
// and the settings window, and closes it at the end; the recorder keeps the
// log beside the settings file and ends each passing hour even while no
// readings come (a timer of its own, on a message-only window).
//
// User-interface thread only.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/dlg_energy.h"
#include "common/product.h"
#include "energy/energy_ledger.h"

namespace mxt {

class EnergyRecorder {
public:
    static constexpr UINT kTickMs = 60 * 1000;

    EnergyRecorder();
    ~EnergyRecorder();
    EnergyRecorder(const EnergyRecorder&) = delete;
    EnergyRecorder& operator=(const EnergyRecorder&) = delete;

    // Starts the ledger on the log beside `settingsFilePath`, reading the
    // totals from it. Once; later calls do nothing.
    void Open(const std::string& settingsFilePath);

    // The six outlets' watts now (kNoReading, counted as 0 W, while no
    // device answers) and the unit price in force.
    void OnReadings(const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice);

    // Shows the energy window, owned by `owner`.
    void ShowWindow(HWND owner);

    // Appends everything to the log and closes the window. At the end of the
    // program (Exit, the end of the session, any end of the dialog).
    void Close();

    // Told each time the log becomes unwritable (false) or writable again
    // (true), for the tray's notice.
    void SetWritableListener(std::function<void(bool writable)> listener);
    // Told the tariff now and each time it is edited, for the running cost
    // (Controller::SetTariff).
    void SetTariffListener(std::function<void(const Tariff&)> listener);
    // All outlets' energy today so far (nothing before Open).
    EnergyAmount Today() const;
    bool LogWritable() const;
    // Each outlet's total since the log began in milli-watt-hours, the hour
    // in progress included; false before Open and while the log cannot be
    // written (the totals are then not to be trusted).
    bool OutletTotals(std::array<int64_t, kOutletCount>& milliWh) const;

    const std::string& LogPath() const { return m_logPath; }
    // The ledger itself (null before Open), for the control channel.
    const EnergyLedger* Ledger() const { return m_ledger.get(); }
    CDlgEnergy* Window() { return m_window.get(); }

private:
    static LRESULT CALLBACK TimerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    CDlgEnergy::Figures Figures() const;

    std::string m_logPath;
    std::string m_settingsPath;               // where the tariff is kept
    int32_t m_unitPrice = kDefaultUnitPrice;  // the last reading's
    std::unique_ptr<EnergyStore> m_store;
    SystemEnergyClock m_clock;
    std::unique_ptr<EnergyLedger> m_ledger;
    std::function<void(bool)> m_listener;
    std::function<void(const Tariff&)> m_tariffListener;
    HWND m_timerWindow = nullptr;
    std::unique_ptr<CDlgEnergy> m_window;
};

}  // namespace mxt
