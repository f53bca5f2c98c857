/*
 * Holds one prepared sound in memory and guards its use with a key, a handle and a lock. The calls
 * build on each other: Prepare loads the image and issues a key, Open trades key and path for a
 * handle, and Play accepts that handle until the next Prepare or Close.
 */
#include "host/alarm_sound_library.h"

#include <utility>

#include "host/chimet_codes.h"
#include "host/wave_image.h"

namespace mxt {

AlarmSoundLibrary::AlarmSoundLibrary(std::unique_ptr<ISoundOutput> output, FileLoader loader,
                                     TickSource ticks)
    : m_output(std::move(output)), m_loader(std::move(loader)), m_ticks(std::move(ticks)) {}

AlarmSoundLibrary::~AlarmSoundLibrary() {
    std::lock_guard<std::mutex> hold(m_lock);
    StopLocked();
}

// The caller must already hold m_lock, which is not recursive. After this returns, m_image may be
// replaced or freed.
void AlarmSoundLibrary::StopLocked() {
    if (m_outputUsed) {
        m_output->Stop();
        m_outputUsed = false;
    }
    m_playing = false;
}

int AlarmSoundLibrary::Prepare(int* param, const char* path) {
    if (param == nullptr || path == nullptr || path[0] == '\0') {
        return kChimetBadArgument;
    }
    // Loading and parsing use locals and run before the lock is taken, so slow file reading does
    // not hold up Play, and a bad file leaves the previous sound usable.
    std::vector<uint8_t> bytes;
    if (!m_loader(path, kMaxWaveBytes, bytes)) {
        return kChimetNoFile;
    }
    WaveInfo info;
    if (!ParseWaveImage(bytes.data(), bytes.size(), info)) {
        return kChimetBadWave;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // A new preparation replaces the old sound; its handle stops working.
    StopLocked();
    m_openHandle = -1;
    m_image = std::move(bytes);
    m_durationMs = info.durationMs;
    m_preparedPath = path;
    m_preparedKey = ++m_lastKey;
    *param = m_preparedKey;
    return kChimetOk;
}

int AlarmSoundLibrary::Open(const char* path, int key, int* handle) {
    if (handle == nullptr) {
        return kChimetBadArgument;
    }
    *handle = -1;
    if (path == nullptr) {
        return kChimetBadArgument;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // After a first Prepare the key is 1, so only 1001 with the identical path text opens the
    // sound.
    if (m_preparedKey == 0 || key != m_preparedKey + kKeyOffset || m_preparedPath != path) {
        return kChimetNotOpen;
    }
    m_openHandle = m_preparedKey;
    *handle = m_openHandle;
    return kChimetOk;
}

int AlarmSoundLibrary::Play(int handle, int mode) {
    if (mode != kChimetPlayOnce) {
        return kChimetBadArgument;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_openHandle == -1 || handle != m_openHandle) {
        return kChimetNotOpen;
    }
    const uint32_t now = m_ticks();
    // Unsigned subtraction survives tick wraparound: from 0xFFFFFF00 to 0x00000100 gives 512 ms
    // elapsed.
    if (m_playing && now - m_startTick < m_durationMs) {
        return kChimetBusy;
    }
    // Even a refused start may have touched the image: stop before freeing it.
    m_outputUsed = true;
    if (!m_output->Start(m_image)) {
        // Nothing plays, so the next alarm may try again at once.
        m_playing = false;
        return kChimetOutputFailed;
    }
    m_playing = true;
    m_startTick = now;
    return kChimetOk;
}

int AlarmSoundLibrary::Close(int which) {
    if (which != kChimetCloseAll) {
        return kChimetBadArgument;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    StopLocked();
    m_openHandle = -1;
    // m_lastKey is kept, so the next Prepare issues a new key and the closed handle does not match
    // it.
    m_preparedKey = 0;
    m_preparedPath.clear();
    m_image.clear();
    m_image.shrink_to_fit();
    m_durationMs = 0;
    return kChimetOk;
}

}  // namespace mxt
