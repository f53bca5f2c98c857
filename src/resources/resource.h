// Resource, control and command numbers of the program. Plain #defines, so
// that the resource compiler and C++ read the same file.
#pragma once

// Icon (window, tray and About box).
#define IDR_MAINFRAME 128
// The tray icon in the states other than connected (which shows 128).
#define IDI_TRAY_DISCONNECTED 140
#define IDI_TRAY_LINK_LOST 141
#define IDI_TRAY_ALARM 142

// Tray popup menu: one pop-up, taken as sub-menu 0.
#define IDR_TRAY_MENU 129

// Main dialog.
#define IDD_MXT52_DIALOG 102
#define IDC_BUTTON_CLOSE 1000
#define IDC_BUTTON_EXIT 1001
#define IDC_COMBO_COM 1002
#define IDC_CHECK_AUTOSET 1003
#define IDC_CHECK_END_MESSAGE 1004
#define IDC_BUTTON_HIDDEN 1009
#define IDC_BUTTON_CONNECT 1011
#define IDC_BUTTON_DISCONNECT 1012
// Watts labels of outlets 1..6 are IDC_POWER1 + 0..5.
#define IDC_POWER1 1013
#define IDC_POWER2 1014
#define IDC_POWER3 1015
#define IDC_POWER4 1016
#define IDC_POWER5 1017
#define IDC_POWER6 1018
#define IDC_CHART 1019
#define IDC_BUTTON_CHART_TEST 1020
// Cost labels of outlets 1..6 are IDC_COST1 + 0..5.
#define IDC_COST1 1021
#define IDC_COST2 1022
#define IDC_COST3 1023
#define IDC_COST4 1024
#define IDC_COST5 1025
#define IDC_COST6 1026
#define IDC_CHECK_ALARM 1027
#define IDC_EDIT_PRICE 1028
#define IDC_EDIT_ALARM_WATTS 1029
// Opens the energy window, like the tray menu's command.
#define IDC_BUTTON_ENERGY 1030

// About box.
#define IDD_VERSION 130
#define IDC_VERSION_CLOSE 1005
#define IDC_EDIT_WEB_ADDRESS 1006
#define IDC_EDIT_SUPPORT_ADDRESS 1007
#define IDC_STATIC_PRODUCT 1008
#define IDC_STATIC_LIBRARY_VERSION 1009

// Energy window.
#define IDD_ENERGY 131
#define IDC_ENERGY_TABLE 1031
#define IDC_ENERGY_LOG 1032
#define IDC_ENERGY_OPEN_FOLDER 1033
// Its chart of days or months, and the time-of-use prices.
#define IDC_ENERGY_CHART 1070
#define IDC_ENERGY_DAYS 1071
#define IDC_ENERGY_MONTHS 1072
#define IDC_ENERGY_KWH 1073
#define IDC_ENERGY_YEN 1074
#define IDC_ENERGY_PICKED 1075
#define IDC_TARIFF_LIST 1076
#define IDC_TARIFF_DAYS 1077
#define IDC_TARIFF_START 1078
#define IDC_TARIFF_END 1079
#define IDC_TARIFF_PRICE 1080
#define IDC_TARIFF_ADD 1081
#define IDC_TARIFF_REMOVE 1082
#define IDC_TARIFF_NOW 1083

// MQTT window.
#define IDD_MQTT 132
#define IDC_MQTT_ENABLE 1034
#define IDC_MQTT_HOST 1035
#define IDC_MQTT_PORT 1036
#define IDC_MQTT_USER 1037
#define IDC_MQTT_PASSWORD 1038
#define IDC_MQTT_PASSWORD_STATE 1039
#define IDC_MQTT_PASSWORD_CLEAR 1040
#define IDC_MQTT_DEVICE_ID 1041
#define IDC_MQTT_DISCOVERY_PREFIX 1042
#define IDC_MQTT_STATUS 1043
// The main dialog's button that opens the MQTT window.
#define IDC_BUTTON_MQTT 1044

// History window: the event log's newest switches.
#define IDD_HISTORY 133
#define IDC_HISTORY_LIST 1090
#define IDC_HISTORY_LOG 1091

// Automation window: the outlets' rules and their states, and the edit panel
// of the outlet selected in the table.
#define IDD_AUTOMATION 134
#define IDC_AUTO_TABLE 1092
#define IDC_AUTO_GROUP 1093
#define IDC_AUTO_SCHEDULES 1094
#define IDC_AUTO_STANDBY_WATTS 1095
#define IDC_AUTO_STANDBY_MINUTES 1096
#define IDC_AUTO_TRIP_WATTS 1097
#define IDC_AUTO_TRIP_SECONDS 1098
#define IDC_AUTO_TIMER_MINUTES 1099

// Tray menu commands. Outlets 1 and 2 are not contiguous with 3..6.
#define ID_MENU_SETTINGS 32771
#define ID_MENU_OUTLET1 32772
#define ID_MENU_OUTLET2 32773
#define ID_MENU_ABOUT 32774
#define ID_MENU_EXIT 32775
#define ID_MENU_OUTLET3 32780
#define ID_MENU_OUTLET4 32781
#define ID_MENU_OUTLET5 32782
#define ID_MENU_OUTLET6 32783
#define ID_MENU_ENERGY 32784
#define ID_MENU_MQTT 32785
#define ID_MENU_HISTORY 32786
#define ID_MENU_AUTOMATION 32787

// Window titles other programs find the windows by (the tests' driver, the
// demo): the main dialog, the About box, the energy window and the MQTT
// window. UTF-8.
#define MXT_DIALOG_TITLE "MXT設定"
#define MXT_ABOUT_TITLE "バージョン情報"
#define MXT_ENERGY_TITLE "電力量"
#define MXT_MQTT_TITLE "MQTT"
// The history window and the automation window.
#define MXT_HISTORY_TITLE "履歴"
#define MXT_AUTOMATION_TITLE "自動化"

// The chart control's window class, registered by the chart before the
// main dialog is created.
#define MXT_CHART_CLASS "MXT52UsageChart"
