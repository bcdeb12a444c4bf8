#include "platform/sim/SimStatusBar.h"

#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPresenter.h"

#include <memory>
#include <vector>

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
    std::vector<std::shared_ptr<platform::View>> offered;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        if (!window->visible || window->hidden || !window->rootView()) continue;
        offered.push_back(window->rootView());
        break;
    }
    // Presented views lie over the windows; a full-screen one covers everything below it.
    for (const auto& shown : presenter().presentedViews()) {
        if (shown.presentationStyle == platform::ModalPresentationStyle::FullScreen) offered.clear();
        offered.push_back(shown.view);
    }
    for (const auto& view : offered) platform::scrollToTopOnStatusBarTap(*view);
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
