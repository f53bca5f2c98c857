// The values of the settings file as text: the integers are read through
// them, and the MQTT settings need texts (a host, a user name, the protected
// password).
#include <new>

#include "settings/iniacs.h"

namespace mxt {

std::optional<std::string> IniDirectFile::ReadValue(const std::string& section,
                                                    const std::string& key) {
    try {
        std::optional<std::string_view> value;  // points into m_copy or text
        std::string text;
        if (m_batch == Batch::kFailed) {
            // The batch could not read the file: every key of it is missing,
            // rather than each read waiting out the retry again and some of
            // them finding the file once it is let go.
            return std::nullopt;
        }
        if (m_batch == Batch::kOpen || m_batch == Batch::kLoaded) {
            if (LoadBatch()) {
                value = FindProfileValueIn(m_copy, BatchSection(section), key);
            }
        } else {
            ProfileEncoding encoding;
            if (ReadText(text, encoding) == StoredRead::kRead) {
                value = FindProfileValue(text, section, key);
            }
        }
        if (!value) {
            return std::nullopt;
        }
        return std::string(*value);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> iniacs::ReadText(const std::string& section, const std::string& key) {
    return m_direct.ReadValue(section, key);
}

int iniacs::WriteText(const std::string& section, const std::string& key, const std::string& text) {
    if (m_buffered != 0) {
        return m_buffer.Write(section, key, text);
    }
    return m_direct.Write(section, key, text);
}

}  // namespace mxt
