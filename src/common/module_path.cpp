/*
 * Cuts path texts into folder, base name and extension by position alone, without asking the file
 * system. SplitPath does the cutting; the other two functions only prepare its input, a
 * backslashed copy of a given path or the running program's own path.
 */
#include "common/module_path.h"

namespace mxt {

void SplitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext) {
    const size_t slash = path.rfind('\\');
    size_t dot = path.rfind('.');
    // In "C:\v1.2\MXT52" the last dot is at 5 and the last backslash at 7, so the dot belongs to
    // the folder.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = path.size();  // no extension
    }
    const size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
    if (ext != nullptr) {
        *ext = path.substr(dot);
    }
    if (name != nullptr) {
        *name = path.substr(nameBegin, dot - nameBegin);
    }
    if (dir != nullptr) {
        *dir = path.substr(0, nameBegin);
    }
}

std::string AppNameFromPath(std::string_view path) {
    std::string backslashed(path);
    for (char& c : backslashed) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string name;
    std::string ext;
    SplitPath(backslashed, nullptr, &name, &ext);
    return name.empty() ? ext : name;
}

void SplitModulePath(std::string* dir, std::string* name, std::string* ext) {
    SplitPath(ModuleFilePath(), dir, name, ext);
}

}  // namespace mxt
