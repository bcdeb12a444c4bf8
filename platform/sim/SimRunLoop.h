#pragma once

#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/RunLoop.h"

namespace pendra::sim {

// A run loop driven by the test: nothing runs until the test turns it, and time is virtual.
class SimRunLoop : public platform::RunLoop {
public:
    SimRunLoop();
    ~SimRunLoop() override;
    SimRunLoop(const SimRunLoop&) = delete;
    SimRunLoop& operator=(const SimRunLoop&) = delete;

    void dispatchMain(platform::Task fn) override;
    platform::DelayedTaskId dispatchMainAfter(double seconds, platform::Task fn) override;
    void cancelDelayed(platform::DelayedTaskId id) override;
    [[nodiscard]] bool isMainThread() const override;
    [[nodiscard]] double now() const override;

    // Runs every task that is due now, including tasks they dispatch, until none is left.
    // Returns the number of tasks run.
    std::size_t runUntilIdle();
    // Runs only the tasks that were due when called: one turn of the loop.
    std::size_t runOneTurn();
    // Moves the clock forward by seconds, running delayed tasks at their times on the way.
    std::size_t advanceBy(double seconds);
    // Moves the clock without running anything (an action that takes a while).
    void advanceClock(double seconds);

    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] std::size_t dueCount() const;

    // Forgets every task, resets the clock and makes the calling thread the main thread.
    void reset();

private:
    struct Key {
        double time;
        std::uint64_t sequence;
        bool operator<(const Key& o) const {
            return time < o.time || (time == o.time && sequence < o.sequence);
        }
    };
    bool runNext(double until, std::uint64_t maxSequence);
    // Forgets every task, destroying each outside the lock.
    void dropAllTasks();

    mutable std::mutex mutex_;
    std::map<Key, platform::Task> tasks_;
    std::map<platform::DelayedTaskId, Key> delayed_;
    std::uint64_t nextSequence_ = 1;
    double now_ = 0;
    std::thread::id mainThread_;
};

}  // namespace pendra::sim
