/*
 * Feeds images made in memory by WaveBuilder to ParseWaveImage and checks both its verdict and the
 * WaveInfo it fills in. One table holds images that must be accepted along with their
 * measurements, another holds images that must be refused. Most refused images differ from a
 * playable one in a single respect, so a failing case name points at the rule that was lost. A
 * last test patches a chunk size by hand, because the builder writes true chunk sizes only.
 */
#include "host/wave_image.h"

#include <gtest/gtest.h>

#include "wave_builder.h"

namespace mxt {
namespace {

using test::WaveBuilder;

TEST(WaveImage, AcceptsPlayablePcmAndMeasuresIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint16_t channels;
        uint16_t bits;
        uint32_t durationMs;
    };
    // Durations follow from data bytes over byte rate: 22050 bytes at 22050 * 2 bytes per second
    // are 500 ms.
    const Case cases[] = {
        {"16-bit mono, 0.5 s", WaveBuilder().Format(1, 1, 22050, 16).Data(22050).Build(), 1, 16,
         500},
        {"8-bit stereo, 0.25 s", WaveBuilder().Format(1, 2, 8000, 8).Data(4000).Build(), 2, 8, 250},
        {"odd-sized chunk before the format",
         WaveBuilder().Chunk("LIST", {1, 2, 3}).Format(1, 1, 8000, 8).Data(800).Build(), 1, 8, 100},
        {"chunk between format and data",
         WaveBuilder().Format(1, 1, 8000, 16).Chunk("fact", {0, 0, 0, 0}).Data(1600).Build(), 1, 16,
         100},
        {"18-byte format chunk (cbSize 0)",
         WaveBuilder()
             .Chunk("fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0})
             .Data(8000)
             .Build(),
         1, 8, 1000},
    };
    for (const Case& c : cases) {
        WaveInfo info;
        ASSERT_TRUE(ParseWaveImage(c.image.data(), c.image.size(), info)) << c.name;
        EXPECT_EQ(info.channels, c.channels) << c.name;
        EXPECT_EQ(info.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(info.durationMs, c.durationMs) << c.name;
        // Holds because the data chunk comes last in these images and has an even size, so no pad
        // byte follows it.
        EXPECT_EQ(info.dataOffset + info.dataBytes, c.image.size()) << c.name;
    }
}

TEST(WaveImage, RejectsWhatCannotBePlayedAsIs) {
    std::vector<uint8_t> good = WaveBuilder().Format(1, 1, 8000, 8).Data(800).Build();
    std::vector<uint8_t> notRiff = good;
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = good;
    notWave[8] = 'A';
    // The sizes in the headers still describe the full 844 bytes, so only the comparison with the
    // real length can notice the lost byte.
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    // Where the derived byte rate or block align would itself be odd, the case passes explicit
    // ones. For 12-bit samples 16000 and 2 describe a 2-byte container, so the refusal rests on
    // the bit depth.
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"data chunk cut short", truncated},
        {"declared RIFF size ends before the data",
         WaveBuilder().Format(1, 1, 8000, 8).Data(800).Build(-10)},
        {"no format chunk", WaveBuilder().Data(800).Build()},
        {"data before format", WaveBuilder().Data(800).Format(1, 1, 8000, 8).Build()},
        {"no data chunk", WaveBuilder().Format(1, 1, 8000, 8).Build()},
        {"empty data chunk", WaveBuilder().Format(1, 1, 8000, 8).Data(0).Build()},
        {"compressed (ADPCM)", WaveBuilder().Format(2, 1, 8000, 4, 4000, 1).Data(800).Build()},
        {"float samples", WaveBuilder().Format(3, 1, 8000, 32).Data(800).Build()},
        {"three channels", WaveBuilder().Format(1, 3, 8000, 8).Data(900).Build()},
        {"zero channels", WaveBuilder().Format(1, 0, 8000, 8, 8000, 1).Data(800).Build()},
        {"12-bit samples", WaveBuilder().Format(1, 1, 8000, 12, 16000, 2).Data(800).Build()},
        {"zero sample rate", WaveBuilder().Format(1, 1, 0, 8, 1, 1).Data(800).Build()},
        {"byte rate inconsistent", WaveBuilder().Format(1, 1, 8000, 16, 8000, 2).Data(800).Build()},
        {"block align inconsistent",
         WaveBuilder().Format(1, 2, 8000, 16, 32000, 2).Data(800).Build()},
        {"format chunk too short", WaveBuilder().Chunk("fmt ", {1, 0, 1, 0}).Data(800).Build()},
        {"two format chunks",
         WaveBuilder().Format(1, 1, 8000, 8).Format(1, 1, 8000, 8).Data(800).Build()},
        {"chunk size runs past the image",
         WaveBuilder().Format(1, 1, 8000, 8).Chunk("LIST", {0}).Build()},
    };
    for (const Case& c : cases) {
        WaveInfo info;
        // A value no case produces: a parse that fails without resetting its result would leave
        // 123 behind.
        info.durationMs = 123;
        EXPECT_FALSE(ParseWaveImage(c.image.data(), c.image.size(), info)) << c.name;
        EXPECT_EQ(info.durationMs, 0u) << c.name << ": result left from a failed parse";
    }
    WaveInfo info;
    EXPECT_FALSE(ParseWaveImage(nullptr, 100, info));
}

TEST(WaveImage, HugeChunkSizeEndsTheWalk) {
    // A chunk claiming nearly 4 GiB runs past the image. Walked in 32-bit
    // arithmetic its end would wrap around onto the data chunk behind it.
    std::vector<uint8_t> image =
        WaveBuilder().Format(1, 1, 8000, 8).Chunk("JUNK", {}).Data(8).Build(0x10000000);
    // RIFF header 12, format chunk header 8, its body 16 and the "JUNK" tag 4 put the size field
    // at offset 40.
    const size_t junkSizeField = 12 + 8 + 16 + 4;
    for (size_t i = 0; i < 4; ++i) {
        // The size becomes 0xFFFFFFFF. The body starts at 44, so a 32-bit sum gives 43, and the
        // pad byte for an odd size makes it 44, exactly where the data chunk starts.
        image[junkSizeField + i] = 0xFF;
    }
    WaveInfo info;
    EXPECT_FALSE(ParseWaveImage(image.data(), image.size(), info));
}

}  // namespace
}  // namespace mxt
