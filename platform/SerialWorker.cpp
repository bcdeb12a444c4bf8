/*
 * One mutex guards the queue and both flags; ready_ wakes the worker thread, and idle_ wakes
 * callers of waitUntilIdle.
 */
#include "platform/SerialWorker.h"

#include <utility>

namespace pendra::platform {

// thread_ is declared last, so the mutex, queue and flags that run() uses exist before the thread
// starts.
SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() { stop(); }

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void SerialWorker::waitUntilIdle() {
    if (std::this_thread::get_id() == thread_.get_id()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Woken with an empty queue means stopping, so whatever was queued has run by now.
        if (tasks_.empty()) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // Released while the task runs, so that the task can itself call post.
        lock.unlock();
        task();
        // What the task captured goes before the worker counts as idle.
        task = nullptr;
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

}  // namespace pendra::platform
