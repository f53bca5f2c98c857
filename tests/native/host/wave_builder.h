// Builds RIFF WAVE images byte by byte for the sound library's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mxt {
namespace test {

// Chunks collect in bytes_ in the order of the calls, and Build copies them behind a fresh RIFF
// header, so one builder can be built more than once. Nothing checks the order, the number or the
// values of the chunks, which is what lets a test describe a malformed image.
class WaveBuilder {
public:
    WaveBuilder& Chunk(const std::string& tag, const std::vector<uint8_t>& body) {
        Append(tag);
        Append32(static_cast<uint32_t>(body.size()));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        // The size field holds the unpadded length: a 3-byte body is declared as 3 but takes 8 + 4
        // bytes. A reader has to skip the pad byte by itself.
        if (body.size() % 2 != 0) {
            bytes_.push_back(0);  // chunk bodies are padded to an even length
        }
        return *this;
    }

    // A "fmt " chunk; byteRate and blockAlign 0 mean "the consistent value".
    WaveBuilder& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                        uint32_t byteRate = 0, uint16_t blockAlign = 0) {
        if (blockAlign == 0) {
            // The division drops fractions: 1 channel of 12 bits gives 1, and 0 channels give 0.
            // Tests with such formats pass their own values.
            blockAlign = static_cast<uint16_t>(channels * bits / 8);
        }
        if (byteRate == 0) {
            byteRate = rate * blockAlign;
        }
        std::vector<uint8_t> body;
        Put16(body, tag);
        Put16(body, channels);
        Put32(body, rate);
        Put32(body, byteRate);
        Put16(body, blockAlign);
        Put16(body, bits);
        return Chunk("fmt ", body);
    }

    WaveBuilder& Data(size_t count, uint8_t fill = 0x10) {
        return Chunk("data", std::vector<uint8_t>(count, fill));
    }

    // The finished image; `riffSizeDelta` falsifies the declared RIFF size.
    std::vector<uint8_t> Build(int64_t riffSizeDelta = 0) const {
        std::vector<uint8_t> out;
        for (char c : std::string("RIFF")) {
            out.push_back(static_cast<uint8_t>(c));
        }
        // The RIFF size counts "WAVE" and the chunks but not the first 8 bytes. A format chunk
        // (24) and 800 data bytes (808) declare 836 in an image of 844. The sum is signed 64-bit
        // so that a negative delta works.
        Put32(out, static_cast<uint32_t>(static_cast<int64_t>(bytes_.size()) + 4 + riffSizeDelta));
        for (char c : std::string("WAVE")) {
            out.push_back(static_cast<uint8_t>(c));
        }
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    static void Put16(std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    static void Put32(std::vector<uint8_t>& v, uint32_t x) {
        // RIFF numbers are little-endian, so the lowest byte goes first.
        for (int i = 0; i < 4; ++i) {
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        }
    }
    void Append(const std::string& tag) {
        for (char c : tag) {
            bytes_.push_back(static_cast<uint8_t>(c));
        }
    }
    void Append32(uint32_t x) { Put32(bytes_, x); }

    std::vector<uint8_t> bytes_;
};

}  // namespace test
}  // namespace mxt
