#pragma once

#include <cstdint>
#include <functional>

namespace pendra::platform {

using Task = std::function<void()>;
using DelayedTaskId = std::uint64_t;

// The main thread's run loop. Every platform callback arrives on the main thread.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Runs fn on a later turn of the main run loop. Callable from any thread; tasks run in the
    // order they were dispatched.
    virtual void dispatchMain(Task fn) = 0;
    // Runs fn on the main thread once `seconds` have passed. Callable from any thread.
    virtual DelayedTaskId dispatchMainAfter(double seconds, Task fn) = 0;
    // Forgets a delayed task that has not run yet; unknown ids are ignored.
    virtual void cancelDelayed(DelayedTaskId id) = 0;

    [[nodiscard]] virtual bool isMainThread() const = 0;
    // Seconds since the reference date, 2001-01-01 00:00:00 UTC.
    [[nodiscard]] virtual double now() const = 0;
};

// The shared worker pool ("global concurrent queue of default priority").
class BackgroundQueue {
public:
    virtual ~BackgroundQueue() = default;
    virtual void runInBackground(Task fn) = 0;
};

// Seconds between 1970-01-01 and the reference date 2001-01-01 (UTC).
inline constexpr double kReferenceDateSince1970 = 978307200.0;

// Chosen at link time: the simulated platform for tests, the desktop one for the program.
RunLoop& mainRunLoop();
BackgroundQueue& backgroundQueue();

}  // namespace pendra::platform
