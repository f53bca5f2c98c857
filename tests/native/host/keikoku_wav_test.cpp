// The generated alarm sound: a playable, short and clearly audible file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/wave_image.h"

namespace mxt {
namespace {

TEST(KeikokuWav, IsShortLoudPcm) {
    std::ifstream file(MXT_KEIKOKU_WAV, std::ios::binary);
    ASSERT_TRUE(file) << MXT_KEIKOKU_WAV;
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    WaveInfo info;
    ASSERT_TRUE(ParseWaveImage(image.data(), image.size(), info));
    ASSERT_EQ(info.bitsPerSample, 16);
    ASSERT_EQ(info.channels, 1);
    // Shorter than the 1.2 s between two reads of the same outlet.
    EXPECT_GE(info.durationMs, 300u);
    EXPECT_LE(info.durationMs, 1000u);

    const size_t count = info.dataBytes / 2;
    std::vector<int> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image.data() + info.dataOffset + 2 * i;
        samples[i] = static_cast<int16_t>(p[0] | (p[1] << 8));
    }
    int peak = 0;
    for (int s : samples) {
        peak = std::max(peak, std::abs(s));
    }
    EXPECT_GE(peak, 16384) << "quieter than half of full scale";
    EXPECT_LT(peak, 32767) << "clipped";

    // Sound, not silence, for most of its length: 10 ms windows with an RMS
    // above a quarter of full scale.
    const size_t window = info.sampleRate / 100;
    size_t loud = 0;
    size_t windows = 0;
    for (size_t start = 0; start + window <= count; start += window, ++windows) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        if (std::sqrt(sum / window) > 8192) {
            ++loud;
        }
    }
    ASSERT_GT(windows, 0u);
    EXPECT_GE(loud * 10, windows * 6) << loud << " of " << windows << " windows loud";
}

}  // namespace
}  // namespace mxt
