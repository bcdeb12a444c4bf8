#include "platform/sim/SimStatusBar.h"

#include "platform/sim/SimApplication.h"

namespace pendra::sim {

void SimStatusBar::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    notifyHiddenDidChange(hidden);
    notifyFrameDidChange();
}

void SimStatusBar::setFrame(const platform::Rect& frame) {
    if (frame == frame_) return;
    frame_ = frame;
    if (!hidden_) notifyFrameDidChange();
}

void SimStatusBar::simulateTap() {
    const auto windows = liveWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        if (!window->visible || window->hidden || !window->rootView()) continue;
        platform::scrollToTopOnStatusBarTap(*window->rootView());
        return;
    }
}

void SimStatusBar::reset() {
    style_ = platform::StatusBarStyleDefault;
    hidden_ = false;
    orientation_ = 1;
    frame_ = platform::Rect{0, 0, 390, 47};
    removeAllObservers();
    resetScreens();
}

SimStatusBar& statusBar() {
    static SimStatusBar instance;
    return instance;
}

}  // namespace pendra::sim

namespace pendra::platform {

StatusBar& statusBar() { return sim::statusBar(); }

}  // namespace pendra::platform
