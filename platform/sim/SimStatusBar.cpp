/*
 * Keeps the simulated bar's state, tells observers when its visible frame changes, and turns a tap
 * into a bottom-to-top list of layers for the platform's scroll-to-top routine.
 */
#include "platform/sim/SimStatusBar.h"

#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPresenter.h"

#include <memory>
#include <vector>

namespace pendra::sim {

void SimStatusBar::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    // The state is stored first, so an observer calling frame() already gets the new answer: zero
    // when hidden, frame_ when shown.
    notifyHiddenDidChange(hidden);
    notifyFrameDidChange();
}

void SimStatusBar::setFrame(const platform::Rect& frame) {
    if (frame == frame_) return;
    frame_ = frame;
    // While hidden, frame() stays zero, so the new frame is kept silently until setHidden(false)
    // announces it.
    if (!hidden_) notifyFrameDidChange();
}

void SimStatusBar::simulateTap() {
    const auto windows = liveWindows();
    std::vector<platform::TappableLayer> layers;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        if (!window->visible || window->hidden || !window->rootView()) continue;
        layers.push_back({window->rootView(), true});
        break;
    }
    // Presented views lie over the windows.
    for (const auto& shown : presenter().presentedViews()) {
        // With a window and a sheet the flags are true, false, so the sheet leaves the window
        // within reach.
        layers.push_back(
            {shown.view, shown.presentationStyle == platform::ModalPresentationStyle::FullScreen});
    }
    platform::scrollToTopOnStatusBarTap(layers);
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
