// Internal to iniacs: the buffered mode, kept for callers that name it; the
// program does not use it. The file's lines are loaded at the first write,
// edited in memory (headers and keys found by their first bytes, exactly)
// and written back whole when the object goes. See iniacs.h for the contract.
#pragma once

#include <string>
#include <vector>

#include "settings/settings_storage.h"

namespace mxt {

class IniBufferedLines {
public:
    explicit IniBufferedLines(SettingsStorage& storage) : m_storage(&storage) {}

    void SetPath(const std::string& path) { m_path = path; }

    int Write(const std::string& section, const std::string& key, const std::string& text);
    int FindKey(const std::string& section, const std::string& key, int& index, int& found) const;
    int LoadBuffer();
    void SaveBuffer();
    // Writes the loaded lines back to their file and forgets them.
    void Drop();

    int Loaded() const { return m_loaded; }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    SettingsStorage* m_storage;
    std::string m_path;
    int m_loaded = 0;
    std::vector<std::string> m_lines;
};

}  // namespace mxt
