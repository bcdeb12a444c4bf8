#pragma once

#include <cstdint>
#include <vector>

namespace pendra::sim {

// The number on the simulated app icon. Like the real one it outlives a launch of the app:
// only resetIconBadge() (and so sim::reset()) clears it.
[[nodiscard]] std::int64_t iconBadgeNumber();
// Every number set, oldest first; setting the same number twice records it twice.
[[nodiscard]] std::vector<std::int64_t> iconBadgeChanges();
// Reads and writes made off the main thread, which the real platform does not allow.
[[nodiscard]] int iconBadgeCallsOffMainThread();
// Back to 0 with no changes recorded.
void resetIconBadge();

}  // namespace pendra::sim
