#pragma once

// The system's in-app rating prompt. Main thread only.
namespace pendra::platform {

// Asks the system to show its rating prompt for this app; whether and when it shows is the
// system's decision, and nothing is told back. Chosen at link time.
void requestReview();

}  // namespace pendra::platform
