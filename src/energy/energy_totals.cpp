#include "energy/energy_totals.h"

#include <cstddef>

#include "energy/energy_calendar.h"

namespace mxt {

void EnergyTotals::Add(int day, int index, const EnergyAmount& amount) {
    if (index < 0 || index >= kOutletCount) {
        return;
    }
    // Rows come mostly in day order: the hint makes a year's file a linear
    // pass rather than a search per row.
    auto it = m_days.lower_bound(day);
    if (it == m_days.end() || it->first != day) {
        it = m_days.emplace_hint(it, day, PerOutlet{});
    }
    // Both sums change together, so m_total stays equal to the sum over m_days.
    it->second[static_cast<size_t>(index)] += amount;
    m_total[static_cast<size_t>(index)] += amount;
}

void EnergyTotals::Clear() {
    m_days.clear();
    m_total = PerOutlet{};
}

EnergyAmount EnergyTotals::MonthSum(int index, int month, int lastDay) const {
    EnergyAmount sum;
    for (auto it = m_days.lower_bound(month * 100);
         it != m_days.end() && MonthOf(it->first) == month && it->first <= lastDay; ++it) {
        sum += it->second[static_cast<size_t>(index)];
    }
    return sum;
}

EnergyPeriods EnergyTotals::Periods(int index, int today) const {
    EnergyPeriods p;
    if (index < 0 || index >= kOutletCount) {
        return p;
    }
    const auto day = [&](int key) {
        const auto it = m_days.find(key);
        return it == m_days.end() ? EnergyAmount{} : it->second[static_cast<size_t>(index)];
    };
    p.today = day(today);
    p.yesterday = day(PreviousDay(today));
    // Days after today (rows of a clock that was wrong) are not this month's yet.
    p.thisMonth = MonthSum(index, MonthOf(today), today);
    const int lastMonth = PreviousMonth(MonthOf(today));
    p.lastMonth = MonthSum(index, lastMonth, lastMonth * 100 + 99);
    p.total = m_total[static_cast<size_t>(index)];
    return p;
}

}  // namespace mxt
