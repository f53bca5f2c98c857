// Internal to iniacs: the direct mode, the one the program uses. Every read
// goes to the file; every write reads the file, sets the key line (the
// profile-file rules of profile_text.h) and replaces the file atomically,
// keeping its encoding. A batch shares one read and one replacement among
// many reads and writes. See iniacs.h for the contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/profile_encoding.h"
#include "settings/profile_text.h"
#include "settings/settings_storage.h"

namespace mxt {

class IniDirectFile {
public:
    explicit IniDirectFile(SettingsStorage& storage) : m_storage(&storage) {}

    void SetPath(const std::string& path) { m_path = path; }
    void SetBusyRetry(int32_t ms) { m_busyRetryMs = ms; }

    int32_t ReadInt(const std::string& section, const std::string& key);
    // The value as it stands; nothing for a missing file, section or key
    // (iniacs_text.cpp).
    std::optional<std::string> ReadValue(const std::string& section, const std::string& key);
    int Write(const std::string& section, const std::string& key, const std::string& text);
    void BeginBatch();
    int EndBatch();
    // True when the last batch found a file it could not read (held by
    // another program, no access): not a missing one.
    bool LastBatchUnreadable() const { return m_lastBatchUnreadable; }

private:
    enum class Batch { kNone, kOpen, kLoaded, kFailed };

    // The file's text, decoded, and its encoding; tried again while busy.
    StoredRead ReadText(std::string& text, ProfileEncoding& encoding);
    // Encodes `text` and replaces the file with it; tried again while busy.
    bool StoreText(const std::string& text, ProfileEncoding encoding);
    bool LoadBatch();
    void MakeCopyWritable();
    ProfileSection& BatchSection(const std::string& section);

    SettingsStorage* m_storage;
    std::string m_path;
    int32_t m_busyRetryMs = 0;

    Batch m_batch = Batch::kNone;
    std::string m_copy;      // the file's text while the batch is kLoaded
    std::string m_original;  // the text as read, once the copy is writable
    ProfileEncoding m_encoding = ProfileEncoding::kBytes;  // the file's, for the write-back
    bool m_fileExisted = false;
    bool m_lastBatchUnreadable = false;
    bool m_copyWritable = false;  // CR LF lines, changed by a write
    bool m_sectionKnown = false;
    std::string m_sectionName;  // the section last located in m_copy
    ProfileSection m_section;
};

}  // namespace mxt
