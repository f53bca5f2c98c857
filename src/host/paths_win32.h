// Windows path handling for the environment library: long paths and
// creating a folder with every missing level.
#pragma once

#include <cstdint>
#include <string>

namespace mxt {

// `path` with forward slashes turned into backslashes and, when it is too
// long for the plain API (248 characters and more), made absolute and given
// the \\?\ (or \\?\UNC\) prefix that lifts the MAX_PATH limit.
std::wstring ForSystemCall(std::wstring path);

// Creates `path` and every missing level above it. 0 when the folder exists
// on return, else a Windows error code (never 0). A closing backslash is
// allowed; relative paths are taken from the current folder.
uint32_t MakeFolderTree(const std::wstring& path);

}  // namespace mxt
