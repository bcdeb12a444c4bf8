#pragma once

#include "platform/View.h"

namespace pendra::desktop {

// What the phone or tablet of a window's size shows at its edges: its status bar's height and
// its safe-area insets. The window's content size picks the device it stands for, held upright
// (width <= height) or on its side (width > height):
//
// | Upright size                    | Kind        | Bar | Safe top      | Bottom | On its side    |
// |---------------------------------|-------------|-----|---------------|--------|----------------|
// | 320x480 320x568 375x667 414x736 | home button | 20  | 20 (0 hidden) | 0      | no bar, none   |
// | 375x812 414x896                 | notch       | 44  | 44            | 34     | no bar; L/R 44 |
// | 390x844 428x926                 | notch       | 47  | 47            | 34     | no bar; L/R 47 |
// | 393x852 430x932                 | island      | 54  | 59            | 34     | no bar; L/R 59 |
// | short side >= 700               | tablet      | 24  | 24 (0 hidden) | 20     | as upright     |
// | other, long / short >= 2        | as 390x844  |     |               |        |                |
// | other                           | home button |     |               |        |                |
//
// A notched (or island) phone on its side keeps 21 at the bottom for its home indicator. The
// notch stays when the bar is hidden, so those phones keep their safe top.
struct ScreenProfile {
    // Zero when the device shows no status bar held this way.
    double statusBarHeight = 0;
    platform::EdgeInsets safeArea;
    // The bar has a notch (or an island) in its middle third, its items in the two ears.
    bool notched = false;
    // 1 upright, 3 on its side.
    int orientation = 1;

    bool operator==(const ScreenProfile&) const = default;
};

// The profile of a window whose content has `size`, with the status bar hidden or shown.
[[nodiscard]] ScreenProfile screenProfile(const platform::Size& size, bool statusBarHidden);

}  // namespace pendra::desktop
