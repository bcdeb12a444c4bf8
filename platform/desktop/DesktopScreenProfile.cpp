/*
 * Turns a window's content size into the bar height and insets of a device. The size is cleaned,
 * split into short and long side, looked up among exact upright sizes and, failing that, sorted by
 * shape. The device's kind then decides how its bar and safe top apply to the way the window is
 * held. The result depends on the arguments alone, as no state is kept between calls.
 */
#include "platform/desktop/DesktopScreenProfile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pendra::desktop {

namespace {

enum class Kind { HomeButton, Notch, Tablet };

// Sides are upright and in whole points. The fallback devices leave both at 0, since they are
// reached by shape and not by comparison.
struct Device {
    int shortSide = 0, longSide = 0;
    Kind kind = Kind::HomeButton;
    double bar = 0;
    double safeTop = 0;
};

constexpr double kHomeIndicator = 34;
constexpr double kHomeIndicatorOnItsSide = 21;
constexpr double kTabletBar = 24;
constexpr double kTabletHomeIndicator = 20;
constexpr double kTabletShortSide = 700;
constexpr double kTallShape = 2;

constexpr Device kHomeButtonPhone{0, 0, Kind::HomeButton, 20, 20};
constexpr Device kNotchedPhone{390, 844, Kind::Notch, 47, 47};

constexpr std::array kDevices{
    Device{320, 480, Kind::HomeButton, 20, 20}, Device{320, 568, Kind::HomeButton, 20, 20},
    Device{375, 667, Kind::HomeButton, 20, 20}, Device{414, 736, Kind::HomeButton, 20, 20},
    Device{375, 812, Kind::Notch, 44, 44},      Device{414, 896, Kind::Notch, 44, 44},
    kNotchedPhone,                              Device{428, 926, Kind::Notch, 47, 47},
    Device{393, 852, Kind::Notch, 54, 59},      Device{430, 932, Kind::Notch, 54, 59},
};

Device deviceFor(double shortSide, double longSide) {
    const auto s = std::lround(shortSide);
    const auto l = std::lround(longSide);
    // Exact sizes go first because shape is coarser: 375x812 has a ratio of about 2.17 and would
    // otherwise get the 47-point top of kNotchedPhone instead of its own 44.
    for (const Device& device : kDevices) {
        if (device.shortSide == s && device.longSide == l) return device;
    }
    if (shortSide >= kTabletShortSide) {
        return Device{0, 0, Kind::Tablet, kTabletBar, kTabletBar};
    }
    // The first test keeps an empty window from dividing by zero. 400x800 gives exactly 2 and
    // counts as notched; 400x700 gives 1.75 and falls through to the home button phone.
    if (shortSide > 0 && longSide / shortSide >= kTallShape) return kNotchedPhone;
    return kHomeButtonPhone;
}

}  // namespace

ScreenProfile screenProfile(const platform::Size& size, bool statusBarHidden) {
    // Infinities and NaN count as 0, so lround in deviceFor() gets finite values.
    const double width = std::isfinite(size.width) ? std::max(0.0, size.width) : 0;
    const double height = std::isfinite(size.height) ? std::max(0.0, size.height) : 0;
    const bool onItsSide = width > height;
    const Device device = deviceFor(std::min(width, height), std::max(width, height));

    ScreenProfile profile;
    profile.orientation = onItsSide ? 3 : 1;
    switch (device.kind) {
        case Kind::HomeButton:
            if (!onItsSide) {
                // The height is reported even for a hidden bar, and DesktopStatusBar::frame() is
                // what empties it; here just the safe top gives way.
                profile.statusBarHeight = device.bar;
                profile.safeArea.top = statusBarHidden ? 0 : device.safeTop;
            }
            break;
        case Kind::Notch:
            profile.notched = !onItsSide;
            if (onItsSide) {
                profile.safeArea = {0, device.safeTop, kHomeIndicatorOnItsSide, device.safeTop};
            } else {
                profile.statusBarHeight = device.bar;
                profile.safeArea = {device.safeTop, 0, kHomeIndicator, 0};
            }
            break;
        case Kind::Tablet:
            profile.statusBarHeight = device.bar;
            profile.safeArea = {statusBarHidden ? 0 : device.safeTop, 0, kTabletHomeIndicator, 0};
            break;
    }
    return profile;
}

}  // namespace pendra::desktop
