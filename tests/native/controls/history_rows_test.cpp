// The history window's cells: the log's time, the outlet, a word for every
// cause, and an unconfirmed switch said plainly.
#include "controls/history_rows.h"

#include <gtest/gtest.h>

#include <set>

namespace mxt {
namespace {

// Parses rows of the event log and checks the text of each history cell. The columns are time,
// outlet, cause, the state asked for and the state the strip reported. The last two are
// independent: a report of none shows as unconfirmed, and a report that contradicts the request is
// shown as it came.
TEST(HistoryRows, ARowShowsTheLogsTimeTheOutletTheCauseAndBothStates) {
    SwitchEvent e;
    ASSERT_TRUE(ParseEventRow("2027-01-03 07:05:09,540,3,trip,off,off", e));
    const char* cells[] = {"2027-01-03 07:05:09", "コンセント3", "過電力", "OFF", "OFF"};
    for (int c = 0; c < kHistoryColumnCount; ++c) {
        EXPECT_EQ(HistoryCellText(e, c), cells[c]) << c;
    }
    ASSERT_TRUE(ParseEventRow("2027-01-03 07:05:09,540,6,menu,on,none", e));
    EXPECT_EQ(HistoryCellText(e, 3), "ON");
    EXPECT_EQ(HistoryCellText(e, 4), "未確認 (応答なし)");
    ASSERT_TRUE(ParseEventRow("2027-01-03 07:05:09,540,6,schedule,on,off", e));
    EXPECT_EQ(HistoryCellText(e, 4), "OFF") << "asked on, the strip said off";
}

TEST(HistoryRows, EveryCauseHasAWordOfItsOwn) {
    const struct {
        const char* name;
        const char* word;
    } cases[] = {
        {"menu", "メニュー"},         {"control", "コマンド"},       {"mqtt", "MQTT"},
        {"schedule", "スケジュール"}, {"standby", "待機電力"},       {"trip", "過電力"},
        {"timer", "タイマー"},        {"restore", "起動時の復元"},   {"reconnect", "再接続"},
        {"exit", "終了・切断"},       {"session-end", "Windows終了"}};
    std::set<std::string> words;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchCause cause;
        ASSERT_TRUE(ParseSwitchCause(c.name, cause));
        EXPECT_EQ(CauseWord(cause), c.word);
        words.insert(CauseWord(cause));
    }
    // Two causes sharing a word in the table would pass the comparisons above; the set would then
    // be smaller than the table.
    EXPECT_EQ(words.size(), std::size(cases));
}

}  // namespace
}  // namespace mxt
