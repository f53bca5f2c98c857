// Energy and cost per outlet summed by calendar day, and the periods the
// energy window shows: today, yesterday, this month, last month and in total.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "common/product.h"

namespace mxt {

// Thousandths: milli-watt-hours and thousandths of a yen.
struct EnergyAmount {
    int64_t milliWh = 0;
    int64_t milliYen = 0;

    EnergyAmount& operator+=(const EnergyAmount& other) {
        milliWh += other.milliWh;
        milliYen += other.milliYen;
        return *this;
    }
    bool operator==(const EnergyAmount& other) const {
        return milliWh == other.milliWh && milliYen == other.milliYen;
    }
};

struct EnergyPeriods {
    EnergyAmount today;
    EnergyAmount yesterday;
    EnergyAmount thisMonth;
    EnergyAmount lastMonth;
    EnergyAmount total;
};

class EnergyTotals {
public:
    using PerOutlet = std::array<EnergyAmount, kOutletCount>;

    // `day` is a day key (20240501); `index` 0..5 is outlet 1..6.
    void Add(int day, int index, const EnergyAmount& amount);
    void Clear();

    // The periods around `today` (a day key); days after it count only in
    // the total.
    EnergyPeriods Periods(int index, int today) const;

    // Every day that has rows, in day order.
    const std::map<int, PerOutlet>& Days() const { return m_days; }

private:
    EnergyAmount MonthSum(int index, int month, int lastDay) const;

    std::map<int, PerOutlet> m_days;
    PerOutlet m_total{};
};

}  // namespace mxt
