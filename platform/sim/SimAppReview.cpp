/*
 * Counts rating-prompt requests in one process-wide atomic, which tests read and zero, so
 * concurrent calls lose no increment.
 */
#include "platform/sim/SimAppReview.h"

#include <atomic>

#include "platform/AppReview.h"

namespace pendra::sim {

namespace {

std::atomic<int> requests{0};

}  // namespace

int reviewRequests() { return requests.load(); }

void resetAppReview() { requests.store(0); }

}  // namespace pendra::sim

namespace pendra::platform {

void requestReview() { ++sim::requests; }

}  // namespace pendra::platform
