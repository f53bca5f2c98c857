// The history window's rows: one switch of the event log per row, its cells
// as the window shows them (日時 as the log writes it, the outlet, the cause
// in a word, what was asked, what the strip confirmed, "未確認 (応答なし)"
// when it did not answer).
#pragma once

#include <cstddef>
#include <string>

#include "automation/event_log.h"

namespace mxt {

inline constexpr int kHistoryColumnCount = 5;
// How many of the newest switches the window lists.
inline constexpr size_t kHistoryRowLimit = 300;

std::string HistoryCellText(const SwitchEvent& event, int column);
std::string CauseWord(SwitchCause cause);

}  // namespace mxt
