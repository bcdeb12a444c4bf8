#pragma once

#include <string>
#include <vector>

namespace pendra::sim {

// Every generator made and every call on one, oldest first, as text:
//   "notification#1 made", "notification#1 prepare", "notification#1 occurred warning",
//   "selection#2 made", "selection#2 changed", "impact#3 made heavy", "impact#3 occurred",
//   "sound 1519".
// Generators are numbered in the order they were made, counting from 1 after a reset.
[[nodiscard]] std::vector<std::string> hapticsCalls();
// Generators that exist now (made and not yet let go by their last holder).
[[nodiscard]] int liveFeedbackGenerators();
// Creations and calls made off the main thread, which the real platform does not allow.
[[nodiscard]] int hapticsCallsOffMainThread();
// While set, every make...FeedbackGenerator gives none, as on a system without them.
void setFeedbackGeneratorsUnavailable(bool unavailable);
// Nothing recorded, generators available again (part of sim::reset()).
void resetHaptics();

}  // namespace pendra::sim
