// A queued control request is run or refused in one step: a client whose
// wait ends while the window runs its request gets that request's answer,
// and a request given up on is never run.
#include "control/request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace mxt::control {
namespace {

using namespace std::chrono_literals;

Request Switch() {
    Request request;
    Error error;
    EXPECT_TRUE(ParseRequest(R"({"v":1,"op":"switch","action":"on","outlets":[1],"id":7})", request,
                             error));
    return request;
}

Handled Ran() {
    Handled handled;
    handled.reply = "ran";
    return handled;
}

TEST(RequestQueue, AClientWhoseWaitEndsWhileItsRequestRunsGetsItsAnswer) {
    RequestQueue queue;
    const auto job = queue.Push(Switch());
    ASSERT_TRUE(job);
    std::atomic<bool> running{false};
    // The window takes the request just before the client's wait ends and
    // takes longer than that wait to run it.
    auto window = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(30ms);
        queue.Serve([&](const Request&) {
            running = true;
            std::this_thread::sleep_for(300ms);
            return Ran();
        });
    });
    const Handled handled = queue.Await(job, 100);
    window.get();
    EXPECT_TRUE(running);
    EXPECT_EQ(handled.reply, "ran") << "told the truth about a request that ran";
}

TEST(RequestQueue, ARequestGivenUpOnIsNeverRun) {
    RequestQueue queue;
    const auto waited = queue.Push(Switch());
    const auto posted = queue.Push(Switch());
    ASSERT_TRUE(waited && posted);
    const Handled handled = queue.Await(waited, 20);
    EXPECT_NE(handled.reply.find(error::kNoAnswer), std::string::npos) << handled.reply;
    queue.Abandon(posted);
    int runs = 0;
    queue.Serve([&](const Request&) {
        ++runs;
        return Ran();
    });
    EXPECT_EQ(runs, 0);
}

TEST(RequestQueue, StoppingRefusesNewRequestsAndTellsWaitersTheProgramExits) {
    RequestQueue queue;
    const auto job = queue.Push(Switch());
    auto stopper = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(30ms);
        queue.Stop();
    });
    const Handled handled = queue.Await(job, 5000);
    stopper.get();
    EXPECT_NE(handled.reply.find(error::kExiting), std::string::npos) << handled.reply;
    EXPECT_FALSE(queue.Push(Switch()));
}

}  // namespace
}  // namespace mxt::control
