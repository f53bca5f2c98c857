// CDlgEnergy: the energy window (dialog 131). A table of the six outlets and
// their sum, each with its energy (kWh) and cost (yen) today, yesterday, this
// month, last month and in total; a chart of the last 31 days or 12 months,
// stacked per outlet, in kWh or yen (energy_chart.h), whose picked column's
// figures show under it; the time-of-use bands, which the user adds and
// removes here, with the price in force now; under it all the log file's
// path, or that the log cannot be written; and a button that opens the log's
// folder.
//
// Modeless: Open creates the window (or brings it to the front when it is
// open already); Escape, the close button and the close box close it. While
// open it reads its figures from the source again every second.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/product.h"
#include "controls/energy_chart.h"
#include "energy/energy_history.h"
#include "energy/energy_tariff.h"
#include "energy/energy_totals.h"
#include "ui/dialog.h"
#include "ui/list_view.h"
#include "ui/window.h"

namespace mxt {

class CDlgEnergy : public Dialog {
public:
    struct Figures {
        std::array<EnergyPeriods, kOutletCount> outlets{};
        bool writable = true;
        std::string logPath;
        std::vector<HistoryColumn> days;    // the chart's days, oldest first
        std::vector<HistoryColumn> months;  // and months
        Tariff tariff;
        int32_t unitPrice = 0;  // yen per kWh where no band covers the hour
        HourKey hourNow = 0;    // the hour whose band is in force
    };
    using Source = std::function<Figures()>;
    // Keeps a tariff the user edited (the settings file, the ledger); false
    // when it could not be saved, and the window then says so.
    using TariffSink = std::function<bool(const Tariff&)>;
    // Opens a folder for the user (ShellExecute "open" in the program).
    using FolderOpener = std::function<void(const std::string& folder)>;

    static constexpr UINT kRefreshMs = 1000;
    static constexpr int kColumns = 11;  // the name, then kWh and yen of five periods
    static constexpr int kRows = kOutletCount + 1;

    CDlgEnergy(Source source, HWND owner, FolderOpener opener = OpenFolderInShell);

    void SetTariffSink(TariffSink sink) { m_tariffSink = std::move(sink); }

    bool Open();
    // Reads the source and rewrites the cells whose text changed.
    void Refresh();
    // The text shown in a cell of the table (row 0..6, column 0..10).
    std::string CellText(int row, int column) const;

    static void OpenFolderInShell(const std::string& folder);

    HistoryUnit Unit() const { return m_unit; }
    EnergyChartValue Value() const { return m_value; }
    // The bands shown in the list, in order.
    const Tariff& ShownTariff() const { return m_shownTariff; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void AddColumns();
    void SetCell(int row, int column, const std::string& text);
    void ShowChart(const Figures& figures);
    void ShowPicked();
    void ShowTariff(const Figures& figures);
    void AddBand();
    void RemoveBand();
    void StoreTariff(const Tariff& tariff);

    Source m_source;
    FolderOpener m_opener;
    TariffSink m_tariffSink;
    HistoryUnit m_unit = HistoryUnit::kDay;
    EnergyChartValue m_value = EnergyChartValue::kKwh;
    std::vector<HistoryColumn> m_columns;  // what the chart shows
    Tariff m_shownTariff;
    bool m_tariffShown = false;
    std::string m_tariffNotice;  // why the last edit was not taken; empty when it was
    ListView m_table;
    std::string m_logPath;
    std::array<std::array<std::string, kColumns>, kRows> m_shown{};
};

}  // namespace mxt
