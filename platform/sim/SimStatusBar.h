#pragma once

#include "platform/StatusBar.h"

namespace pendra::sim {

// The simulated status bar: the style the app set and a frame the test sets (by default
// 390 by 47 at the top, a phone's with a notch).
class SimStatusBar final : public platform::StatusBar {
public:
    [[nodiscard]] int style() const override { return style_; }
    void setStyle(int style) override { style_ = style; }
    [[nodiscard]] platform::Rect frame() const override { return frame_; }

    void setFrame(const platform::Rect& frame) { frame_ = frame; }
    void reset();

private:
    int style_ = platform::StatusBarStyleDefault;
    platform::Rect frame_{0, 0, 390, 47};
};

SimStatusBar& statusBar();

}  // namespace pendra::sim
