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

}  // namespace mxt::text
