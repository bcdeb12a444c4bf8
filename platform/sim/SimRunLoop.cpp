/*
 * Runs queued tasks on a virtual clock, and only when a caller turns the loop. Tasks sit in a map
 * ordered by due time and then by sequence number, so tasks due at the same moment run in the
 * order they were dispatched. A second map leads from a delayed task's id to its key for
 * cancelling. One mutex guards all this state, but is released while a task runs or is destroyed.
 */
#include "platform/sim/SimRunLoop.h"

#include <algorithm>
#include <limits>

namespace pendra::sim {

namespace {
// An arbitrary but fixed moment, so timestamps in tests are repeatable.
constexpr double kStartTime = 800000000.0;
}  // namespace

SimRunLoop::SimRunLoop() { reset(); }

// Tasks are destroyed only with the lock released: what they hold may dispatch or cancel
// work on this loop as it goes away.
SimRunLoop::~SimRunLoop() { dropAllTasks(); }

void SimRunLoop::dropAllTasks() {
    // Repeats because a destroyed task may dispatch another; it ends once the map is found empty
    // under the lock.
    for (;;) {
        std::map<Key, platform::Task> dropped;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                delayed_.clear();
                return;
            }
            dropped.swap(tasks_);
            delayed_.clear();
        }
    }
}

void SimRunLoop::reset() {
    dropAllTasks();
    std::lock_guard lock(mutex_);
    nextSequence_ = 1;
    now_ = kStartTime;
    mainThread_ = std::this_thread::get_id();
}

void SimRunLoop::dispatchMain(platform::Task fn) {
    std::lock_guard lock(mutex_);
    tasks_.emplace(Key{now_, nextSequence_++}, std::move(fn));
}

platform::DelayedTaskId SimRunLoop::dispatchMainAfter(double seconds, platform::Task fn) {
    std::lock_guard lock(mutex_);
    // A zero or negative delay means due now. At clock 800000000, a delay of 2 gives time
    // 800000002.
    Key key{now_ + (seconds > 0 ? seconds : 0), nextSequence_++};
    tasks_.emplace(key, std::move(fn));
    delayed_.emplace(key.sequence, key);
    return key.sequence;
}

void SimRunLoop::cancelDelayed(platform::DelayedTaskId id) {
    platform::Task cancelled;
    {
        std::lock_guard lock(mutex_);
        auto it = delayed_.find(id);
        if (it == delayed_.end()) return;
        auto task = tasks_.find(it->second);
        if (task != tasks_.end()) {
            // Moved out so that it is destroyed after the lock is released.
            cancelled = std::move(task->second);
            tasks_.erase(task);
        }
        delayed_.erase(it);
    }
}

bool SimRunLoop::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

double SimRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool SimRunLoop::runNext(double until, std::uint64_t maxSequence) {
    platform::Task task;
    {
        std::lock_guard lock(mutex_);
        // Tasks are in time order; a turn only runs tasks that existed when it started.
        auto it = std::find_if(tasks_.begin(), tasks_.end(),
                               [&](const auto& entry) { return entry.first.sequence <= maxSequence; });
        if (it == tasks_.end() || it->first.time > until) return false;
        // The clock never steps back for an overdue task: one due at 10 leaves a clock of 12
        // alone.
        if (it->first.time > now_) now_ = it->first.time;
        delayed_.erase(it->first.sequence);
        task = std::move(it->second);
        tasks_.erase(it);
    }
    // Runs unlocked, since the task may dispatch or cancel work here.
    task();
    return true;
}

std::size_t SimRunLoop::runUntilIdle() {
    std::size_t count = 0;
    while (runNext(now(), std::numeric_limits<std::uint64_t>::max())) ++count;
    return count;
}

std::size_t SimRunLoop::runOneTurn() {
    std::uint64_t last;
    {
        std::lock_guard lock(mutex_);
        // With nextSequence_ at 5 the limit is 4, so a task dispatched during this turn gets 5 or
        // more and waits.
        last = nextSequence_ - 1;
    }
    std::size_t count = 0;
    while (runNext(now(), last)) ++count;
    return count;
}

std::size_t SimRunLoop::advanceBy(double seconds) {
    double target = now() + seconds;
    std::size_t count = 0;
    while (runNext(target, std::numeric_limits<std::uint64_t>::max())) ++count;
    std::lock_guard lock(mutex_);
    // Covers the time left after the last task that ran.
    if (now_ < target) now_ = target;
    return count;
}

void SimRunLoop::advanceClock(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
}

std::size_t SimRunLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t SimRunLoop::dueCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& entry : tasks_) {
        if (entry.first.time <= now_) ++n;
    }
    return n;
}

}  // namespace pendra::sim
