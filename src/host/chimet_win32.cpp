// Chimet.dll: the alarm-sound library's exports over one AlarmSoundLibrary
// that plays through PlaySoundW from memory.
#include "host/chimet.h"

#include <windows.h>
#include <mmsystem.h>

#include <memory>

#include "common/scoped_win32.h"
#include "common/system_library_win32.h"
#include "common/tick_clock.h"
#include "common/utf.h"
#include "host/alarm_sound_library.h"

namespace mxt {
namespace {

// winmm.dll, loaded when a sound first plays (see
// common/system_library_win32.h): an alarm is rare, and winmm brings the
// sound system's libraries along. Never unloaded, like the library below: a
// sound may still be playing when the process ends.
decltype(&PlaySoundW) PlaySoundCall() {
    static const SystemLibrary* winmm = new SystemLibrary(L"winmm.dll");
    static const auto call = winmm->Proc<decltype(&PlaySoundW)>("PlaySoundW");
    return call;
}

class PlaySoundOutput : public ISoundOutput {
public:
    bool Start(const std::vector<uint8_t>& image) override {
        const auto play = PlaySoundCall();
        // SND_ASYNC: returns as soon as the sound is queued, so the polling
        // worker that calls play is not held up for the sound's length.
        return play != nullptr && play(reinterpret_cast<LPCWSTR>(image.data()), nullptr,
                                       SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != FALSE;
    }
    void Stop() override {
        if (const auto play = PlaySoundCall()) {
            play(nullptr, nullptr, 0);
        }
    }
};

bool LoadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<uint64_t>(size.QuadPart) > maxBytes) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(bytes.size() - done);
        if (!ReadFile(file.Get(), bytes.data() + done, want, &got, nullptr) || got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

// Created on first use and never destroyed: the process may end while a
// sound still plays, and the image must outlive the system's wave thread.
AlarmSoundLibrary& Library() {
    static AlarmSoundLibrary* library = new AlarmSoundLibrary(
        std::make_unique<PlaySoundOutput>(), LoadWholeFile, [] { return TickCount(); });
    return *library;
}

}  // namespace
}  // namespace mxt

extern "C" {

int CHM_CALL chm_Prepare(int* param, const char* path, void* /*textObject*/) {
    return mxt::Library().Prepare(param, path);
}

int CHM_CALL chm_Open(const char* path, int key, int* handle) {
    return mxt::Library().Open(path, key, handle);
}

int CHM_CALL chm_Play(int handle, int mode) {
    return mxt::Library().Play(handle, mode);
}

int CHM_CALL chm_Close(int which) {
    return mxt::Library().Close(which);
}

}  // extern "C"
