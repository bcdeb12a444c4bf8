#pragma once

#include <deque>
#include <mutex>

#include "platform/RunLoop.h"

namespace pendra::sim {

// Background work waits until the test runs it; it then runs on a real worker thread, so
// code that checks for the main thread sees a background thread.
class SimBackgroundQueue : public platform::BackgroundQueue {
public:
    void runInBackground(platform::Task fn) override;

    // Runs queued tasks (and tasks they queue) one after another on a worker thread and waits
    // for them. Returns the number of tasks run.
    std::size_t runAll();
    [[nodiscard]] std::size_t pendingCount() const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::deque<platform::Task> tasks_;
};

}  // namespace pendra::sim
