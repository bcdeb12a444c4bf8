#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pendra::platform {

// One thread that runs posted tasks one at a time, in the order they were posted. Tasks still
// queued when it stops run first, so every completion handed to it runs exactly once.
class SerialWorker {
  public:
    SerialWorker();
    // Stops (see stop()).
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> task);
    // Waits until every task posted so far has run, and those they posted. Returns at once on
    // the worker's own thread, where waiting would never end.
    void waitUntilIdle();
    // Runs what is queued, then ends the thread; tasks posted later never run. Call it before
    // tearing down what the tasks use, when that is not already gone after this object.
    void stop();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pendra::platform
