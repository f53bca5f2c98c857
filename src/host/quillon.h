// Quillon.dll, the environment library: does a file exist, which Windows
// version runs and where the user's application-data folder is, create a
// folder, and the library's own version text.
//
// Every text is a NUL-terminated UTF-8 byte string (the program is UTF-8
// inside; the library converts at the Windows W call). Every buffer size is
// in bytes and includes the closing NUL. The functions never write beyond
// the size they are given. Exported by name, undecorated, __stdcall on x86.
//
// Results:
//   qln_FileUmu          1 when `path` names an existing file; 0 when it does
//                        not exist, names a folder, or `path` is null/empty.
//   qln_OsChkAndAppPath  the Windows version code (the NT major version,
//                        with Vista and every later version reported as 6:
//                        see docs/host-libraries.md) and the roaming
//                        application-data folder in `buffer`, without a
//                        closing backslash. -1 with an empty buffer when the
//                        version or the folder cannot be had or the folder
//                        text plus its NUL does not fit in `size` bytes.
//   qln_FolderMake       0 when the folder exists on return, every missing
//                        level created; otherwise the Windows error code
//                        (never 0). The path may end in a backslash.
//   qln_VerNumGet        0 with the version text in `buffer`; -1 with an
//                        empty buffer when it does not fit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define QLN_CALL __stdcall

int QLN_CALL qln_FileUmu(const char* path);
int QLN_CALL qln_OsChkAndAppPath(char* buffer, int size);
int QLN_CALL qln_FolderMake(const char* path);
int QLN_CALL qln_VerNumGet(char* buffer, int size);

#ifdef __cplusplus
}
#endif
