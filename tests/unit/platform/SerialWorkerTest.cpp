/*
 * Checks that a worker runs posted tasks one at a time, in the order each thread posted them, and
 * that none are lost at shutdown. Tasks report through atomics and a locked list, and the tests
 * read these only after waiting for idle or after the worker is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SerialWorker.h"

namespace pendra::platform {
namespace {

TEST(SerialWorkerTest, RunsTasksFromManyThreadsOneAtATimeInEachThreadsOrder) {
    SerialWorker worker;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&, caller] {
            for (int i = 0; i < 200; ++i) {
                worker.post([&, caller, i] {
                    // The counter's previous value is 0 unless another task is still between its
                    // two updates.
                    if (running.fetch_add(1) != 0) overlapped = true;
                    {
                        std::lock_guard lock(mutex);
                        seen[caller].push_back(i);
                    }
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& caller : callers) caller.join();
    // Joining the callers first ensures that every post has been made before the wait begins.
    worker.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), 200U);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(list[i], i);
    }
}

TEST(SerialWorkerTest, IdleWaitsForTasksPostedByTasksAndForWhatTheyCaptured) {
    SerialWorker worker;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::atomic<int> ran{0};
    // Moving the pointer in leaves the task as its only owner, so watch expires only once the task
    // itself is destroyed.
    worker.post([&, captured = std::move(captured)] {
        ++ran;
        // Waiting here would never end; it returns at once instead.
        worker.waitUntilIdle();
        worker.post([&] { ++ran; });
    });
    worker.waitUntilIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(watch.expired());
}

TEST(SerialWorkerTest, StoppingRunsWhatIsQueuedExactlyOnce) {
    std::atomic<int> ran{0};
    // Outlives the worker, whose destructor runs the tasks that read it.
    std::atomic<bool> release{false};
    {
        SerialWorker worker;
        // Holds the worker's queue back until release is set, so the 50 tasks posted next pile up
        // behind it: 51 in all.
        worker.post([&] {
            while (!release) std::this_thread::yield();
            ++ran;
        });
        for (int i = 0; i < 50; ++i) worker.post([&] { ++ran; });
        release = true;
    }
    EXPECT_EQ(ran, 51);
}

}  // namespace
}  // namespace pendra::platform
