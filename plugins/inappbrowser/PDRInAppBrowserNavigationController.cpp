#include "plugins/inappbrowser/PDRInAppBrowserNavigationController.h"

#include <utility>

#include "host/PDRViewController.h"

namespace pendra {

// The page's own dialogs and pickers are presented from here and take themselves away through
// this call; anything else asking the container to go (the browser's close goes to the
// controller presenting it) is not its business.
void PDRInAppBrowserNavigationController::dismissViewControllerAnimated(
    bool animated, std::function<void()> completion) {
    if (presentedViewController()) {
        platform::NavigationController::dismissViewControllerAnimated(animated,
                                                                      std::move(completion));
        return;
    }
    // Nothing is taken away, which the caller hears at once.
    if (completion) completion();
}

bool PDRInAppBrowserNavigationController::shouldAutorotate() const {
    if (auto delegate = orientationDelegate()) return delegate->shouldAutorotate();
    return true;
}

unsigned PDRInAppBrowserNavigationController::supportedInterfaceOrientations() const {
    if (auto delegate = orientationDelegate()) return delegate->supportedInterfaceOrientations();
    return platform::InterfaceOrientationMaskPortrait;
}

}  // namespace pendra
