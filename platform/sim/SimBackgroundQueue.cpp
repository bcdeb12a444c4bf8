/*
 * Holds background tasks in a queue until runAll drains it, in order, on a temporary thread that
 * it joins before returning.
 */
#include "platform/sim/SimBackgroundQueue.h"

#include <thread>

namespace pendra::sim {

void SimBackgroundQueue::runInBackground(platform::Task fn) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(fn));
}

std::size_t SimBackgroundQueue::runAll() {
    if (pendingCount() == 0) return 0;  // no worker thread for nothing
    std::size_t count = 0;
    std::thread worker([this, &count] {
        for (;;) {
            platform::Task task;
            {
                // The lock ends with this block, before the task runs; otherwise a task that
                // queues more work would deadlock on the mutex.
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++count;
        }
    });
    // The join also makes it safe to read count, which the worker writes without a lock.
    worker.join();
    return count;
}

std::size_t SimBackgroundQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void SimBackgroundQueue::reset() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
}

}  // namespace pendra::sim
