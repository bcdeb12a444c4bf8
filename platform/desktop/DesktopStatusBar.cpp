/*
 * Holds the hidden flag and window size behind the process's one status bar, works out its frame
 * from them on demand, and tells observers when that frame changes. Both setters note the old
 * frame before changing anything and compare with it afterwards. setHidden() reports at once,
 * while setScreenSize() queues the report on the main run loop.
 */
#include "platform/desktop/DesktopStatusBar.h"

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

void DesktopStatusBar::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    // With nothing told yet, the old frame becomes the baseline. Without it the first toggle would
    // report a change even where the frame is empty both ways, as on a phone held sideways.
    if (!toldFrame_) toldFrame_ = frame();
    hidden_ = hidden;
    notifyHiddenDidChange(hidden);
    tellFrameIfChanged();
}

platform::Rect DesktopStatusBar::frame() const {
    const double height = profile().statusBarHeight;
    if (hidden_ || height <= 0) return platform::Rect{};
    return platform::Rect{0, 0, screenSize().width, height};
}

platform::Size DesktopStatusBar::screenSize() const {
    return screenSize_.value_or(desktopOptions().screen);
}

void DesktopStatusBar::setScreenSize(const platform::Size& size) {
    if (screenSize_ == size) return;
    if (!toldFrame_) toldFrame_ = frame();
    screenSize_ = size;
    // Resizes that arrive before the queued turn share one report, and none is sent if the frame
    // is back to the told one by then. Going from 375x667 to 375x700 leaves the frame as it was,
    // so nothing is queued.
    if (frameTellPending_ || frame() == *toldFrame_) return;
    frameTellPending_ = true;
    platform::mainRunLoop().dispatchMain([this] {
        frameTellPending_ = false;
        tellFrameIfChanged();
    });
}

ScreenProfile DesktopStatusBar::profile() const { return screenProfile(screenSize(), hidden_); }

void DesktopStatusBar::tellFrameIfChanged() {
    const platform::Rect now = frame();
    if (toldFrame_ == now) return;
    toldFrame_ = now;
    notifyFrameDidChange();
}

DesktopStatusBar& desktopStatusBar() {
    static DesktopStatusBar instance;
    return instance;
}

}  // namespace pendra::desktop

namespace pendra::platform {

StatusBar& statusBar() { return desktop::desktopStatusBar(); }

EdgeInsets screenSafeAreaInsets() { return desktop::desktopStatusBar().profile().safeArea; }

}  // namespace pendra::platform
