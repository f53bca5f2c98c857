/*
 * Passes each call to one of two INI writers, one working on the file directly and one editing
 * loaded lines, and keeps both on the same path. Reads use the direct one in either mode; the mode
 * given to SetFile governs writes and batches. Pending work is written out when the file changes
 * and at destruction.
 */
#include "settings/iniacs.h"

namespace mxt {

iniacs::iniacs() : iniacs(FileSettingsStorage()) {}

iniacs::iniacs(SettingsStorage& storage) : m_direct(storage), m_buffer(storage) {}

iniacs::~iniacs() {
    EndBatch();
    if (m_buffer.Loaded() != 0) {
        m_buffer.SaveBuffer();
    }
}

void iniacs::SetFile(const std::string& path, int mode) {
    EndBatch();
    // Modes compare as zero or non-zero: going from 1 to 2 on the same path keeps the loaded
    // lines.
    if (m_buffer.Loaded() != 0 && (path != m_path || (mode != 0) != (m_buffered != 0))) {
        m_buffer.Drop();  // to the file they came from
    }
    m_path = path;
    m_buffered = mode;
    m_direct.SetPath(path);
    m_buffer.SetPath(path);
}

int32_t iniacs::ReadInt(const std::string& section, const std::string& key) {
    return m_direct.ReadInt(section, key);
}

int iniacs::WriteInt(const std::string& section, const std::string& key, int32_t value) {
    return WriteText(section, key, std::to_string(value));
}

int iniacs::WriteBuffered(const std::string& section, const std::string& key,
                          const std::string& text) {
    return m_buffer.Write(section, key, text);
}

int iniacs::FindKey(const std::string& section, const std::string& key, int& index,
                    int& found) const {
    return m_buffer.FindKey(section, key, index, found);
}

int iniacs::LoadBuffer() {
    return m_buffer.LoadBuffer();
}

void iniacs::SaveBuffer() {
    m_buffer.SaveBuffer();
}

void iniacs::BeginBatch() {
    if (m_buffered == 0) {
        m_direct.BeginBatch();
    }
}

int iniacs::EndBatch() {
    // Needs no mode check: SetFile ends an open batch before it changes the mode, so none is open
    // in buffered mode.
    return m_direct.EndBatch();
}

}  // namespace mxt
