/*
 * Picks the tray's status line from the link state. The alarm state takes the connected path, so
 * the figures stay visible during an alarm.
 */
#include "app/tray_tip.h"

#include <cstdio>

#include "resources/ui_texts.h"
#include "energy/energy_text.h"

namespace mxt {

std::string TrayStatusLine(TrayState state, const TrayFigures& figures) {
    switch (state) {
        case TrayState::NotConnected:
            return text::kNotConnectedStatus;
        case TrayState::LinkLost:
            return text::kLinkLostStatus;
        case TrayState::Connected:
        case TrayState::Alarm:
            break;
    }
    char line[128];
    // A text longer than the buffer is cut at 127 bytes. The formatted temporaries live until this
    // statement ends, so their c_str() pointers hold.
    std::snprintf(line, sizeof line, text::kTotalsStatusFormat, figures.totalWatts,
                  FormatKwh(figures.todayMilliWh).c_str(),
                  FormatYen(figures.todayMilliYen).c_str());
    return line;
}

}  // namespace mxt
