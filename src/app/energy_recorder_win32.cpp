#include "app/energy_recorder.h"

#include <array>

#include "energy/energy_history.h"
#include "energy/energy_store.h"
#include "energy/tariff_settings.h"
#include "ui/app.h"

namespace mxt {
namespace {

constexpr wchar_t kTimerClass[] = L"MXT52EnergyTimer";
constexpr UINT_PTR kTickTimer = 1;

// A class already registered in this process counts as success, so a second recorder can still
// create its timer window.
bool RegisterTimerClass(WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = AppInstance();
    wc.lpszClassName = kTimerClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

EnergyRecorder::EnergyRecorder() = default;

EnergyRecorder::~EnergyRecorder() {
    Close();
}

void EnergyRecorder::Open(const std::string& settingsFilePath) {
    if (m_ledger) {
        return;
    }
    m_logPath = EnergyLogPathFor(settingsFilePath);
    m_store = MakeFileEnergyStore(m_logPath);
    m_ledger = std::make_unique<EnergyLedger>(*m_store, m_clock);
    m_ledger->SetWritableListener([this](bool writable) {
        if (m_listener) {
            m_listener(writable);
        }
    });
    m_ledger->Open();
    m_settingsPath = settingsFilePath;
    m_ledger->SetTariff(LoadTariffFile(settingsFilePath));
    if (RegisterTimerClass(&EnergyRecorder::TimerWindowProc)) {
        m_timerWindow = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        AppInstance(), nullptr);
    }
    if (m_timerWindow != nullptr) {
        SetWindowLongPtrW(m_timerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetTimer(m_timerWindow, kTickTimer, kTickMs, nullptr);
    }
}

LRESULT CALLBACK EnergyRecorder::TimerWindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                                 LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kTickTimer) {
        auto* self = reinterpret_cast<EnergyRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr && self->m_ledger) {
            self->m_ledger->Tick();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void EnergyRecorder::OnReadings(const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice) {
    m_unitPrice = unitPrice;
    if (m_ledger) {
        m_ledger->RecordAll(watts, unitPrice);
    }
}

CDlgEnergy::Figures EnergyRecorder::Figures() const {
    CDlgEnergy::Figures f;
    if (m_ledger) {
        for (int i = 0; i < kOutletCount; ++i) {
            f.outlets[static_cast<size_t>(i)] = m_ledger->Periods(i);
        }
        f.writable = m_ledger->LogWritable();
        f.days = LedgerHistory(*m_ledger, HistoryUnit::kDay, kEnergyChartDays);
        f.months = LedgerHistory(*m_ledger, HistoryUnit::kMonth, kEnergyChartMonths);
        f.tariff = m_ledger->GetTariff();
        f.hourNow = HourKeyOf(PlatformLocalNow());
    }
    f.unitPrice = m_unitPrice;
    f.logPath = m_logPath;
    return f;
}

void EnergyRecorder::ShowWindow(HWND owner) {
    if (!m_window) {
        m_window = std::make_unique<CDlgEnergy>([this] { return Figures(); }, owner);
        m_window->SetTariffSink([this](const Tariff& tariff) {
            if (!m_ledger || SaveTariffFile(m_settingsPath, tariff) != 1) {
                return false;
            }
            m_ledger->SetTariff(tariff);
            if (m_tariffListener) {
                m_tariffListener(tariff);
            }
            return true;
        });
    }
    m_window->Open();
}

// May run several times: the end of the session, the dialog's teardown and the destructor each
// call it. DestroyWindow also ends the window's timer. The ledger object is kept, so Today and
// Figures still have one to ask afterwards.
void EnergyRecorder::Close() {
    if (m_window && m_window->hwnd() != nullptr) {
        m_window->EndDialog(IDCANCEL);
    }
    if (m_timerWindow != nullptr) {
        DestroyWindow(m_timerWindow);
        m_timerWindow = nullptr;
    }
    if (m_ledger) {
        m_ledger->Close();
    }
}

void EnergyRecorder::SetWritableListener(std::function<void(bool writable)> listener) {
    m_listener = std::move(listener);
}

void EnergyRecorder::SetTariffListener(std::function<void(const Tariff&)> listener) {
    m_tariffListener = std::move(listener);
    if (m_ledger && m_tariffListener) {
        m_tariffListener(m_ledger->GetTariff());
    }
}

EnergyAmount EnergyRecorder::Today() const {
    EnergyAmount sum;
    if (m_ledger) {
        for (int i = 0; i < kOutletCount; ++i) {
            sum += m_ledger->Periods(i).today;
        }
    }
    return sum;
}

bool EnergyRecorder::OutletTotals(std::array<int64_t, kOutletCount>& milliWh) const {
    if (!m_ledger || !m_ledger->LogWritable()) {
        return false;
    }
    for (int i = 0; i < kOutletCount; ++i) {
        milliWh[static_cast<size_t>(i)] = m_ledger->Periods(i).total.milliWh;
    }
    return true;
}

bool EnergyRecorder::LogWritable() const {
    // Before Open there is no log that could fail, so the answer is true.
    return !m_ledger || m_ledger->LogWritable();
}

}  // namespace mxt
