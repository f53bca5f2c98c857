/*
 * Joins the file name to the system folder's path and hands the loaded module to its owner.
 */
#include "common/system_library_win32.h"

#include <string>

namespace mxt {
namespace {

HMODULE LoadFromSystemFolder(const wchar_t* fileName) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more means the folder did not fit the buffer.
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    return LoadLibraryW((std::wstring(folder, length) + L"\\" + fileName).c_str());
}

}  // namespace

SystemLibrary::SystemLibrary(const wchar_t* fileName) : m_module(LoadFromSystemFolder(fileName)) {}

}  // namespace mxt
