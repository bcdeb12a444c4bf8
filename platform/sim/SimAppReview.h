#pragma once

namespace pendra::sim {

// How often platform::requestReview asked for the rating prompt since the last reset.
[[nodiscard]] int reviewRequests();
// No requests counted (part of sim::reset()).
void resetAppReview();

}  // namespace pendra::sim
