/*
 * Walks the chunks of a RIFF image in memory and reports the sample format, where the samples lie
 * and how long they play. ParseWaveImage clears the result, lets Parse do the walk and clears it
 * again on failure, so a caller sees a complete result or zeros. Parse needs the format chunk
 * before the data chunk, since the data checks and the duration are computed from it, and it stops
 * at the first data chunk.
 */
#include "host/wave_image.h"

#include <cstring>

namespace mxt {
namespace {

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift: a top byte of 0x80 or more, shifted by 24 as an int,
// would not fit.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsTag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

constexpr uint16_t kFormatPcm = 1;

// Fills `info` only after every check has passed. For 2 channels of 16 bits at 44100 Hz,
// blockAlign must be 4 and byteRate 176400.
bool ReadFormat(const uint8_t* body, uint32_t size, WaveInfo& info) {
    if (size < 16 || Le16(body) != kFormatPcm) {
        return false;
    }
    const uint16_t channels = Le16(body + 2);
    const uint32_t rate = Le32(body + 4);
    const uint32_t byteRate = Le32(body + 8);
    const uint16_t blockAlign = Le16(body + 12);
    const uint16_t bits = Le16(body + 14);
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16)) {
        return false;
    }
    // The upper limit keeps rate * blockAlign well inside 32 bits (at most 192000 * 4 = 768000);
    // the lower one keeps the duration's divisor above zero.
    if (rate < 1000 || rate > 192000) {
        return false;
    }
    if (blockAlign != channels * bits / 8 || byteRate != rate * blockAlign) {
        return false;
    }
    info.channels = channels;
    info.sampleRate = rate;
    info.bitsPerSample = bits;
    return true;
}

bool Parse(const uint8_t* image, size_t size, WaveInfo& info) {
    if (image == nullptr || size < 12 || !IsTag(image, "RIFF") || !IsTag(image + 8, "WAVE")) {
        return false;
    }
    // Chunks are walked only inside both the image and the size RIFF declares.
    const uint64_t declared = static_cast<uint64_t>(Le32(image + 4)) + 8;
    // Offsets are 64-bit, so adding a chunk size near 4 GB cannot wrap around and pass the
    // comparisons with `end`.
    const uint64_t end = declared < size ? declared : size;
    bool haveFormat = false;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        const uint8_t* chunk = image + pos;
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint64_t body = pos + 8;
        if (IsTag(chunk, "fmt ")) {
            if (haveFormat || body + chunkSize > end ||
                !ReadFormat(image + body, chunkSize, info)) {
                return false;
            }
            haveFormat = true;
        } else if (IsTag(chunk, "data")) {
            // The system reads the format before the samples.
            const uint32_t blockAlign = info.channels * info.bitsPerSample / 8u;
            if (!haveFormat || chunkSize < blockAlign || body + chunkSize > end) {
                return false;
            }
            info.dataOffset = static_cast<size_t>(body);
            info.dataBytes = chunkSize;
            const uint64_t byteRate = static_cast<uint64_t>(info.sampleRate) * blockAlign;
            // 176400 bytes at 176400 bytes per second give 1000 ms. The byte rate is at least
            // 1000, so the result never exceeds chunkSize and fits in 32 bits.
            info.durationMs = static_cast<uint32_t>(uint64_t{chunkSize} * 1000u / byteRate);
            return true;
        }
        // Chunk bodies are padded to an even length.
        pos = body + chunkSize + (chunkSize & 1u);
    }
    return false;
}

}  // namespace

bool ParseWaveImage(const uint8_t* image, size_t size, WaveInfo& info) {
    info = WaveInfo{};
    if (!Parse(image, size, info)) {
        info = WaveInfo{};
        return false;
    }
    return true;
}

}  // namespace mxt
