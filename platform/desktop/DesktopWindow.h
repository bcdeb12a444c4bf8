#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Presenter.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace pendra::desktop {

// A window showing the core's view tree. The first one made is the app's: a toolkit window of
// the screen size. One made while the app's window exists is an overlay (the in-app browser's
// window): it lies over the app's content inside the same toolkit window, hidden until it is
// made key and visible, and takes the pointer while shown.
//
// Each view becomes a fixed-position container placed at its frame (views with a widget of
// their own place that widget; labels, toolbars and spinners hold the toolkit's widget for
// them); the realisation follows the tree on every frame, so frames, z-order, hidden, alpha,
// background colours, alpha animations and the leaves' values show as the core sets them.
// Presented views lie in layers above the window's root view. Main thread only.
class DesktopWindow final : public platform::Window {
public:
    explicit DesktopWindow(const platform::Rect& frame);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void setRootView(const std::shared_ptr<platform::View>& view) override;
    [[nodiscard]] std::shared_ptr<platform::View> rootView() const override;
    void makeKeyAndVisible() override;
    // An overlay hidden (or destroyed) takes what it presents away at once, and the app's
    // window is key again.
    void setHidden(bool hidden) override;
    void setNeedsDisplay() override;

    // The window made key and visible last, while it exists and is shown.
    [[nodiscard]] static DesktopWindow* keyWindow();
    // The toolkit window (an overlay's is the app's).
    [[nodiscard]] GtkWindow* gtkWindow() const;
    // Where this window's views lie: the root view's widget and the presented layers.
    [[nodiscard]] GtkWidget* contentWidget() const;

    // Shows the presentation's view over this window's content: full screen fills the
    // window; page and form sheets are cards centred over a dimmed backdrop. The transition
    // runs on the frame clock when animated (and the window is on screen).
    void present(const platform::ModalPresentation& presentation, bool animated);
    // Takes a view presented in any window away, with the reverse transition when animated;
    // done runs on a later turn once it has gone (also for a view not presented).
    static void dismiss(const std::shared_ptr<platform::View>& view, bool animated,
                        std::function<void()> done);

    // Writes a PNG of the window's content as shown now; done gets an empty string, or why
    // the picture could not be made or written. done may run before this returns.
    void saveScreenshot(const std::string& file, std::function<void(std::string error)> done);

private:
    friend platform::Rect platform::windowBoundsOf(const platform::View& root);
    struct native;
    std::unique_ptr<native> native_;
};

}  // namespace pendra::desktop
