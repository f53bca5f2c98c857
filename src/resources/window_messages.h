// The program's own window messages (WM_USER + 100 and up).
#pragma once

#include <windows.h>

namespace mxt {

// The tray icon's mouse messages; lParam is the mouse message.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 100;
// The worker's reports (see WindowEvents). An outlet request answered with a
// failure: wParam 0 no usable reply, 1 a reply with the wrong content.
constexpr UINT WM_OUTLET_SET_FAILED = WM_USER + 102;
// New readings; wParam 1.
constexpr UINT WM_READINGS_CHANGED = WM_USER + 103;
// An outlet request accepted by the device (wParam 0) or consumed unsent for
// want of a device (wParam 3).
constexpr UINT WM_OUTLET_SET_DONE = WM_USER + 104;
// The link went from up to lost or back.
constexpr UINT WM_LINK_CHANGED = WM_USER + 105;
// The control channel has requests waiting for this thread (ControlServer).
constexpr UINT WM_CONTROL_REQUEST = WM_USER + 106;
// The MQTT client has calls waiting for this thread (MqttLink).
constexpr UINT WM_MQTT_EVENT = WM_USER + 107;

}  // namespace mxt
