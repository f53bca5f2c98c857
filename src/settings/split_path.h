// Splitting the executable's path into folder, base name and extension.
#pragma once

#include <string>

namespace mxt {

// Splits a full path at its last backslash and at its extension's dot:
//   "C:\Tools\MXT52.EXE"      -> "C:\Tools\", "MXT52", ".EXE"
//   "C:\v1.2\MXT52.EXE"       -> "C:\v1.2\",  "MXT52", ".EXE"
//   "C:\v1.2\MXT52"           -> "C:\v1.2\",  "MXT52", ""
//   "MXT52.EXE"               -> "",          "MXT52", ".EXE"
// The folder keeps its closing backslash. The last dot of the whole text
// starts the extension only when no backslash follows it, so a dot in a
// folder name never splits the file name. Each output may be null.
void SplitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext);

// SplitPath of this program's own executable (ModuleFilePath).
void SplitModulePath(std::string* dir, std::string* name, std::string* ext);

// The full path of this program's executable, UTF-8, with backslashes as
// separators (on POSIX each "/" becomes a backslash, which PlatformPath turns
// back), whatever its length. Empty when it cannot be found out.
std::string ModuleFilePath();

}  // namespace mxt
