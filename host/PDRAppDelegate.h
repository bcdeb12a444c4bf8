#pragma once

#include <memory>

#include "host/PDRViewController.h"
#include "platform/Application.h"
#include "platform/GameControllers.h"

namespace pendra {

// The application delegate: creates the window and the host view controller, and turns the
// platform's application events into the application notifications.
class PDRAppDelegate : public platform::ApplicationDelegate {
public:
    // All four interface orientations; the host view controller narrows them.
    static constexpr unsigned kAllInterfaceOrientations = 30;

    ~PDRAppDelegate() override;

    // Turns game controller events into the controller notifications; process-wide, as the
    // platform's observer is. didFinishLaunching installs it.
    [[nodiscard]] static platform::GameControllerObserver& controllerObserver();

    bool didFinishLaunching(const Dictionary& options) override;
    bool openURL(const std::optional<std::string>& url, const Dictionary& options) override;
    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void didBecomeActive() override;
    void willTerminate() override;
    void didReceiveMemoryWarning() override;

    [[nodiscard]] unsigned supportedInterfaceOrientationsForWindow() const {
        return kAllInterfaceOrientations;
    }

    [[nodiscard]] const std::shared_ptr<platform::Window>& window() const { return window_; }
    [[nodiscard]] const std::shared_ptr<PDRViewController>& viewController() const {
        return viewController_;
    }
    void setViewController(std::shared_ptr<PDRViewController> controller) {
        viewController_ = std::move(controller);
    }

private:
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<PDRViewController> viewController_;
};

}  // namespace pendra
