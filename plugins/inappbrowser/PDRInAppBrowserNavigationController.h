#pragma once

#include <functional>
#include <memory>

#include "platform/ViewController.h"

namespace pendra {

class PDRScreenOrientationDelegate;

// The thin container the in-app browser is presented in.
class PDRInAppBrowserNavigationController : public platform::NavigationController {
public:
    // Passed on only while this controller itself presents another (a dialog or picker opened
    // from the page); ignored otherwise.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override;
    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

    void setOrientationDelegate(std::weak_ptr<PDRScreenOrientationDelegate> delegate) {
        orientationDelegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<PDRScreenOrientationDelegate> orientationDelegate() const {
        return orientationDelegate_.lock();
    }

private:
    std::weak_ptr<PDRScreenOrientationDelegate> orientationDelegate_;
};

}  // namespace pendra
