/*
 * Checks the prepare, open, play and close sequence of the alarm sound library against a fake
 * sound output, an in-memory file table and a clock set by hand. Prepare reads the wave and yields
 * a key, Open trades that key plus 1000 for a handle, and Play needs that handle until Close or a
 * new Prepare retires it. The tests judge the library by its return codes and by the starts and
 * stops that reach the output. No sound is played and no time is waited for.
 */
#include "host/alarm_sound_library.h"

#include <gtest/gtest.h>

#include <map>

#include "host/chimet_codes.h"
#include "wave_builder.h"

namespace mxt {
namespace {

using test::WaveBuilder;

// Records what the library asks of the sound output.
struct OutputLog {
    int starts = 0;
    int stops = 0;
    // Makes Start report failure; the call is still counted in starts.
    bool refuse = false;
    const uint8_t* lastImage = nullptr;
};

class RecordingOutput : public ISoundOutput {
public:
    // The log is held by reference because the output itself is moved into the library, and the
    // tests need the counts from outside.
    explicit RecordingOutput(OutputLog& log) : log_(log) {}
    bool Start(const std::vector<uint8_t>& image) override {
        ++log_.starts;
        log_.lastImage = image.data();
        return !log_.refuse;
    }
    void Stop() override { ++log_.stops; }

private:
    OutputLog& log_;
};

constexpr char kPath[] = "C:\\MXT52\\Keikoku.wav";

// library_ is declared last, so the log, files and clock its callbacks use are constructed before
// it and destroyed after it. Moving it up would break that.
class AlarmSoundLibraryTest : public ::testing::Test {
protected:
    AlarmSoundLibraryTest()
        : library_(
              std::make_unique<RecordingOutput>(log_),
              [this](const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
                  // A missing file and one above maxBytes both give false, so the library cannot
                  // tell them apart and answers kChimetNoFile for either.
                  const auto it = files_.find(path);
                  if (it == files_.end() || it->second.size() > maxBytes) {
                      return false;
                  }
                  out = it->second;
                  return true;
              },
              [this] { return now_; }) {
        // 0.5 s of sound.
        files_[kPath] = WaveBuilder().Format(1, 1, 8000, 8).Data(4000).Build();
    }

    // The program's start-up sequence: prepare, add 1000, open.
    int PrepareAndOpen() {
        int param = 0;
        EXPECT_EQ(library_.Prepare(&param, kPath), kChimetOk);
        int handle = -1;
        // The key has to be the value Prepare wrote plus 1000; the bare value is refused.
        EXPECT_EQ(library_.Open(kPath, param + 1000, &handle), kChimetOk);
        EXPECT_NE(handle, -1);
        return handle;
    }

    OutputLog log_;
    std::map<std::string, std::vector<uint8_t>> files_;
    // The start is 256 ms before the wrap: adding 499 gives 243, so the elapsed time comes out
    // right only with unsigned 32-bit subtraction, not by comparing end times.
    uint32_t now_ = 0xFFFFFF00u;  // close to the wrap of the tick counter
    AlarmSoundLibrary library_;
};

TEST_F(AlarmSoundLibraryTest, PrepareOpenPlayClose) {
    const int handle = PrepareAndOpen();
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);
    EXPECT_EQ(log_.starts, 1);
    EXPECT_EQ(library_.Close(kChimetCloseAll), kChimetOk);
    EXPECT_EQ(log_.stops, 1);
}

TEST_F(AlarmSoundLibraryTest, PlayWhilePlayingIsDroppedUntilTheSoundHasEnded) {
    const int handle = PrepareAndOpen();
    ASSERT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);
    now_ += 499;  // the sound lasts 500 ms; the clock wraps on the way
    // At 499 ms the call is dropped, not queued: starts stays at 1. At exactly 500 ms the sound
    // counts as ended and the next Play starts it again.
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetBusy);
    EXPECT_EQ(log_.starts, 1);
    now_ += 1;
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);
    EXPECT_EQ(log_.starts, 2);
}

TEST_F(AlarmSoundLibraryTest, RefusedStartIsRetriedAtTheNextPlay) {
    const int handle = PrepareAndOpen();
    log_.refuse = true;
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOutputFailed);
    log_.refuse = false;
    // The clock has not moved since the refused start, so kChimetBusy here would mean that a
    // failure had been recorded as a playing sound.
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);
    EXPECT_EQ(log_.starts, 2);
}

TEST_F(AlarmSoundLibraryTest, PlayAfterCloseDoesNothing) {
    const int handle = PrepareAndOpen();
    ASSERT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);
    ASSERT_EQ(library_.Close(kChimetCloseAll), kChimetOk);
    // Moves well past the 500 ms of the sound, so the refusal below comes from the closed handle
    // and not from a sound still running.
    now_ += 10000;
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetNotOpen);
    EXPECT_EQ(log_.starts, 1);
    // A second close is harmless and stops nothing more.
    EXPECT_EQ(library_.Close(kChimetCloseAll), kChimetOk);
    EXPECT_EQ(log_.stops, 1);
}

TEST_F(AlarmSoundLibraryTest, CloseStopsASoundThatWasRefusedToo) {
    // Even a refused start may have handed the image to the system, so the
    // image is released only after a stop.
    const int handle = PrepareAndOpen();
    log_.refuse = true;
    library_.Play(handle, kChimetPlayOnce);
    library_.Close(kChimetCloseAll);
    EXPECT_EQ(log_.stops, 1);
}

TEST_F(AlarmSoundLibraryTest, PrepareFailures) {
    // A wave header with no chunks after it: the file can be read, but it holds neither a format
    // nor data.
    files_["C:\\bad.wav"] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The data alone fills the limit, so the headers push the file over it and the reader refuses
    // it.
    files_["C:\\huge.wav"] =
        WaveBuilder().Format(1, 1, 8000, 8).Data(AlarmSoundLibrary::kMaxWaveBytes).Build();
    struct Case {
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"C:\\missing.wav", kChimetNoFile},
        {"C:\\huge.wav", kChimetNoFile},
        {"C:\\bad.wav", kChimetBadWave},
        {"", kChimetBadArgument},
    };
    for (const Case& c : cases) {
        // 77 is an arbitrary marker that shows whether a failed Prepare wrote to the caller's
        // variable.
        int param = 77;
        EXPECT_EQ(library_.Prepare(&param, c.path), c.expected) << c.path;
        EXPECT_EQ(param, 77) << c.path << ": param changed by a failed preparation";
    }
    EXPECT_EQ(library_.Prepare(nullptr, kPath), kChimetBadArgument);
    int param = 77;
    EXPECT_EQ(library_.Prepare(&param, nullptr), kChimetBadArgument);
    // After failed preparations nothing can be opened.
    int handle = 5;
    EXPECT_EQ(library_.Open(kPath, 1000, &handle), kChimetNotOpen);
    // Unlike Prepare, which leaves its output alone on failure, Open overwrites the handle with
    // -1, so a caller cannot go on using an old value.
    EXPECT_EQ(handle, -1);
}

TEST_F(AlarmSoundLibraryTest, OpenNeedsTheKeyPlus1000AndThePreparedPath) {
    int param = 0;
    ASSERT_EQ(library_.Prepare(&param, kPath), kChimetOk);
    ASSERT_GT(param, 0);
    struct Case {
        const char* name;
        const char* path;
        int key;
    };
    const Case cases[] = {
        {"key without the 1000", kPath, param},
        {"key off by one", kPath, param + 1001},
        {"another path", "C:\\other.wav", param + 1000},
        {"no path", nullptr, param + 1000},
    };
    // Only the failure is checked, not which code is returned. These refused attempts must also
    // leave the preparation intact, because the correct Open at the end still has to succeed.
    for (const Case& c : cases) {
        int handle = 42;
        EXPECT_NE(library_.Open(c.path, c.key, &handle), kChimetOk) << c.name;
        EXPECT_EQ(handle, -1) << c.name;
    }
    EXPECT_EQ(library_.Open(kPath, param + 1000, nullptr), kChimetBadArgument);
    int handle = -1;
    EXPECT_EQ(library_.Open(kPath, param + 1000, &handle), kChimetOk);
    EXPECT_NE(handle, -1);
}

TEST_F(AlarmSoundLibraryTest, PlayChecksHandleAndMode) {
    EXPECT_EQ(library_.Play(-1, kChimetPlayOnce), kChimetNotOpen);  // nothing open yet
    const int handle = PrepareAndOpen();
    EXPECT_EQ(library_.Play(handle + 1, kChimetPlayOnce), kChimetNotOpen);
    EXPECT_EQ(library_.Play(-1, kChimetPlayOnce), kChimetNotOpen);
    EXPECT_EQ(library_.Play(handle, 0), kChimetBadArgument);
    EXPECT_EQ(library_.Play(handle, 2), kChimetBadArgument);
    // None of the refused calls may reach the output, whether the handle or the mode was wrong.
    EXPECT_EQ(log_.starts, 0);
    EXPECT_EQ(library_.Close(7), kChimetBadArgument);
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);  // close 7 closed nothing
}

TEST_F(AlarmSoundLibraryTest, NewPreparationStopsTheOldSoundAndRetiresItsHandle) {
    const int oldHandle = PrepareAndOpen();
    ASSERT_EQ(library_.Play(oldHandle, kChimetPlayOnce), kChimetOk);
    int param = 0;
    ASSERT_EQ(library_.Prepare(&param, kPath), kChimetOk);
    // Prepare itself stops the running sound, with no Close in between, because the old image is
    // about to be replaced.
    EXPECT_EQ(log_.stops, 1);
    EXPECT_EQ(library_.Play(oldHandle, kChimetPlayOnce), kChimetNotOpen);
    int handle = -1;
    ASSERT_EQ(library_.Open(kPath, param + 1000, &handle), kChimetOk);
    // The same path gets a different handle, so a caller still holding the old one cannot play the
    // new sound by accident.
    EXPECT_NE(handle, oldHandle);
    // The clock stands still in this test, so the first sound's 500 ms are not over; only the stop
    // in Prepare can have cleared the busy state.
    EXPECT_EQ(library_.Play(handle, kChimetPlayOnce), kChimetOk);  // not busy: old one stopped
}

}  // namespace
}  // namespace mxt
