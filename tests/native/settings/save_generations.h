// Saves whose values all follow from one number g, for the kill tests: a file
// that mixes two saves, or misses a part of one, differs from every whole save.
#pragma once

#include <cstdint>
#include <string>

#include "common/tick_clock.h"
#include "settings/save_schedule.h"
#include "settings/settings_load_save.h"
#include "settings_test_support.h"

namespace mxt::testing {

inline void ValuesOfSave(int32_t g, RecordingDialog& dialog, SettingsValues& values) {
    dialog.selectedPort = g % 255 + 1;
    dialog.checkedAutoSet = g & 1;
    dialog.checkedEndMessage = (g >> 1) & 1;
    for (int i = 0; i < 6; ++i) {
        values.outlet[static_cast<size_t>(i)] = (g >> (i + 2)) & 1;
    }
    values.alarmOn = g % 3;
    values.alarmWatts = g;
    values.unitPrice = 1000000 - g;
}

// The file as save number g leaves it, written out by hand.
inline std::string FileOfSave(int32_t g) {
    std::string s = "[Setting]\r\nRun=1\r\n";
    s += "Com=" + std::to_string(g % 255 + 1) + "\r\n";
    s += "AutoSet=" + std::to_string(g & 1) + "\r\n";
    s += "EndMessage=" + std::to_string((g >> 1) & 1) + "\r\n";
    for (int i = 0; i < 6; ++i) {
        s += "Ac" + std::to_string(i + 1) + "=" + std::to_string((g >> (i + 2)) & 1) + "\r\n";
    }
    s += "LevelChck=" + std::to_string(g % 3) + "\r\n";
    s += "LevelEdit=" + std::to_string(g) + "\r\n";
    s += "ValueEdit=" + std::to_string(1000000 - g) + "\r\n";
    return s;
}

// How the saving child saves.
enum class SaveMode {
    kBackToBack,  // one save after the other, as fast as they go
    kScheduled,   // a change every millisecond or so, saved as SaveSchedule
                  // says (with a delay of a few milliseconds, so that many
                  // saves fall between two kills)
};

// Starts like the program (the settings file beside `exe`), then changes the
// values to g = 1, 2, ... after the generation already on disk and saves
// them, calling `started` once before the first change. Never returns.
template <typename Started>
[[noreturn]] void SaveForEver(const std::string& exe, SaveMode mode, Started started) {
    StandInEnvironment env;
    env.fileExistsResult = 1;
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    LoadSettings(exe, env, dialog, settings, values, place);
    int32_t g = settings.ReadInt(kSettingsSection, "LevelEdit");
    g = g < 0 ? 0 : g;
    SaveSchedule schedule(TickCount, 3);
    schedule.Start();
    started();
    for (;;) {
        ++g;
        ValuesOfSave(g, dialog, values);
        if (mode == SaveMode::kBackToBack) {
            SaveSettings(dialog, settings, values);
            continue;
        }
        schedule.Changed();
        if (schedule.TakeDue()) {
            schedule.Saved(SaveSettings(dialog, settings, values) == 1);
        }
        PauseMs(1);
    }
}

// What a kill left: checks the folder and the file, and advances `lastSeen`.
// Returns an empty text when all is well, else what is wrong.
inline std::string CheckAfterKill(const TempFolder& folder, bool hadFile, int32_t& lastSeen,
                                  bool& temporaryFileSeen) {
    const std::string path = folder.File("MXT52.ini");
    for (const auto& entry : fs::directory_iterator(folder.FsPath())) {
        const std::string name = entry.path().filename().u8string();
        if (name != "MXT52.ini" && name != "MXT52.ini.tmp") {
            return "stray file " + name;
        }
    }
    temporaryFileSeen = Exists(path + ".tmp");
    if (!Exists(path)) {
        // Only a first run may be killed before its first save is whole.
        return hadFile ? "the settings file vanished" : "";
    }
    const std::string bytes = ReadBytes(path);
    iniacs reader;
    reader.SetFile(path, 0);
    const int32_t g = reader.ReadInt(kSettingsSection, "LevelEdit");
    if (g < 1 || bytes != FileOfSave(g)) {
        return "not a whole save:\n" + bytes;
    }
    if (g < lastSeen) {
        return "an older save came back";
    }
    lastSeen = g;
    return "";
}

}  // namespace mxt::testing
