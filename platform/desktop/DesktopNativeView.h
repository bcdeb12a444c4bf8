#pragma once

typedef struct _GtkWidget GtkWidget;

namespace pendra::desktop {

// A view of the core's tree that the desktop shows with a widget of its own (the web views).
// The window places that widget at the view's frame instead of making one.
class DesktopNativeView {
public:
    virtual ~DesktopNativeView() = default;
    [[nodiscard]] virtual GtkWidget* nativeWidget() = 0;
};

}  // namespace pendra::desktop
