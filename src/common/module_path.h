// This program's executable: its full path, and the one splitter of a path
// into folder, base name and extension that the settings file name and the
// application name both come from.
#pragma once

#include <string>
#include <string_view>

namespace mxt {

// Splits a full path at its last backslash and at its extension's dot:
//   "C:\Tools\MXT52.EXE"      -> "C:\Tools\", "MXT52", ".EXE"
//   "C:\v1.2\MXT52.EXE"       -> "C:\v1.2\",  "MXT52", ".EXE"
//   "C:\v1.2\MXT52"           -> "C:\v1.2\",  "MXT52", ""
//   "MXT52.EXE"               -> "",          "MXT52", ".EXE"
// The folder keeps its closing backslash. The last dot of the whole text
// starts the extension only when no backslash follows it, so a dot in a
// folder name never splits the file name. A file name whose only dot is its
// first character is all extension: "C:\Tools\.hidden" -> "", ".hidden", so
// the settings file of such an executable is ".ini". Each output may be null.
void SplitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext);

// The application name (mutex, captions, tray tip): SplitPath's base name,
// with "/" taken as a separator too. It is never empty for a non-empty file
// name: where the base name is empty (a file name such as ".hidden") the
// whole file name is the application name, as a named mutex and a caption
// need some text.
std::string AppNameFromPath(std::string_view path);

// SplitPath of this program's own executable (ModuleFilePath).
void SplitModulePath(std::string* dir, std::string* name, std::string* ext);

// The full path of this program's executable, UTF-8, with backslashes as
// separators (on POSIX each "/" becomes a backslash, which PlatformPath turns
// back), whatever its length. Empty when it cannot be found out.
std::string ModuleFilePath();

}  // namespace mxt
