/*
 * Turns one logged switch into the display text of one cell, picked by column number. Each call
 * works from its arguments and the fixed word tables alone.
 */
#include "controls/history_rows.h"

#include <iterator>

#include "resources/ui_texts.h"

namespace mxt {

// Ties the table's length to kSessionEnd, so the check covers every cause only while kSessionEnd
// has the highest value.
static_assert(std::size(text::kCauseWords) == static_cast<size_t>(SwitchCause::kSessionEnd) + 1,
              "a word for every cause");

std::string CauseWord(SwitchCause cause) {
    const auto index = static_cast<size_t>(cause);
    // A value beyond the table gives empty text instead of an out-of-bounds read.
    return index < std::size(text::kCauseWords) ? text::kCauseWords[index] : "";
}

std::string HistoryCellText(const SwitchEvent& event, int column) {
    switch (column) {
        case 0:
            return LocalTimeText(event.time);  // as the log's 日時 column has it
        case 1:
            return text::kOutletWord + std::to_string(event.outlet);
        case 2:
            return CauseWord(event.cause);
        case 3:
            return event.askedOn ? text::kStateOn : text::kStateOff;
        case 4:
            return event.confirmed == Confirmed::kOn    ? text::kStateOn
                   : event.confirmed == Confirmed::kOff ? text::kStateOff
                                                        : text::kUnconfirmed;
        default:
            return {};
    }
}

}  // namespace mxt
