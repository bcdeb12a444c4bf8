#pragma once

#include <optional>

#include "platform/StatusBar.h"
#include "platform/desktop/DesktopScreenProfile.h"

namespace pendra::desktop {

// The status bar of the phone the app's window stands for: its style and hidden state as the
// app sets them, its frame from the window's size (DesktopScreenProfile.h). The app's window
// draws it as a strip over everything it shows. Main thread only.
class DesktopStatusBar final : public platform::StatusBar {
public:
    [[nodiscard]] int style() const override { return style_; }
    void setStyle(int style) override { style_ = style; }
    [[nodiscard]] bool isHidden() const override { return hidden_; }
    void setHidden(bool hidden) override;
    [[nodiscard]] platform::Rect frame() const override;
    [[nodiscard]] int orientation() const override { return profile().orientation; }

    // The app window's content size, the command line's screen until a window is shown.
    [[nodiscard]] platform::Size screenSize() const;
    // Observers hear of a frame this changes on a later turn, so never inside the window's
    // frame sync.
    void setScreenSize(const platform::Size& size);
    [[nodiscard]] ScreenProfile profile() const;

private:
    void tellFrameIfChanged();

    int style_ = platform::StatusBarStyleDefault;
    bool hidden_ = false;
    std::optional<platform::Size> screenSize_;
    // The frame observers last heard of.
    std::optional<platform::Rect> toldFrame_;
    bool frameTellPending_ = false;
};

[[nodiscard]] DesktopStatusBar& desktopStatusBar();

}  // namespace pendra::desktop
