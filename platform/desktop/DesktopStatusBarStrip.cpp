/*
 * Draws a phone-style status bar into a GTK drawing area and passes clicks on it to a callback.
 * sync() copies the bar's state into a snapshot and queues a redraw when it differs; GTK later
 * calls draw(), which works from that snapshot and the current time. A one-shot timer that sets
 * itself again keeps the clock current. GTK and the timer hold raw pointers to the native struct,
 * so the destructor cuts those links before the struct goes.
 */
#include "platform/desktop/DesktopStatusBarStrip.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/desktop/DesktopStatusBar.h"

namespace pendra::desktop {

namespace {

// The phone's status bar clock: semibold, 17 points on a notched phone's bar, smaller on the
// lower bars (12 on a 20-point bar). The glyphs scale with it.
constexpr double kClockPixels = 17;
constexpr double kClockShareOfBar = 0.6;
constexpr double kGlyphHeight = 11;
constexpr double kGlyphGap = 5;
constexpr double kRightMargin = 6;
// Signal bars.
constexpr double kSignalBarWidth = 3;
constexpr double kSignalBarGap = 1.7;
constexpr double kSignalHeights[] = {4.5, 6.5, 8.5, 11};
constexpr double kSignalWidth = 4 * kSignalBarWidth + 3 * kSignalBarGap;
// Wifi: a wedge and two arcs about the fan's foot.
constexpr double kWifiRadii[] = {3.4, 6.8, 10.2};
constexpr double kWifiStroke = 2.1;
// The outer arc's stroke reaches 10.2 + 2.1 / 2 = 11.25 from the foot. At 45 degrees to either
// side that is about 7.95, or 15.9 across, which fits in 16.
constexpr double kWifiWidth = 16;
// Battery: an outlined body, full, with a nub on its right.
constexpr double kBatteryWidth = 22;
constexpr double kBatteryHeight = 11.5;
constexpr double kBatteryRadius = 3.5;
constexpr double kBatteryInset = 2;
constexpr double kNubGap = 1;
constexpr double kNubWidth = 1.5;
constexpr double kNubHeight = 4;
constexpr double kOutlineAlpha = 0.4;
// Comes to 17.1 + 5 + 16 + 5 + 22 + 1 + 1.5 = 67.6 units. draw() places the group by this sum and
// steps x by the same widths and gaps, so a change to one needs the other.
constexpr double kGlyphsWidth =
    kSignalWidth + kGlyphGap + kWifiWidth + kGlyphGap + kBatteryWidth + kNubGap + kNubWidth;
constexpr gint64 kMinuteMicroseconds = 60 * G_USEC_PER_SEC;

// Adds a closed path and leaves filling or stroking to the caller, so several shapes can share one
// fill. The radius is cut to half the shorter side to keep the corner arcs from overlapping.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height,
                      double radius) {
    radius = std::min({radius, width / 2, height / 2});
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -quarter, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, quarter);
    cairo_arc(cr, x + radius, y + height - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// Each glyph from its left edge x, standing on `bottom`, drawn in units of u pixels.
void drawSignal(cairo_t* cr, double x, double bottom, double u) {
    for (double height : kSignalHeights) {
        roundedRectangle(cr, x, bottom - height * u, kSignalBarWidth * u, height * u, u);
        x += (kSignalBarWidth + kSignalBarGap) * u;
    }
    cairo_fill(cr);
}

void drawWifi(cairo_t* cr, double x, double bottom, double u) {
    const double cx = x + kWifiWidth * u / 2;
    // Cairo's y axis points down, so negative angles lie above the foot: -135 to -45 degrees is
    // the upward quarter.
    constexpr double from = -3 * std::numbers::pi / 4, to = -std::numbers::pi / 4;
    cairo_move_to(cr, cx, bottom);
    cairo_arc(cr, cx, bottom, kWifiRadii[0] * u, from, to);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, kWifiStroke * u);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double radius : {kWifiRadii[1], kWifiRadii[2]}) {
        // Without a new sub-path, cairo would join the end of one arc to the start of the next
        // with a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, bottom, radius * u, from, to);
    }
    cairo_stroke(cr);
}

// Takes the vertical middle where the other glyphs take a bottom edge. The outline and nub share
// the faded colour; the full colour is set again for the charge inside.
void drawBattery(cairo_t* cr, double x, double middle, double u, const GdkRGBA& colour) {
    const double top = middle - kBatteryHeight * u / 2;
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, kOutlineAlpha);
    cairo_set_line_width(cr, u);
    // A stroke is centred on its path, so a line u wide needs the path u / 2 inside the edge and
    // one unit smaller each way. The outer edge then measures 22 by 11.5 units.
    roundedRectangle(cr, x + u / 2, top + u / 2, (kBatteryWidth - 1) * u,
                     (kBatteryHeight - 1) * u, kBatteryRadius * u);
    cairo_stroke(cr);
    roundedRectangle(cr, x + (kBatteryWidth + kNubGap) * u, middle - kNubHeight * u / 2,
                     kNubWidth * u, kNubHeight * u, kNubWidth * u / 2);
    cairo_fill(cr);
    gdk_cairo_set_source_rgba(cr, &colour);
    const double inset = kBatteryInset * u;
    // At u = 1 the charge is 22 - 4 = 18 by 11.5 - 4 = 7.5, with a corner radius of 3.5 - 1 = 2.5.
    roundedRectangle(cr, x + inset, top + inset, kBatteryWidth * u - 2 * inset,
                     kBatteryHeight * u - 2 * inset, (kBatteryRadius - kBatteryInset / 2) * u);
    cairo_fill(cr);
}

}  // namespace

// Callbacks receive this struct's address as their data, so it must stay where it is on the heap
// for as long as they are connected.
struct DesktopStatusBarStrip::native {
    // What the strip shows; a change redraws it.
    struct Shown {
        bool visible = false;
        int width = 0, height = 0;
        int style = platform::StatusBarStyleDefault;
        bool notched = false;
        bool operator==(const Shown&) const = default;
    };

    std::function<void()> tapped;
    GtkWidget* area = nullptr;
    GtkGesture* click = nullptr;
    guint minuteTimer = 0;
    Shown shown;

    static void onDraw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
        static_cast<native*>(data)->draw(cr, width, height);
    }

    static void onPressed(GtkGestureClick* gesture, int, double, double, gpointer) {
        // Claiming the sequence on the press makes GTK deny it to other gestures that would
        // otherwise go on following the same click.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }

    static void onReleased(GtkGestureClick*, int, double, double, gpointer data) {
        auto* self = static_cast<native*>(data);
        if (self->tapped) self->tapped();
    }

    // The clock turns over at the start of each minute.
    void scheduleMinute() {
        // The remainder is the time already spent in this minute. With 14,750,000 microseconds
        // left the timer is set to 14,751 ms; the extra millisecond makes up for the truncating
        // division, which could otherwise fire just before the minute turns and redraw the old
        // time.
        const gint64 untilNext = kMinuteMicroseconds - g_get_real_time() % kMinuteMicroseconds;
        minuteTimer = g_timeout_add(static_cast<guint>(untilNext / 1000 + 1), &onMinute, this);
    }

    static gboolean onMinute(gpointer data) {
        auto* self = static_cast<native*>(data);
        gtk_widget_queue_draw(self->area);
        // Measures the wait afresh, so delays do not add up from minute to minute. minuteTimer
        // then names the new source, and returning G_SOURCE_REMOVE ends just the one that fired.
        self->scheduleMinute();
        return G_SOURCE_REMOVE;
    }

    void draw(cairo_t* cr, int width, int height) const {
        GdkRGBA colour{0, 0, 0, 1};
        if (shown.style == platform::StatusBarStyleLightContent) colour = GdkRGBA{1, 1, 1, 1};
        // The bar's height sets the scale: 20 gives a 12-pixel font and u of about 0.71, 24 gives
        // round(14.4) = 14, and 44 gives 26, which is capped at 17 for u = 1.
        const double font = std::min(kClockPixels, std::round(height * kClockShareOfBar));
        const double u = font / kClockPixels;
        const double middle = height / 2.0;
        // A notched bar has its items in the ears either side of the notch (the middle third).
        const double clockCentre = shown.notched ? width / 6.0 : width / 2.0;
        // On a notched bar 390 wide the group is centred on 325 and starts at 325 - 33.8 = 291.2.
        // On a plain 20-point bar 375 wide it starts near 323, leaving the scaled margin at the
        // right.
        const double glyphsLeft = shown.notched ? 5 * width / 6.0 - kGlyphsWidth * u / 2
                                                : width - (kRightMargin + kGlyphsWidth) * u;

        GDateTime* now = g_date_time_new_now_local();
        gchar* clock = g_date_time_format(now, "%-H:%M");
        g_date_time_unref(now);
        PangoLayout* layout = gtk_widget_create_pango_layout(area, clock);
        g_free(clock);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, "Sans");
        pango_font_description_set_weight(description, PANGO_WEIGHT_SEMIBOLD);
        // An absolute size ignores the font resolution setting, which keeps the text in proportion
        // to the glyphs.
        pango_font_description_set_absolute_size(description, font * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        gdk_cairo_set_source_rgba(cr, &colour);
        // Centred by its ink, as digits have no descenders.
        cairo_move_to(cr, std::round(clockCentre - logical.width / 2.0),
                      std::round(middle - ink.y - ink.height / 2.0));
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);

        const double bottom = middle + kGlyphHeight * u / 2;
        double x = glyphsLeft;
        drawSignal(cr, x, bottom, u);
        x += (kSignalWidth + kGlyphGap) * u;
        drawWifi(cr, x, bottom, u);
        x += (kWifiWidth + kGlyphGap) * u;
        drawBattery(cr, x, middle, u, colour);
    }
};

DesktopStatusBarStrip::DesktopStatusBarStrip(std::function<void()> tapped)
    : native_(std::make_unique<native>()) {
    auto& n = *native_;
    n.tapped = std::move(tapped);
    // Sinking the floating reference makes it the strip's own, so the area stays valid until the
    // destructor's unref even if the window lets go of it first.
    n.area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
    // Has to agree with the default Shown, because sync() leaves the widget alone while nothing
    // differs from that.
    gtk_widget_set_visible(n.area, FALSE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(n.area), &native::onDraw, &n, nullptr);
    n.click = gtk_gesture_click_new();
    g_signal_connect(n.click, "pressed", G_CALLBACK(&native::onPressed), &n);
    g_signal_connect(n.click, "released", G_CALLBACK(&native::onReleased), &n);
    // Owned by the area.
    gtk_widget_add_controller(n.area, GTK_EVENT_CONTROLLER(n.click));
    n.scheduleMinute();
}

// The window may still hold the area after the unref, so the timer, draw function and click
// handlers are detached first; a later draw or click would otherwise use freed memory. The gesture
// belongs to the area and must be disconnected while the area is still held.
DesktopStatusBarStrip::~DesktopStatusBarStrip() {
    auto& n = *native_;
    if (n.minuteTimer) g_source_remove(n.minuteTimer);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(n.area), nullptr, nullptr, nullptr);
    g_signal_handlers_disconnect_by_data(n.click, &n);
    g_object_unref(n.area);
}

GtkWidget* DesktopStatusBarStrip::widget() const { return native_->area; }

void DesktopStatusBarStrip::sync() {
    auto& n = *native_;
    const DesktopStatusBar& bar = desktopStatusBar();
    const platform::Rect frame = bar.frame();
    native::Shown now;
    now.width = std::max(0, static_cast<int>(std::lround(frame.width)));
    now.height = std::max(0, static_cast<int>(std::lround(frame.height)));
    // A hidden bar has an empty frame, so hiding needs no test of its own here.
    now.visible = now.width > 0 && now.height > 0;
    now.style = bar.style();
    now.notched = bar.profile().notched;
    if (now == n.shown) return;
    n.shown = now;
    gtk_widget_set_visible(n.area, now.visible);
    if (now.visible) gtk_widget_set_size_request(n.area, now.width, now.height);
    gtk_widget_queue_draw(n.area);
}

}  // namespace pendra::desktop
