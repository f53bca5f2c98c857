// The state file written beside the loop: a save never waits for the disk,
// the newest state wins, saves reach the file in their order, and Wait
// tells when (and whether) one is on disk.
#include "state_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace mxt::mqtt {
namespace {

BridgeState Numbered(int32_t n) {
    BridgeState state;
    state.outlets[0] = n;
    return state;
}

// A disk the test holds up: each write waits until the test lets it go.
class HeldDisk {
public:
    bool Write(const BridgeState& state) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_started.push_back(state.outlets[0]);
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_released; });
        m_written.push_back(state.outlets[0]);
        return m_ok;
    }
    void Written(uint64_t save, bool ok) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_told.emplace_back(save, ok);
    }
    bool AwaitStarted(size_t count) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(10),
                                  [&] { return m_started.size() >= count; });
    }
    void Release(bool ok = true) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_released = true;
            m_ok = ok;
        }
        m_changed.notify_all();
    }
    std::vector<int32_t> WrittenStates() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_written;
    }
    std::vector<std::pair<uint64_t, bool>> Told() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_told;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_ok = true;
    std::vector<int32_t> m_started;
    std::vector<int32_t> m_written;
    std::vector<std::pair<uint64_t, bool>> m_told;
};

StateWriter WriterOn(HeldDisk& disk) {
    return StateWriter([&disk](const BridgeState& s) { return disk.Write(s); },
                       [&disk](uint64_t save, bool ok) { disk.Written(save, ok); });
}

TEST(StateWriterTest, SavesReturnAtOnceWhileTheDiskIsSlowAndTheNewestStateWins) {
    HeldDisk disk;
    StateWriter writer = WriterOn(disk);
    EXPECT_EQ(writer.Save(Numbered(1)), 1u);
    ASSERT_TRUE(disk.AwaitStarted(1));
    // The disk holds the first write: the loop's next saves do not wait for it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(writer.Save(Numbered(2)), 2u);
    EXPECT_EQ(writer.Save(Numbered(3)), 3u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    disk.Release();
    EXPECT_TRUE(writer.Wait(2)) << "the save that replaced it is on disk";
    // The second never went out: the third replaced it while it waited, and
    // nothing older is written after anything newer.
    EXPECT_EQ(disk.WrittenStates(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(disk.Told(), (std::vector<std::pair<uint64_t, bool>>{{1, true}, {3, true}}));
}

TEST(StateWriterTest, AWriteThatFailsIsToldToWaitAndToTheCallback) {
    HeldDisk disk;
    StateWriter writer = WriterOn(disk);
    disk.Release(false);
    EXPECT_FALSE(writer.Wait(writer.Save(Numbered(7))));
    EXPECT_EQ(disk.Told(), (std::vector<std::pair<uint64_t, bool>>{{1, false}}));
}

TEST(StateWriterTest, TheEndWritesWhatStillWaits) {
    HeldDisk disk;
    {
        StateWriter writer = WriterOn(disk);
        writer.Save(Numbered(1));
        ASSERT_TRUE(disk.AwaitStarted(1));
        writer.Save(Numbered(2));
        disk.Release();
    }
    EXPECT_EQ(disk.WrittenStates(), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace mxt::mqtt
