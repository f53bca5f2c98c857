// A log a spreadsheet saved again, in each form a spreadsheet on a Japanese
// Windows writes it back, while rows were waiting for it (it held the file for
// a day): nothing it holds is lost or rewritten, the rows that waited go in
// once, and no line is closed that was not left unfinished. The same when the
// program was killed meanwhile and finds the re-saved log at its next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::LogMilliWh;
using testing::MemoryStore;
using testing::WallMs;

const EnergyLedger::Options kOptions{60000, 5 * 60 * 1000};
constexpr char kShiftJisHeader[] =
    "\x93\xfa\x8e\x9e,\x83\x52\x83\x93\x83\x5a\x83\x93\x83\x67,\x93\x64\x97\xcd\x97\xca(Wh),"
    "\x97\xbf\x8b\xe0(\x89\x7e)";

void ReadUntil(EnergyLedger& ledger, FakeClock& clock, int64_t untilWallMs) {
    while (clock.Wall() < untilWallMs) {
        ledger.RecordAll({1000, 0, 250, 0, 0, 7}, 27);
        clock.Advance(30000);
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// "2024-05-01 09:00" -> "2024/5/1 9:00", as a spreadsheet shows a date.
std::string SlashDate(const std::string& line) {
    const int month = std::stoi(line.substr(5, 2));
    const int day = std::stoi(line.substr(8, 2));
    const int hour = std::stoi(line.substr(11, 2));
    return line.substr(0, 4) + "/" + std::to_string(month) + "/" + std::to_string(day) + " " +
           std::to_string(hour) + ":00" + line.substr(16);
}

// "412.300" -> "412.3", "0.000" -> "0": the general number format.
std::string ShortNumbers(const std::string& line) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        std::string field = line.substr(start, comma - start);
        if (field.find('.') != std::string::npos && field.find(':') == std::string::npos) {
            field.erase(field.find_last_not_of('0') + 1);
            if (field.back() == '.') {
                field.pop_back();
            }
        }
        out += field;
        if (comma == std::string::npos) {
            return out;
        }
        out += ',';
        start = comma + 1;
    }
}

// Each form takes the program's log (BOM, header, rows) to the bytes the
// spreadsheet saves.
using Form = std::function<std::string(const std::string& log)>;

std::vector<std::string> RowLines(const std::string& log) {
    std::vector<std::string> lines = Lines(log.substr(3));
    lines.erase(lines.begin());
    return lines;
}

std::string WithRows(const std::string& header, const std::vector<std::string>& rows) {
    std::vector<std::string> lines{header};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return Joined(lines);
}

std::string Mapped(const std::string& log, const std::function<std::string(std::string)>& map) {
    std::vector<std::string> rows = RowLines(log);
    std::transform(rows.begin(), rows.end(), rows.begin(), map);
    return rows.empty() ? std::string() : Joined(rows);
}

const std::string kHeader = "日時,コンセント,電力量(Wh),料金(円)";
const std::string kBom = kEnergyLogBom;

const struct {
    const char* name;
    Form save;
} kForms[] = {
    {"UTF-8 with the byte-order mark, as saved",
     [](const std::string& log) { return kBom + WithRows(kHeader, RowLines(log)); }},
    {"UTF-8 without the byte-order mark",
     [](const std::string& log) { return WithRows(kHeader, RowLines(log)); }},
    {"Shift_JIS header",
     [](const std::string& log) { return WithRows(kShiftJisHeader, RowLines(log)); }},
    {"dates with /",
     [](const std::string& log) { return kBom + kHeader + "\r\n" + Mapped(log, SlashDate); }},
    {"numbers re-formatted",
     [](const std::string& log) { return kBom + kHeader + "\r\n" + Mapped(log, ShortNumbers); }},
    {"rows re-ordered (by outlet, latest first)",
     [](const std::string& log) {
         std::vector<std::string> rows = RowLines(log);
         std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
             return a[17] != b[17] ? a[17] < b[17] : a > b;
         });
         return kBom + WithRows(kHeader, rows);
     }},
    {"a column added",
     [](const std::string& log) {
         std::vector<std::string> rows = RowLines(log);
         for (std::string& row : rows) {
             row += row[17] == '3' ? ",冷蔵庫" : ",";
         }
         return kBom + WithRows(kHeader + ",メモ", rows);
     }},
    {"all of it at once, Shift_JIS",
     [](const std::string& log) {
         std::vector<std::string> rows = RowLines(log);
         for (std::string& row : rows) {
             row = ShortNumbers(SlashDate(row)) + ",";
         }
         std::reverse(rows.begin(), rows.end());
         return WithRows(std::string(kShiftJisHeader) + ",\x83\x81\x83\x82", rows);
     }},
};

using RowsByKey = std::map<std::pair<HourKey, int>, int>;

RowsByKey CountRows(const std::string& log) {
    RowsByKey rows;
    ScanEnergyLog(log, [&rows](const EnergyRow& row) { ++rows[{row.hour, row.outlet}]; });
    return rows;
}

TEST(EnergySpreadsheet, AReSavedLogKeepsItsRowsAndTakesTheWaitingOnesOnce) {
    // 08:50 to 10:10 on 1 May into the log; a spreadsheet holds it from then
    // to 10:20 on 2 May and saves it, having kept our rows of 08:00 and 09:00.
    for (const auto& form : kForms) {
        for (bool killedMeanwhile : {false, true}) {
            SCOPED_TRACE(std::string(form.name) +
                         (killedMeanwhile ? ", the program killed meanwhile" : ""));
            FakeClock clock(WallMs(2024, 5, 1, 8, 50));
            MemoryStore store;
            auto ledger = std::make_unique<EnergyLedger>(store, clock, kOptions);
            ledger->Open();
            ReadUntil(*ledger, clock, WallMs(2024, 5, 1, 10, 10));
            const std::string ours = store.log;
            ASSERT_EQ(CountRows(ours).size(), 2u * 6);

            store.failAppend = true;  // held, not a byte written
            ReadUntil(*ledger, clock, WallMs(2024, 5, 2, 10, 20));
            if (killedMeanwhile) {
                ledger.reset();
            }
            store.log = form.save(ours);
            const std::string saved = store.log;
            ASSERT_EQ(CountRows(saved), CountRows(ours)) << "the fixture keeps every row";
            store.failAppend = false;
            if (killedMeanwhile) {
                ledger = std::make_unique<EnergyLedger>(store, clock, kOptions);
                ledger->Open();
            }
            ReadUntil(*ledger, clock, WallMs(2024, 5, 2, 10, 40));
            ledger->Close();

            EXPECT_EQ(store.log.substr(0, saved.size()), saved) << "never rewritten";
            const RowsByKey rows = CountRows(store.log);
            // 08:00 on 1 May to 10:00 on 2 May: 27 hours of six outlets,
            // each hour once (the hour in progress at the kill came back
            // from the pending file and carried on).
            EXPECT_EQ(rows.size(), 27u * 6);
            for (const auto& [key, count] : rows) {
                EXPECT_EQ(count, 1) << key.first << " outlet " << key.second;
            }
            // Every interval counted: 1000 W from 08:50:00 on 1 May to the
            // last reading at 10:39:30 on 2 May; a kill loses what came after
            // the last flush (5 minutes) and the interval it cut.
            const int64_t fullMilliWh = int64_t{1000} * 1000 * (25 * 120 + 99) / 120;  // mWh
            const int64_t total = LogMilliWh(store.log, 1);
            if (killedMeanwhile) {
                EXPECT_GE(total, fullMilliWh - (5 * 60 + 30) * 1000 * 1000 / 3600);
                EXPECT_LT(total, fullMilliWh);
            } else {
                EXPECT_EQ(total, fullMilliWh);
            }
            EXPECT_EQ(ledger->Periods(0).total.milliWh, total);
            const EnergyLogScan scan = ScanEnergyLog(store.log, [](const EnergyRow&) {});
            EXPECT_EQ(scan.skippedLines, 1u) << "the header only: no line closed";
        }
    }
}

}  // namespace
}  // namespace mxt
