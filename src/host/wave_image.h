// Checks a RIFF WAVE file image before it is handed to the system to play.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxt {

struct WaveInfo {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    size_t dataOffset = 0;  // first sample byte within the image
    uint32_t dataBytes = 0;
    uint32_t durationMs = 0;
};

// True when `image` is a RIFF WAVE image that every Windows can play from
// memory as it is: a "fmt " chunk of uncompressed PCM (1 or 2 channels, 8 or
// 16 bits, consistent block size and byte rate) followed by a non-empty
// "data" chunk that lies wholly inside the image. Other chunks are skipped.
bool ParseWaveImage(const uint8_t* image, size_t size, WaveInfo& info);

}  // namespace mxt
