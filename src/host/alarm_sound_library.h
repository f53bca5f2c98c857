// The alarm-sound library's state and rules, apart from the system calls, so
// that they build and are tested on every platform. Chimet.dll wraps one
// instance with the Windows wave output and file reading.
//
// Results are the kChimet* codes of host/chimet_codes.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mxt {

// Where the sound goes: PlaySound on Windows, a recorder in tests.
class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;
    // Starts playing a RIFF WAVE image in the background and returns at once;
    // false when the system refused. The image stays alive and unchanged
    // until Stop() has returned.
    virtual bool Start(const std::vector<uint8_t>& image) = 0;
    // Stops the sound; when it returns the image is no longer read.
    virtual void Stop() = 0;
};

// Reads a whole file; false when it is missing, unreadable or larger than
// `maxBytes`.
using FileLoader =
    std::function<bool(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes)>;

// Millisecond ticks (mxt::TickCount in the library).
using TickSource = std::function<uint32_t()>;

class AlarmSoundLibrary {
public:
    static constexpr size_t kMaxWaveBytes = 8u * 1024u * 1024u;
    static constexpr int kKeyOffset = 1000;  // the caller adds it before opening

    AlarmSoundLibrary(std::unique_ptr<ISoundOutput> output, FileLoader loader, TickSource ticks);
    ~AlarmSoundLibrary();
    AlarmSoundLibrary(const AlarmSoundLibrary&) = delete;
    AlarmSoundLibrary& operator=(const AlarmSoundLibrary&) = delete;

    int Prepare(int* param, const char* path);
    int Open(const char* path, int key, int* handle);
    int Play(int handle, int mode);
    int Close(int which);

private:
    void StopLocked();

    std::mutex m_lock;  // play runs on the worker, the rest on the UI thread
    std::unique_ptr<ISoundOutput> m_output;
    FileLoader m_loader;
    TickSource m_ticks;

    int m_lastKey = 0;      // keys handed out so far
    int m_preparedKey = 0;  // 0: nothing prepared
    std::string m_preparedPath;
    std::vector<uint8_t> m_image;
    uint32_t m_durationMs = 0;
    int m_openHandle = -1;      // -1: not open
    bool m_outputUsed = false;  // Start was called since the last Stop
    bool m_playing = false;     // the last Start succeeded at m_startTick
    uint32_t m_startTick = 0;
};

}  // namespace mxt
