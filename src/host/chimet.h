// Chimet.dll, the alarm-sound library. Its four calls are exported by
// ordinal only (no names); the program binds them through the import
// library, which maps the names below to the ordinals. __stdcall on x86.
//
//   ordinal 6  chm_Prepare(param, path, textObject)
//       Loads the wave file `path` (UTF-8) into memory and checks that it is
//       uncompressed PCM that Windows can play. 0 on success, with *param set
//       to the preparation key (1, 2, ... one per successful preparation);
//       otherwise a kChimet* error code and *param untouched. `textObject`
//       belongs to the caller and is neither read nor written.
//   ordinal 1  chm_Open(path, key, handle)
//       `key` is the preparation key plus 1000 and `path` the prepared path.
//       0 with *handle set to the sound's handle (never -1); otherwise an
//       error code and *handle = -1.
//   ordinal 3  chm_Play(handle, mode)
//       mode 1 plays the sound once. Returns at once: the sound plays in the
//       background. A play that arrives while the sound is still playing is
//       dropped (kChimetBusy), so alarms from several outlets in quick
//       succession give one unbroken sound instead of a stutter. A handle
//       that is not open (also after close) does nothing: kChimetNotOpen.
//   ordinal 2  chm_Close(which)
//       0 stops the sound and releases it; the handle is then no longer
//       valid. Harmless when nothing is open.
#pragma once

#include "host/chimet_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CHM_CALL __stdcall

int CHM_CALL chm_Prepare(int* param, const char* path, void* textObject);
int CHM_CALL chm_Open(const char* path, int key, int* handle);
int CHM_CALL chm_Play(int handle, int mode);
int CHM_CALL chm_Close(int which);

#ifdef __cplusplus
}
#endif
