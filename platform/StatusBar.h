#pragma once

#include "platform/View.h"

namespace pendra::platform {

// The platform's status bar values.
enum StatusBarStyle : int {
    StatusBarStyleDefault = 0,
    StatusBarStyleLightContent = 1,
    StatusBarStyleDarkContent = 3,
};

// The application's status bar: its style and where it lies. Main thread only.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    [[nodiscard]] virtual int style() const = 0;
    virtual void setStyle(int style) = 0;
    // The bar's frame in window coordinates; zero height when there is none or it is hidden.
    [[nodiscard]] virtual Rect frame() const = 0;
};

// Chosen at link time.
StatusBar& statusBar();

}  // namespace pendra::platform
