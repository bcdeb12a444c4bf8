/*
 * Runs tasks away from the calling thread on a small pool behind one mutex-guarded queue.
 * runInBackground adds a task and wakes a worker; each worker loops in work(), taking the oldest
 * task and running it with the lock released. The destructor raises the stop flag under the same
 * lock and then joins the threads.
 */
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"

namespace pendra::desktop {

namespace {

// The shared worker pool: a few threads taking tasks in the order they were submitted.
// Workers start with the first task; at exit, tasks already running finish and queued ones
// are dropped.
class DesktopBackgroundQueue final : public platform::BackgroundQueue {
public:
    ~DesktopBackgroundQueue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            tasks_.clear();
        }
        wake_.notify_all();
        // Waits for tasks still running, so one that never returns would hold up the program's
        // exit.
        for (auto& worker : workers_) worker.join();
    }

    void runInBackground(platform::Task fn) override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            tasks_.push_back(std::move(fn));
            if (workers_.empty()) {
                // hardware_concurrency may return 0 when unknown, which gives 2 threads; 3 stays 3
                // and 16 becomes 4.
                unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
                for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
            }
        }
        wake_.notify_one();
    }

private:
    void work() {
        for (;;) {
            platform::Task task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // Checked before the queue is touched, as the wait also ends with an empty queue
                // when stopping.
                if (stopping_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // An exception leaving a thread's function would end the whole program, so it is
            // logged and the worker goes on.
            try {
                task();
            } catch (const std::exception& error) {
                platform::systemLog().write(std::string("A background task failed: ") +
                                            error.what());
            } catch (...) {
                platform::systemLog().write("A background task failed with an unknown exception.");
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<platform::Task> tasks_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

BackgroundQueue& backgroundQueue() {
    static desktop::DesktopBackgroundQueue queue;
    return queue;
}

}  // namespace pendra::platform
