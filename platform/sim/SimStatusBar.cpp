/*
 * Keeps one shared status bar and resets it by assigning a newly built one over it.
 */
#include "platform/sim/SimStatusBar.h"

namespace pendra::sim {

void SimStatusBar::reset() { *this = SimStatusBar(); }

SimStatusBar& statusBar() {
    static SimStatusBar instance;
    return instance;
}

}  // namespace pendra::sim

namespace pendra::platform {

StatusBar& statusBar() { return sim::statusBar(); }

}  // namespace pendra::platform
