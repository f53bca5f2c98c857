// The program's own texts, exactly as the user sees them.
#pragma once

namespace mxt::text {

inline constexpr char kNoConnection[] = "本体との接続が行われていません";
inline constexpr char kOutletChangeBusy[] = "コンセント変更中です。";
inline constexpr char kDeviceMissing[] = "MXT-52が接続されていません。";
inline constexpr char kPortOpenFailedFormat[] = "COM%dがオープンできません。";
inline constexpr char kOutletSetupFailed[] = "コンセントのセットアップに失敗しました。";
inline constexpr char kSwitchOffQuestion[] = "ＭＸＴ－５２のコンセントをＯＦＦにしますか？";
inline constexpr char kWorkerStartFailed[] = "Main thread start NG!";
inline constexpr char kEndMessageCaptionNoQuestion[] = "OS終了後に電源を切る(&S)";

// The switch-off before the port closes or the program ends was not
// confirmed by the device: the warning (Retry and Cancel), then what Cancel does.
inline constexpr char kSwitchOffUnconfirmed[] =
    "MXT-52のコンセントがOFFになったことを確認できませんでした。\r\n"
    "コンセントがONのままになっている可能性があります。\r\n\r\n"
    "再試行: もう一度OFFにします。\r\n";
inline constexpr char kGoOnExit[] = "キャンセル: このまま終了します。";
inline constexpr char kGoOnDisconnect[] = "キャンセル: このまま切断します。";
inline constexpr char kGoOnPortChange[] = "キャンセル: このままポートを切り替えます。";
// Shown to Windows while the end of the session waits for the switch-off.
inline constexpr char kSwitchingOffReason[] = "MXT-52のコンセントをOFFにしています。";

// The link to the device: tray balloons and the tip's status line.
inline constexpr char kLinkLostBalloon[] = "MXT-52との接続が切れました。再接続を試みています。";
inline constexpr char kLinkBackBalloon[] = "MXT-52との接続が回復しました。";
// A switch-off asked while the strip does not answer: kept, and sent first
// when it answers again.
inline constexpr char kOffKeptBalloon[] =
    "MXT-52が応答しません。OFFにしたコンセントは、応答が戻りしだいOFFにします。";
inline constexpr char kLinkLostStatus[] = "MXT-52との接続が切れています";
inline constexpr char kNotConnectedStatus[] = "MXT-52に接続していません";
// While connected: the draw of all outlets now, and today's energy and its cost.
inline constexpr char kTotalsStatusFormat[] = "合計 %d W　今日 %s kWh ¥%s";
// An outlet goes into alarm: its number and its watts.
inline constexpr char kAlarmBalloonFormat[] = "コンセント%dの電力が警告値を超えました（%d W）。";

// The energy log beside the settings file cannot be written.
// The control channel's pipe could not be made (another program holds its
// name, or Windows refused): mxt52ctl cannot reach this program.
inline constexpr char kControlChannelUnavailable[] =
    "制御チャネル（mxt52ctl 用の名前付きパイプ）を作成できませんでした。mxt52ctl "
    "からは操作できません。プログラムを再起動してください。";
inline constexpr char kEnergyLogUnwritable[] =
    "電力量の記録ファイルに書き込めません。書き込めるようになるまで記録は保留されます。";

// Rules in the settings file that are left out, each named after this.
inline constexpr char kRulesUnread[] = "自動化の設定に読めない項目があり、その規則は使いません:";
// A rule switched an outlet off: "コンセント3" and why.
inline constexpr char kOutletWord[] = "コンセント";
inline constexpr char kTripNotice[] =
    "を切りました: 過電力が続いたためです。手動で入れるまで切ったままにします。";
inline constexpr char kStandbyNotice[] = "を切りました: 待機電力のまま時間が過ぎたためです。";

// The history window "履歴": why an outlet was switched, a word per cause
// (in the order of SwitchCause), and the states asked and confirmed.
inline constexpr const char* kCauseWords[] = {
    "メニュー",      // the tray menu or the window
    "コマンド",      // mxt52ctl
    "MQTT",          // Home Assistant and other MQTT clients
    "スケジュール",  // a rule's
    "待機電力",      // the standby cut-off
    "過電力",        // the overpower trip
    "タイマー",      // the auto-off timer
    "起動時の復元",  // the states restored at start
    "再接続",        // given back to a strip that answers again
    "終了・切断",    // Exit, Disconnect, another port
    "Windows終了",   // the end of the Windows session
};
inline constexpr char kStateOn[] = "ON";
inline constexpr char kStateOff[] = "OFF";
// The strip did not answer the switch: what it did is not known.
inline constexpr char kUnconfirmed[] = "未確認 (応答なし)";
inline constexpr const char* kHistoryColumns[] = {"日時", "コンセント", "原因", "指示", "確認"};
inline constexpr char kHistoryLogLine[] = "記録ファイル: ";
inline constexpr char kHistoryEmpty[] = "まだ記録はありません";

// The automation window "自動化": its table (an outlet per row) and the
// state of each rule there.
inline constexpr const char* kAutomationColumns[] = {
    "コンセント", "スケジュール (次回)", "待機電力カット", "過電力遮断", "オフタイマー"};
inline constexpr char kRuleNone[] = "なし";
inline constexpr char kRuleArmed[] = "監視中";
inline constexpr char kRuleCounting[] = "あと";
inline constexpr char kTripCounting[] = "超過中";
inline constexpr char kTripTripped[] = "遮断中";
inline constexpr char kNoNextSwitch[] = "予定なし";
inline constexpr char kScheduleCount[] = "件";
inline constexpr const char* kWeekdayNames[] = {"月", "火", "水", "木", "金", "土", "日"};
inline constexpr char kRulesOfOutlet[] = "の規則";
// The names of the edit fields, as messages name them.
inline constexpr char kFieldSchedules[] = "スケジュール";
inline constexpr char kFieldStandbyWatts[] = "待機電力カットの W";
inline constexpr char kFieldStandbyMinutes[] = "待機電力カットの分";
inline constexpr char kFieldTripWatts[] = "過電力遮断の W";
inline constexpr char kFieldTripSeconds[] = "過電力遮断の秒";
inline constexpr char kFieldTimerMinutes[] = "オフタイマーの分";
// Why an entry was refused: "コンセント3の「過電力遮断の秒」は..." and the rule.
inline constexpr char kFieldRange[] = "は %d から %d までの整数で入れてください。";
inline constexpr char kFieldPairMissing[] =
    "を入れてください。この規則を使わないときは、W と時間の両方を空欄にします。";
inline constexpr char kScheduleUnreadable[] =
    "の %d 行目を読めません。\r\n書き方: on 07:30 mon-fri、off 23:00 daily、on 18:00 sat,sun";
inline constexpr char kScheduleTooMany[] = "は 1 コンセントに %d 件までです。";
inline constexpr char kNothingApplied[] = "\r\n\r\n規則は何も変えていません。";
// OK took the rules, but they could not be kept in the settings file.
inline constexpr char kRulesNotSaved[] =
    "自動化の規則は今回の実行中は有効ですが、設定ファイルに保存できませんでした。"
    "次回の起動では元の規則に戻ります。";

}  // namespace mxt::text
