#include "platform/desktop/DesktopCss.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pendra::desktop {

namespace {

constexpr const char* kProviderKey = "pendra-css";

// A widget's own style sheet and the text it was last given.
struct StyleSheet {
    GtkCssProvider* provider;
    std::string text;
};

}  // namespace

std::string cssRgba(const platform::Color& color) {
    auto channel = [](double c) {
        return std::to_string(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    };
    // Not printf: the toolkit sets the user's locale, whose decimal point may be a comma.
    char alpha[16];
    auto end = std::to_chars(alpha, alpha + sizeof(alpha), std::clamp(color.alpha, 0.0, 1.0),
                             std::chars_format::fixed, 3)
                   .ptr;
    return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) +
           "," + std::string(alpha, end) + ")";
}

void setWidgetCss(GtkWidget* widget, const std::string& css) {
    auto* sheet = static_cast<StyleSheet*>(g_object_get_data(G_OBJECT(widget), kProviderKey));
    if (!sheet) {
        if (css.empty()) return;
        sheet = new StyleSheet{gtk_css_provider_new(), {}};
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(sheet->provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(widget), kProviderKey, sheet, [](gpointer data) {
            auto* dropped = static_cast<StyleSheet*>(data);
            g_object_unref(dropped->provider);
            delete dropped;
        });
    }
    // Parsing restyles the widget: the same text again is left alone.
    if (css == sheet->text) return;
    gtk_css_provider_load_from_data(sheet->provider, css.c_str(), -1);
    sheet->text = css;
}

}  // namespace pendra::desktop
