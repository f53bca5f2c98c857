/*
 * Carries paths between the settings loader's strings and the library's fixed char buffers. A path
 * that does not fit never reaches the library: the method answers with its own failure value
 * instead.
 */
#include "app/quillon_environment.h"

#include <cstring>

#include "host/quillon.h"

namespace mxt {
namespace {

// Copies `text` into a library buffer; false when it does not fit.
bool ToBuffer(const std::string& text, char (&buffer)[kEnvironmentBufferSize]) {
    // The terminating NUL counts too, so 519 characters are the most that fit in 520 bytes.
    if (text.size() + 1 > sizeof buffer) {
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int QuillonEnvironment::FileExists(const std::string& path) {
    char buffer[kEnvironmentBufferSize];
    return ToBuffer(path, buffer) ? qln_FileUmu(buffer) : 0;
}

int QuillonEnvironment::OsCodeAndAppFolder(std::string& folder) {
    char buffer[kEnvironmentBufferSize] = {};
    const int code = qln_OsChkAndAppPath(buffer, static_cast<int>(sizeof buffer));
    // Ends the text inside the buffer whatever the library wrote, since the assignment below reads
    // up to a NUL.
    buffer[sizeof buffer - 1] = '\0';
    folder = buffer;
    return code;
}

int QuillonEnvironment::MakeFolder(const std::string& folder) {
    char buffer[kEnvironmentBufferSize];
    return ToBuffer(folder, buffer) ? qln_FolderMake(buffer) : -1;
}

}  // namespace mxt
