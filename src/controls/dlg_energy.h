// CDlgEnergy: the energy window (dialog 131). A table of the six outlets and
// their sum, each with its energy (kWh) and cost (yen) today, yesterday, this
// month, last month and in total; under it the log file's path, or that the
// log cannot be written; and a button that opens the log's folder.
//
// Modeless: Open creates the window (or brings it to the front when it is
// open already); Escape, the close button and the close box close it. While
// open it reads its figures from the source again every second.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "common/product.h"
#include "energy/energy_totals.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace mxt {

class CDlgEnergy : public Dialog {
public:
    struct Figures {
        std::array<EnergyPeriods, kOutletCount> outlets{};
        bool writable = true;
        std::string logPath;
    };
    using Source = std::function<Figures()>;
    // Opens a folder for the user (ShellExecute "open" in the program).
    using FolderOpener = std::function<void(const std::string& folder)>;

    static constexpr UINT kRefreshMs = 1000;
    static constexpr int kColumns = 11;  // the name, then kWh and yen of five periods
    static constexpr int kRows = kOutletCount + 1;

    CDlgEnergy(Source source, HWND owner, FolderOpener opener = OpenFolderInShell);

    bool Open();
    // Reads the source and rewrites the cells whose text changed.
    void Refresh();
    // The text shown in a cell of the table (row 0..6, column 0..10).
    std::string CellText(int row, int column) const;

    static void OpenFolderInShell(const std::string& folder);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void AddColumns();
    void SetCell(int row, int column, const std::string& text);

    Source m_source;
    FolderOpener m_opener;
    Window m_table;
    std::string m_logPath;
    std::array<std::array<std::string, kColumns>, kRows> m_shown{};
};

}  // namespace mxt
