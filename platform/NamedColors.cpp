/*
 * Answers a colour lookup from a fixed table built on the first call and shared by later ones.
 * Rows hold channels from 0 to 1, written directly or converted from 0 to 255 by a small helper.
 */
#include "platform/NamedColors.h"

#include <array>
#include <utility>

namespace pendra::platform {

namespace {

// Alpha is not divided, since it is already on the 0 to 1 scale: rgb(0, 122, 255) gives 0, about
// 0.478, 1 and alpha 1.
constexpr Color rgb(double red, double green, double blue, double alpha = 1) {
    return Color{red / 255, green / 255, blue / 255, alpha};
}

}  // namespace

std::optional<Color> namedColor(std::string_view operation) {
    // Keep the size equal to the number of rows: one row too many does not compile, and one too
    // few leaves an entry with an empty name, which an empty operation would match.
    static const std::array<std::pair<std::string_view, Color>, 34> kColors{{
        {"blackColor", Color{0, 0, 0, 1}},
        {"darkGrayColor", Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {"lightGrayColor", Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
        {"whiteColor", Color{1, 1, 1, 1}},
        {"grayColor", Color{0.5, 0.5, 0.5, 1}},
        {"redColor", Color{1, 0, 0, 1}},
        {"greenColor", Color{0, 1, 0, 1}},
        {"blueColor", Color{0, 0, 1, 1}},
        {"cyanColor", Color{0, 1, 1, 1}},
        {"yellowColor", Color{1, 1, 0, 1}},
        {"magentaColor", Color{1, 0, 1, 1}},
        {"orangeColor", Color{1, 0.5, 0, 1}},
        {"purpleColor", Color{0.5, 0, 0.5, 1}},
        {"brownColor", Color{0.6, 0.4, 0.2, 1}},
        {"clearColor", Color{0, 0, 0, 0}},
        {"lightTextColor", Color{1, 1, 1, 0.6}},
        {"darkTextColor", Color{0, 0, 0, 1}},
        {"labelColor", Color{0, 0, 0, 1}},
        {"systemBackgroundColor", Color{1, 1, 1, 1}},
        {"secondarySystemBackgroundColor", rgb(242, 242, 247)},
        {"systemRedColor", rgb(255, 59, 48)},
        {"systemOrangeColor", rgb(255, 149, 0)},
        {"systemYellowColor", rgb(255, 204, 0)},
        {"systemGreenColor", rgb(52, 199, 89)},
        {"systemMintColor", rgb(0, 199, 190)},
        {"systemTealColor", rgb(48, 176, 199)},
        {"systemCyanColor", rgb(50, 173, 230)},
        {"systemBlueColor", rgb(0, 122, 255)},
        {"systemIndigoColor", rgb(88, 86, 214)},
        {"systemPurpleColor", rgb(175, 82, 222)},
        {"systemPinkColor", rgb(255, 45, 85)},
        {"systemBrownColor", rgb(162, 132, 94)},
        {"systemGrayColor", rgb(142, 142, 147)},
        {"tintColor", rgb(0, 122, 255)},
    }};
    // The scan stops at the first equal name, so a duplicate row further down would never be
    // reached.
    for (const auto& [name, color] : kColors) {
        if (name == operation) return color;
    }
    return std::nullopt;
}

}  // namespace pendra::platform
