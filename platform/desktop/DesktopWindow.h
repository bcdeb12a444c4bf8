#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"

typedef struct _GtkWindow GtkWindow;

namespace pendra::desktop {

// The app's window: a toolkit window of the screen size showing the core's view tree. Each
// view becomes a fixed-position container placed at its frame (views with a widget of their
// own place that widget instead); the realisation follows the tree on every frame, so
// frames, z-order, hidden, alpha, background colours and alpha animations show as the core
// sets them. Presented views lie in layers above the root view. Main thread only.
class DesktopWindow final : public platform::Window {
public:
    explicit DesktopWindow(const platform::Rect& frame);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void setRootView(const std::shared_ptr<platform::View>& view) override;
    [[nodiscard]] std::shared_ptr<platform::View> rootView() const override;
    void makeKeyAndVisible() override;
    void setHidden(bool hidden) override;
    void setNeedsDisplay() override;

    // The window made key and visible last, while it exists.
    [[nodiscard]] static DesktopWindow* keyWindow();
    [[nodiscard]] GtkWindow* gtkWindow() const;

    // Shows view over everything else in the window, filling it; fades in when animated.
    void presentView(const std::shared_ptr<platform::View>& view, bool animated);
    // Takes a presented view away (after fading it out when animated); others are ignored.
    void dismissView(const std::shared_ptr<platform::View>& view, bool animated);

    // Writes a PNG of the window's content as shown now; done gets an empty string, or why
    // the picture could not be made or written. done may run before this returns.
    void saveScreenshot(const std::string& file, std::function<void(std::string error)> done);

private:
    struct native;
    std::unique_ptr<native> native_;
};

}  // namespace pendra::desktop
