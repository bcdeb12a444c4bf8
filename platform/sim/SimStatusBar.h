#pragma once

#include "platform/StatusBar.h"

namespace pendra::sim {

// The simulated status bar: the style and hidden state the app set, and a frame the test sets
// (by default 390 by 47 at the top, a phone's with a notch; zero while hidden).
class SimStatusBar final : public platform::StatusBar {
public:
    [[nodiscard]] int style() const override { return style_; }
    void setStyle(int style) override { style_ = style; }
    [[nodiscard]] bool isHidden() const override { return hidden_; }
    void setHidden(bool hidden) override;
    [[nodiscard]] platform::Rect frame() const override {
        return hidden_ ? platform::Rect{} : frame_;
    }
    [[nodiscard]] int orientation() const override { return orientation_; }

    // The frame while shown; observers hear of a change.
    void setFrame(const platform::Rect& frame);
    void setOrientation(int orientation) { orientation_ = orientation; }
    // The user taps the bar: the scroll views of the topmost shown window and of the views
    // presented over it are offered the tap, except those a full-screen one covers.
    void simulateTap();
    void reset();

private:
    int style_ = platform::StatusBarStyleDefault;
    bool hidden_ = false;
    int orientation_ = 1;
    platform::Rect frame_{0, 0, 390, 47};
};

SimStatusBar& statusBar();

}  // namespace pendra::sim
