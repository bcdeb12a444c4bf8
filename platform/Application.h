#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/View.h"
#include "platform/ViewController.h"
#include "value/Value.h"

namespace pendra::platform {

// What the platform's application object tells the app; all calls on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // options: the launch options (may hold "url").
    virtual bool didFinishLaunching(const Dictionary& options) = 0;
    // options may hold "sourceApplication" and "annotation".
    virtual bool openURL(const std::optional<std::string>& url, const Dictionary& options) = 0;
    virtual void willResignActive() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
    virtual void didBecomeActive() = 0;
    virtual void willTerminate() = 0;
    virtual void didReceiveMemoryWarning() = 0;
};

// A window: one root view filling the screen. The first is the app's; one made later lies over
// it at the same level and takes the touches while it is shown (the in-app browser's).
class Window {
public:
    static constexpr double kWindowLevelNormal = 0;

    virtual ~Window() = default;
    virtual void setRootView(const std::shared_ptr<View>& view) = 0;
    [[nodiscard]] virtual std::shared_ptr<View> rootView() const = 0;
    virtual void makeKeyAndVisible() = 0;
    // Hiding a window hides what it presents too; the key window is then the one below.
    virtual void setHidden(bool hidden) = 0;
    virtual void setWindowLevel(double level) { windowLevel_ = level; }
    [[nodiscard]] double windowLevel() const { return windowLevel_; }
    // The view tree changed (frames, alpha, children); the platform shows the new state.
    virtual void setNeedsDisplay() = 0;

    // The controller whose view is the root view.
    void setRootViewController(const std::shared_ptr<ViewController>& controller) {
        rootViewController_ = controller;
        setRootView(controller ? controller->view() : nullptr);
    }
    [[nodiscard]] const std::shared_ptr<ViewController>& rootViewController() const {
        return rootViewController_;
    }

private:
    double windowLevel_ = kWindowLevelNormal;
    std::shared_ptr<ViewController> rootViewController_;
};

// Chosen at link time.

// Runs the application loop with the delegate and returns the program's exit status.
int applicationMain(int argc, char** argv, const std::shared_ptr<ApplicationDelegate>& delegate);
[[nodiscard]] Rect mainScreenBounds();
// The parts of the screen that the status bar, a notch or the home indicator cover.
[[nodiscard]] EdgeInsets screenSafeAreaInsets();
// The bounds of the window whose root view is root; the zero rectangle when there is none.
[[nodiscard]] Rect windowBoundsOf(const View& root);
[[nodiscard]] std::shared_ptr<Window> createWindow(const Rect& frame);
// Asks the system to open the URL with whatever handles it; false when the system refuses
// (nothing can open it).
bool openURL(const std::string& url);
[[nodiscard]] std::string temporaryDirectory();
[[nodiscard]] std::string documentsDirectory();

}  // namespace pendra::platform
