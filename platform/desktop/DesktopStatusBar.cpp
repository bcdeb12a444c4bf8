#include "platform/StatusBar.h"

namespace pendra::desktop {

namespace {

// The status bar's style as the app sets it. The desktop shows no status bar strip yet, so
// the bar covers nothing: its frame has zero height and the browser's offset below it is 0.
class DesktopStatusBar final : public platform::StatusBar {
public:
    [[nodiscard]] int style() const override { return style_; }
    void setStyle(int style) override { style_ = style; }
    [[nodiscard]] platform::Rect frame() const override { return platform::Rect{}; }

private:
    int style_ = platform::StatusBarStyleDefault;
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

StatusBar& statusBar() {
    static desktop::DesktopStatusBar instance;
    return instance;
}

}  // namespace pendra::platform
