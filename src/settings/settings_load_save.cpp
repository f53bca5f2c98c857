/*
 * Picks the settings file, then moves values between it, the controller's fields and the dialog.
 * Loading locates the file, reads all keys in one batch, turns missing or odd numbers into usable
 * ones and finally sets the check boxes. Saving goes the other way: check boxes into fields, then
 * fields and the selected port into the file as one batch. Both directions share the section name
 * and the outlet key table.
 */
#include "settings/settings_load_save.h"

#include "common/module_path.h"

namespace mxt {
namespace {

// Entry i belongs to outlet[i] for loading and saving alike, so reordering the names would swap
// users' stored outlets.
constexpr const char* kOutletKeys[kOutletCount] = {"Ac1", "Ac2", "Ac3", "Ac4", "Ac5", "Ac6"};

// Stored 5 or -2 gives 1; 0 and the missing-key mark -1 give 0.
int32_t OnUnlessOffOrMissing(int32_t stored) {
    return (stored != 0 && stored != -1) ? 1 : 0;
}

// A -1 really written in the file cannot be told from a missing key and also yields the fallback;
// 0 is kept as stored.
int32_t OrDefault(int32_t stored, int32_t fallback) {
    return stored == -1 ? fallback : stored;
}

// Strictly less, to leave room for the closing NUL: 519 bytes fit, 520 do not.
bool FitsEnvironmentBuffer(const std::string& text) {
    return text.size() < kEnvironmentBufferSize;
}

// Decides which file holds the settings and fills moduleDir and osCode.
std::string LocateSettingsFile(const std::string& modulePath, SettingsEnvironment& environment,
                               SettingsDialogSide& dialog, SettingsPlace& place) {
    std::string baseName;
    SplitPath(modulePath, &place.moduleDir, &baseName, nullptr);
    const std::string fileName = baseName + ".ini";
    const std::string besideExe = place.moduleDir + fileName;

    // A path the library's buffer cannot hold would reach it cut short and
    // name another file; such a file counts as absent.
    const bool besideExeExists =
        FitsEnvironmentBuffer(besideExe) && environment.FileExists(besideExe) == 1;

    std::string folder;
    // Asked even when the file beside the executable will be used, because place.osCode has to be
    // filled either way.
    place.osCode = environment.OsCodeAndAppFolder(folder);
    // Cuts the text at its first NUL; without one, find returns npos and the whole text stays.
    folder = folder.substr(0, folder.find('\0'));
    if (besideExeExists) {
        return besideExe;  // the folder text is not needed
    }
    // The empty check also protects folder.back() below, which needs at least one character.
    if (place.osCode == -1 || folder.empty()) {
        dialog.ShowNotice(kVersionOrFolderFailedText);
        return besideExe;
    }
    if (folder.back() != '\\') {
        folder += '\\';
    }
    folder += kUserSettingsSubfolder;
    // The length is tested first, so a folder name that is too long never reaches MakeFolder and
    // ends in the same notice as a failed creation.
    if (!FitsEnvironmentBuffer(folder) || environment.MakeFolder(folder) != 0) {
        dialog.ShowNotice(kFolderMakeFailedText);
        return besideExe;
    }
    return folder + fileName;
}

}  // namespace

int LoadSettings(const std::string& modulePath, SettingsEnvironment& environment,
                 SettingsDialogSide& dialog, iniacs& settings, SettingsValues& values,
                 SettingsPlace& place) {
    place.filePath = LocateSettingsFile(modulePath, environment, dialog, place);
    // The file has to be set before the batch begins, as the batch reads from it.
    settings.SetFile(place.filePath, 0);

    // One batch: the file is read once for all the keys.
    settings.BeginBatch();
    const std::string section = kSettingsSection;
    const int run = settings.ReadInt(section, "Run") != -1 ? 1 : 0;
    dialog.FillPorts(OrDefault(settings.ReadInt(section, "Com"), 1));
    // Read before the outlets, which depend on it: with AutoSet=0, a stored Ac1=1 loads as 0, and
    // the next save writes that 0 back.
    values.autoSet = OnUnlessOffOrMissing(settings.ReadInt(section, "AutoSet"));
    values.endMessage = OnUnlessOffOrMissing(settings.ReadInt(section, "EndMessage"));
    for (size_t i = 0; i < values.outlet.size(); ++i) {
        const int32_t stored = OnUnlessOffOrMissing(settings.ReadInt(section, kOutletKeys[i]));
        values.outlet[i] = (stored == 1 && values.autoSet == 1) ? 1 : 0;
    }
    // Any other value than 0 ticks the box, so it has to switch the alarm on
    // too (the worker sounds it for exactly 1).
    values.alarmOn = OnUnlessOffOrMissing(settings.ReadInt(section, "LevelChck"));
    values.alarmWatts = OrDefault(settings.ReadInt(section, "LevelEdit"), kDefaultAlarmWatts);
    values.unitPrice = OrDefault(settings.ReadInt(section, "ValueEdit"), kDefaultUnitPrice);
    settings.EndBatch();
    // SaveSettings does not look at this flag, so the caller must check it before saving.
    place.unreadable = settings.LastBatchUnreadable();

    // Puts the loaded options into the boxes; SaveSettings takes them from there, so skipping this
    // would save whatever the boxes showed.
    dialog.WriteChecks(values.autoSet, values.endMessage);
    return run;
}

int LoadSettings(SettingsEnvironment& environment, SettingsDialogSide& dialog, iniacs& settings,
                 SettingsValues& values, SettingsPlace& place) {
    return LoadSettings(ModuleFilePath(), environment, dialog, settings, values, place);
}

int SaveSettings(SettingsDialogSide& dialog, iniacs& settings, SettingsValues& values) {
    // Comes first so that the writes below store what the user ticked, not the older field values.
    dialog.ReadChecks(values.autoSet, values.endMessage);

    const std::string section = kSettingsSection;
    settings.BeginBatch();
    settings.WriteInt(section, "Run", 1);
    settings.WriteInt(section, "Com", dialog.GetSelectedPort());
    settings.WriteInt(section, "AutoSet", values.autoSet);
    settings.WriteInt(section, "EndMessage", values.endMessage);
    for (size_t i = 0; i < values.outlet.size(); ++i) {
        settings.WriteInt(section, kOutletKeys[i], values.outlet[i]);
    }
    settings.WriteInt(section, "LevelChck", values.alarmOn);
    settings.WriteInt(section, "LevelEdit", values.alarmWatts);
    settings.WriteInt(section, "ValueEdit", values.unitPrice);
    // The results of the single writes are not looked at; this one answers for the whole batch.
    return settings.EndBatch();
}

}  // namespace mxt
