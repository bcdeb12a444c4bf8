#include "platform/desktop/DesktopCss.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pendra::desktop {

namespace {

constexpr const char* kProviderKey = "pendra-css";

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
    auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), kProviderKey));
    if (!provider) {
        if (css.empty()) return;
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(widget), kProviderKey, provider, g_object_unref);
    }
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
}

}  // namespace pendra::desktop
