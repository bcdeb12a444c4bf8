#pragma once

#include <string>

#include "platform/View.h"

typedef struct _GtkWidget GtkWidget;

namespace pendra::desktop {

// "rgba(r,g,b,a)" for a style sheet, whatever the user's locale writes as a decimal point.
[[nodiscard]] std::string cssRgba(const platform::Color& color);

// Gives the widget a style sheet of its own ("* { ... }" rules reach that widget only),
// replacing the one it had from here; the empty text takes it away. The text it has already
// costs nothing, so callers may give it on every sync.
void setWidgetCss(GtkWidget* widget, const std::string& css);

}  // namespace pendra::desktop
