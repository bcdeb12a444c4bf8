#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace pendra::desktop {

// The status bar as a phone draws it, over the top of the app's window: the time, and signal
// bars, a wifi fan and a battery, in the colour the bar's style asks for, on a see-through
// background. It follows the status bar (desktopStatusBar()) each time it is synced: nothing
// drawn and no pointer taken while hidden or while the screen shows no bar. A click on it
// calls `tapped` and reaches nothing below. Main thread only.
class DesktopStatusBarStrip {
public:
    explicit DesktopStatusBarStrip(std::function<void()> tapped);
    ~DesktopStatusBarStrip();
    DesktopStatusBarStrip(const DesktopStatusBarStrip&) = delete;
    DesktopStatusBarStrip& operator=(const DesktopStatusBarStrip&) = delete;

    // Referenced by the strip; the window places it at its top left.
    [[nodiscard]] GtkWidget* widget() const;
    // Takes the bar's frame, style and hidden state; redraws only when they changed.
    void sync();

private:
    struct native;
    std::unique_ptr<native> native_;
};

}  // namespace pendra::desktop
