/*
 * Captures a window's drawn content and lets a test check colours in it. The constructor has the
 * window write a PNG to the temporary folder, turns the main loop until the completion callback
 * reports, then decodes the file into one pixel buffer. The lookups read that buffer alone, so
 * later redraws of the window do not show in an existing object.
 */
#pragma once

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopWindow.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop::test {

// The window's content as drawn, as 8-bit RGBA rows.
class Picture {
public:
    explicit Picture(DesktopWindow& window) {
        gchar* file = g_build_filename(g_get_tmp_dir(), "pendra-window-test.png", nullptr);
        std::optional<std::string> error;
        window.saveScreenshot(file, [&](std::string why) { error = std::move(why); });
        EXPECT_TRUE(turnUntil([&] { return error.has_value(); }));
        EXPECT_EQ(error.value_or("none"), "");
        GdkTexture* texture = gdk_texture_new_from_filename(file, nullptr);
        g_remove(file);
        g_free(file);
        if (!texture) {
            ADD_FAILURE() << "no picture";
            return;
        }
        width_ = gdk_texture_get_width(texture);
        height_ = gdk_texture_get_height(texture);
        pixels_.resize(std::size_t(width_) * height_ * 4);
        // Memory order B, G, R, A on little-endian machines.
        gdk_texture_download(texture, pixels_.data(), std::size_t(width_) * 4);
        g_object_unref(texture);
    }

    struct Pixel {
        int red = 0, green = 0, blue = 0;
    };
    [[nodiscard]] Pixel at(int x, int y) const {
        // Also the path after a failed load: width and height stay 0, so each lookup yields -1
        // channels, which no real pixel has.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
        // Rows are packed without padding: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3) *
        // 4 = 92.
        const std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
        return {p[2], p[1], p[0]};
    }
    // The pixel in the rectangle that is furthest from the given colour.
    [[nodiscard]] Pixel mostUnlike(const graphene_rect_t& r, Pixel colour) const {
        Pixel best = colour;
        // An empty rectangle returns the given colour itself.
        int distance = -1;
        // Edges truncate to whole pixels: origin 10.6 with height 5 covers rows 10 to 14.
        for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y) {
            for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x) {
                const Pixel p = at(x, y);
                const int d = std::abs(p.red - colour.red) + std::abs(p.green - colour.green) +
                              std::abs(p.blue - colour.blue);
                if (d > distance) {
                    distance = d;
                    best = p;
                }
            }
        }
        return best;
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// The slack is inclusive and applies per channel: 203 passes for 200, 204 does not.
inline bool near(const Picture::Pixel& p, int red, int green, int blue, int slack = 3) {
    return std::abs(p.red - red) <= slack && std::abs(p.green - green) <= slack &&
           std::abs(p.blue - blue) <= slack;
}

}  // namespace pendra::desktop::test
