#pragma once

typedef struct _GtkApplication GtkApplication;

namespace pendra::desktop {

// The application object while platform::applicationMain runs, otherwise null; windows are
// made for it.
[[nodiscard]] GtkApplication* gtkApplication();

}  // namespace pendra::desktop
