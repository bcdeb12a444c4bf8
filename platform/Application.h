#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/View.h"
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

// The main window: one root view filling the screen.
class Window {
public:
    virtual ~Window() = default;
    virtual void setRootView(const std::shared_ptr<View>& view) = 0;
    [[nodiscard]] virtual std::shared_ptr<View> rootView() const = 0;
    virtual void makeKeyAndVisible() = 0;
    // The view tree changed (frames, alpha, children); the platform shows the new state.
    virtual void setNeedsDisplay() = 0;
};

// Chosen at link time.

// Runs the application loop with the delegate and returns the program's exit status.
int applicationMain(int argc, char** argv, const std::shared_ptr<ApplicationDelegate>& delegate);
[[nodiscard]] Rect mainScreenBounds();
[[nodiscard]] std::shared_ptr<Window> createWindow(const Rect& frame);
// Asks the system to open the URL with whatever handles it; the outcome is not reported.
void openURL(const std::string& url);
[[nodiscard]] std::string temporaryDirectory();
[[nodiscard]] std::string documentsDirectory();

}  // namespace pendra::platform
