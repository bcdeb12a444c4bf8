#include "platform/sim/SimIconBadge.h"

#include <mutex>

#include "platform/RunLoop.h"
#include "platform/UserNotificationCenter.h"

namespace pendra::sim {

namespace {

// Guarded although the badge is a main-thread value: a call from a worker is exactly the
// fault tests look for, and it must be counted rather than race.
struct Badge {
    std::mutex mutex;
    std::int64_t number = 0;
    std::vector<std::int64_t> changes;
    int offMainThread = 0;
};

Badge& badge() {
    static Badge state;
    return state;
}

void noteThread(Badge& state) {
    if (!platform::mainRunLoop().isMainThread()) ++state.offMainThread;
}

}  // namespace

std::int64_t iconBadgeNumber() {
    auto& state = badge();
    std::lock_guard lock(state.mutex);
    return state.number;
}

std::vector<std::int64_t> iconBadgeChanges() {
    auto& state = badge();
    std::lock_guard lock(state.mutex);
    return state.changes;
}

int iconBadgeCallsOffMainThread() {
    auto& state = badge();
    std::lock_guard lock(state.mutex);
    return state.offMainThread;
}

void resetIconBadge() {
    auto& state = badge();
    std::lock_guard lock(state.mutex);
    state.number = 0;
    state.changes.clear();
    state.offMainThread = 0;
}

}  // namespace pendra::sim

namespace pendra::platform {

std::int64_t applicationIconBadgeNumber() {
    auto& state = sim::badge();
    std::lock_guard lock(state.mutex);
    sim::noteThread(state);
    return state.number;
}

void setApplicationIconBadgeNumber(std::int64_t number) {
    auto& state = sim::badge();
    std::lock_guard lock(state.mutex);
    sim::noteThread(state);
    state.number = number;
    state.changes.push_back(number);
}

}  // namespace pendra::platform
