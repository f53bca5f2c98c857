// Where the settings file lives, its keys, and how they are read and written:
// LoadSettings and SaveSettings of the controller, free of any window. The
// program passes its dialog (SettingsDialogSide) and an adapter over the
// environment library (SettingsEnvironment); tests pass stand-ins.
//
// The file: the executable's base name + ".ini", section "Setting".
//   1. beside the executable, when a file of that name exists there at start;
//   2. otherwise in the per-user folder: the application-data folder, a
//      backslash when it has none at its end, then "Vornak\MXT-52\" (created
//      when missing);
//   3. when the folder cannot be found or made: a message, then the file
//      beside the executable after all (the next save creates it there).
//
// The keys, in the order they are read and written, and how a stored value
// becomes a field (-1 is a missing key; profile_text.h says how text becomes a
// number):
//   Run         present unless -1 (0 counts)   the result of LoadSettings
//   Com         -1 -> 1                        handed to FillPorts (which
//                                              selects no port for values
//                                              outside 1..255)
//   AutoSet     1 unless 0 or -1               autoSet
//   EndMessage  1 unless 0 or -1               endMessage
//   Ac1..Ac6    1 unless 0 or -1, and only     outlet[0..5]
//               with autoSet on
//   LevelChck   1 unless 0 or -1               alarmOn
//   LevelEdit   -1 -> 800, else as stored      alarmWatts
//   ValueEdit   -1 -> 27, else as stored       unitPrice
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/product.h"
#include "settings/iniacs.h"

namespace mxt {

// The environment library's buffer size. A path handed to it must be shorter
// than this (with its NUL); LoadSettings never hands over a longer one.
constexpr size_t kEnvironmentBufferSize = 520;

// What the location rules need of the environment library; the program's
// adapter copies each text into (or out of) a 520-byte buffer.
class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;
    // qln_FileUmu: 1 when the file exists; any other value means it does not.
    virtual int FileExists(const std::string& path) = 0;
    // qln_OsChkAndAppPath: the Windows version code, -1 on failure. `folder`
    // (empty on entry) receives the current user's application-data folder,
    // with or without a closing backslash.
    virtual int OsCodeAndAppFolder(std::string& folder) = 0;
    // qln_FolderMake: 0 when the folder (ending in a backslash) exists on
    // return, every missing level created; anything else is failure.
    virtual int MakeFolder(const std::string& folder) = 0;
};

// What the loader and the saver need of the dialog.
class SettingsDialogSide {
public:
    virtual ~SettingsDialogSide() = default;
    // A message box owned by the dialog: OK button, no icon, the program's
    // name as caption.
    virtual void ShowNotice(const std::string& text) = 0;
    // The COM picker: fill it and select `port`, or no port when `port` is
    // outside 1..255 (its result is not used); the selected port, 0 when
    // ports are listed but none is selected, -1 when none is listed.
    virtual int FillPorts(int port) = 0;
    virtual int GetSelectedPort() = 0;
    // Data exchange of check boxes 1003 (autoSet) and 1004 (endMessage):
    // controls to fields, and fields to controls.
    virtual void ReadChecks(int32_t& autoSet, int32_t& endMessage) = 0;
    virtual void WriteChecks(int32_t autoSet, int32_t endMessage) = 0;
};

// The controller's fields that the file holds (the COM port lives in the
// picker). The initial values are the defaults of a missing file.
struct SettingsValues {
    int32_t autoSet = 0;
    int32_t endMessage = 0;
    std::array<int32_t, kOutletCount> outlet{};  // outlet 1 first; 1 on
    int32_t alarmOn = 0;
    int32_t alarmWatts = kDefaultAlarmWatts;
    int32_t unitPrice = kDefaultUnitPrice;
};

// What LoadSettings finds out besides the values.
struct SettingsPlace {
    std::string moduleDir;  // the executable's folder, with its closing backslash
    int32_t osCode = -1;    // the Windows version code; -1 when unavailable
    std::string filePath;   // the settings file in use
    // The file is there but could not be read (another program held it for
    // longer than the retry, or no access): the values are the defaults, and
    // saving them would replace the user's settings, so nothing is saved
    // until the file has been read (at the next start).
    bool unreadable = false;
};

inline constexpr char kSettingsSection[] = "Setting";
inline constexpr char kUserSettingsSubfolder[] = "Vornak\\MXT-52\\";
inline constexpr char kVersionOrFolderFailedText[] =
    "Windowsのバージョンの取得もしくは\r\nアプリケーションフォルダの取得に失敗しました。";
inline constexpr char kFolderMakeFailedText[] =
    "ユーザアプリケーションフォルダの生成に失敗しました。";
// Shown when the save at Exit fails, followed by a line break and the path.
inline constexpr char kSaveFailedText[] = "設定ファイルを保存できませんでした。";
// Shown at start when the file is there but could not be read, followed by a
// line break and the path.
inline constexpr char kUnreadableAtStartText[] =
    "設定ファイルを読み込めませんでした。既定の設定で動作し、このファイルには保存しません。";

// Finds the settings file of the executable at `modulePath`, points
// `settings` at it in direct mode, reads every key into `values` (FillPorts
// gets the port, WriteChecks the two options) and returns 1 when the file
// held "Run", else 0. Failures to find or make the folder are shown with
// ShowNotice; reading never fails (missing values take their defaults). A
// file that is there but cannot be read sets place.unreadable.
int LoadSettings(const std::string& modulePath, SettingsEnvironment& environment,
                 SettingsDialogSide& dialog, iniacs& settings, SettingsValues& values,
                 SettingsPlace& place);

// The same for this program's own executable.
int LoadSettings(SettingsEnvironment& environment, SettingsDialogSide& dialog, iniacs& settings,
                 SettingsValues& values, SettingsPlace& place);

// Takes the two options from the check boxes into `values` (ReadChecks), then
// writes every key in order: Run = 1, Com = GetSelectedPort(), AutoSet,
// EndMessage, Ac1..Ac6, LevelChck, LevelEdit, ValueEdit. The file is replaced
// once, whole (settings_storage.h says how). 1 when it was written or already
// said all this; 0 when not (the old file stays as it was).
int SaveSettings(SettingsDialogSide& dialog, iniacs& settings, SettingsValues& values);

}  // namespace mxt
