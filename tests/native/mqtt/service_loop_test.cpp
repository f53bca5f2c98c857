// The service loop: tasks from any thread in their order, waits that run the
// loop, and SIGTERM taken as a call.
#include "service_loop.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mxt::mqtt {
namespace {

// Four threads post 500 numbered tasks each. The numbers of one thread must come out rising, while
// tasks of different threads may mix in any way.
TEST(ServiceLoopTest, TasksOfEachThreadRunInTheirOrderOnTheLoopsThread) {
    ServiceLoop loop;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> done{0};
    const std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                loop.Post([&, t, i] {
                    // Sticky: once one task has run on another thread, later tasks on the right
                    // one cannot clear the flag.
                    elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
                    seen[static_cast<size_t>(t)].push_back(i);
                    // Counted after the push, so at 4 * 500 = 2000 the lists hold every number.
                    ++done;
                });
            }
        });
    }
    // Runs while the posters may still be posting, so tasks are taken in as they arrive. The joins
    // come after it.
    EXPECT_TRUE(loop.RunUntil([&] { return done == kThreads * kEach; }, 10000, 50));
    for (std::thread& p : posters) {
        p.join();
    }
    EXPECT_FALSE(elsewhere);
    for (const std::vector<int>& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(s[static_cast<size_t>(i)], i);
        }
    }
}

// A task that waits runs the loop: what was queued behind it still runs, in
// order, while it waits.
TEST(ServiceLoopTest, AWaitInsideATaskRunsTheTasksBehindItInOrder) {
    ServiceLoop loop;
    std::vector<std::string> order;
    loop.Post([&] {
        order.push_back("waiting");
        // One entry is in the list here, so a size of 3 needs both later tasks to run inside this
        // wait.
        const bool got = loop.RunUntil([&] { return order.size() == 3; }, 5000, 1);
        EXPECT_TRUE(got);
        order.push_back("waited");
    });
    loop.Post([&] { order.push_back("second"); });
    loop.Post([&] { order.push_back("third"); });
    // The fourth entry is "waited", pushed only when the inner wait has returned to its task.
    EXPECT_TRUE(loop.RunUntil([&] { return order.size() == 4; }, 5000, 50));
    EXPECT_EQ(order, (std::vector<std::string>{"waiting", "second", "third", "waited"}));
}

TEST(ServiceLoopTest, AWaitEndsAtItsTimeoutAndTheRoundRunsMeanwhile) {
    ServiceLoop loop;
    int rounds = 0;
    loop.SetRound([&] {
        ++rounds;
        return ServiceLoop::kNoDeadline;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 200, 10));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_GE(rounds, 5) << "a wait's own wake runs the round, even with nothing posted";
}

// The loop has no period: asleep with nothing due, it runs a task the moment
// another thread (the MQTT client's) posts it, and otherwise does not wake.
TEST(ServiceLoopTest, ATaskFromAnotherThreadEndsASleepThatHasNoPeriod) {
    ServiceLoop loop;
    int rounds = 0;
    loop.SetRound([&] {
        ++rounds;
        return ServiceLoop::kNoDeadline;
    });
    using Clock = std::chrono::steady_clock;
    std::atomic<int64_t> postedAt{0};
    int64_t ranAt = 0;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
    };
    const Clock::time_point start = Clock::now();
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        postedAt = since(start);
        loop.Post([&] { ranAt = since(start); });
    });
    // Ten seconds: only the post can end the wait in time.
    const bool ran = loop.RunUntil([&] { return ranAt != 0; }, 10000);
    poster.join();
    ASSERT_TRUE(ran) << "the post did not wake the loop";
    EXPECT_LT(ranAt - postedAt.load(), 250000) << "microseconds from the post to the task";
    // One round at the start, one after the task: none while it slept.
    EXPECT_LE(rounds, 3);
}

// What the round asks for is the loop's only timer: each round runs about
// when the one before it said, however long the loop's own limit.
TEST(ServiceLoopTest, TheRoundRunsAgainWhenItAskedAndNotBefore) {
    ServiceLoop loop;
    std::vector<std::chrono::steady_clock::time_point> rounds;
    loop.SetRound([&] {
        rounds.push_back(std::chrono::steady_clock::now());
        return 100;
    });
    // Ten seconds: only the round's own deadlines get it to five rounds in time.
    ASSERT_TRUE(loop.RunUntil([&] { return rounds.size() >= 5; }, 10000));
    for (size_t i = 1; i < rounds.size(); ++i) {
        EXPECT_GE(rounds[i] - rounds[i - 1], std::chrono::milliseconds(90)) << i;
    }
    EXPECT_LT(rounds.back() - rounds.front(), std::chrono::milliseconds(2000));
}

TEST(ServiceLoopTest, SigtermArrivesAsACallOnTheLoop) {
    ServiceLoop loop;
    std::vector<int> signals;
    loop.SetSignalHandler([&](int s) { signals.push_back(s); });
    // Directed at this thread, where the loop has blocked it.
    ASSERT_EQ(pthread_kill(pthread_self(), SIGTERM), 0);
    // The handler may push into a vector because it runs as an ordinary call from the loop, not in
    // signal context.
    EXPECT_TRUE(loop.RunUntil([&] { return !signals.empty(); }, 5000, 50));
    EXPECT_EQ(signals, std::vector<int>{SIGTERM});
}

}  // namespace
}  // namespace mxt::mqtt
