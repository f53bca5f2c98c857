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

}  // namespace mxt::text
