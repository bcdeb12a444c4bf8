/*
 * Checks the main run loop and the background queue on top of GLib's default main context. Tasks
 * are queued first, and nothing runs until turnUntil() turns the context on the test's own thread,
 * so a test can look at the state before and after. The captured variables are locals, so a test
 * has to wait for its tasks before it returns.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

namespace pendra::platform {
namespace {

// Turns the main loop until done() holds; false when it does not within a generous while.
template <class Done>
bool turnUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Does not block when nothing is ready, so the deadline is still checked; the short sleep
        // keeps the wait from using a full core.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(DesktopRunLoop, NextTurnTasksRunInOrderAndNeverAtOnce) {
    auto& loop = mainRunLoop();
    std::vector<std::string> order;
    loop.dispatchMain([&] {
        order.push_back("a");
        // Queued while "a" runs, when "b" is already waiting, so it must come last.
        loop.dispatchMain([&] { order.push_back("c"); });
    });
    loop.dispatchMain([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(turnUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DesktopRunLoop, TasksFromOtherThreadsRunOnTheMainThread) {
    auto& loop = mainRunLoop();
    EXPECT_TRUE(loop.isMainThread());
    std::atomic<int> ran{0};
    std::atomic<bool> workerIsMain{true};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            workerIsMain = workerIsMain && loop.isMainThread();
            for (int j = 0; j < 25; ++j) {
                loop.dispatchMain([&] {
                    if (loop.isMainThread()) ++ran;
                });
            }
        });
    }
    // The loop does not turn while the workers are joined, so dispatchMain() must not wait for the
    // main thread. Afterwards 4 * 25 = 100 tasks are due.
    for (auto& worker : workers) worker.join();
    EXPECT_FALSE(workerIsMain);
    ASSERT_TRUE(turnUntil([&] { return ran == 100; }));
}

TEST(DesktopRunLoop, DelayedTasksCanBeCancelled) {
    auto& loop = mainRunLoop();
    std::vector<std::string> fired;
    auto cancelled = loop.dispatchMainAfter(0.01, [&] { fired.push_back("cancelled"); });
    loop.dispatchMainAfter(0.02, [&] { fired.push_back("late"); });
    loop.dispatchMainAfter(0, [&] { fired.push_back("soon"); });
    loop.cancelDelayed(cancelled);
    // Cancelling twice, or with an unknown id, must do nothing and leave the other tasks alone.
    loop.cancelDelayed(cancelled);
    loop.cancelDelayed(987654321);
    ASSERT_TRUE(turnUntil([&] { return fired.size() == 2; }));
    // The delay decides the order, not the order of the calls: 0 runs before 0.02.
    EXPECT_EQ(fired, (std::vector<std::string>{"soon", "late"}));
}

TEST(DesktopRunLoop, ClockCountsFromTheReferenceDate) {
    double since1970 = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
    EXPECT_NEAR(mainRunLoop().now(), since1970 - kReferenceDateSince1970, 5.0);
}

TEST(DesktopBackgroundQueue, RunsEveryTaskOffTheMainThread) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    for (int i = 0; i < 200; ++i) {
        backgroundQueue().runInBackground([&] {
            if (mainRunLoop().isMainThread()) onMain = true;
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++ran;
        });
    }
    ASSERT_TRUE(turnUntil([&] { return ran == 200; }));
    EXPECT_FALSE(onMain);
    // The last task raises `ran` while it still holds the mutex, so taking it here waits until
    // that task has let go.
    std::lock_guard lock(mutex);
    EXPECT_GE(threads.size(), 1u);
    // The queue may spread its work over at most four threads.
    EXPECT_LE(threads.size(), 4u);
}

}  // namespace
}  // namespace pendra::platform
