#include "platform/Application.h"
#include "platform/StatusBar.h"

namespace pendra::desktop {

namespace {

// The status bar's style and hidden state as the app sets them. The desktop shows no status
// bar strip yet, so the bar covers nothing: its frame has zero height.
class DesktopStatusBar final : public platform::StatusBar {
public:
    [[nodiscard]] int style() const override { return style_; }
    void setStyle(int style) override { style_ = style; }
    [[nodiscard]] bool isHidden() const override { return hidden_; }
    void setHidden(bool hidden) override {
        if (hidden == hidden_) return;
        hidden_ = hidden;
        notifyHiddenDidChange(hidden);
    }
    [[nodiscard]] platform::Rect frame() const override { return platform::Rect{}; }

private:
    int style_ = platform::StatusBarStyleDefault;
    bool hidden_ = false;
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

StatusBar& statusBar() {
    static desktop::DesktopStatusBar instance;
    return instance;
}

EdgeInsets screenSafeAreaInsets() { return EdgeInsets{}; }

}  // namespace pendra::platform
