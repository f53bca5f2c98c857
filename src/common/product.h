// The numbers of the product itself, in one place for the program, the
// worker, the MQTT bridge and the tests.
#pragma once

#include <cstdint>

namespace mxt {

// The strip's switchable outlets, numbered 1 to 6 on the device.
constexpr int kOutletCount = 6;

// What the alarm threshold (W) and the unit price (yen per kWh) are before
// the settings file has said otherwise.
constexpr int32_t kDefaultAlarmWatts = 800;
constexpr int32_t kDefaultUnitPrice = 27;

// The tray tip's field, terminator included (NOTIFYICONDATAW::szTip): a tip
// shows at most kTrayTipChars - 1 characters.
constexpr int kTrayTipChars = 128;

}  // namespace mxt
