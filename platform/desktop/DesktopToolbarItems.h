#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/View.h"

typedef struct _GtkWidget GtkWidget;

namespace pendra::desktop {

// A toolbar's items as widgets in a horizontal box: one button per button item, drawn as the
// phone draws bar items (flat text in the item's tint, bold for the done kind, faded while
// disabled), flexible spaces that share the room left, fixed spaces of their width. A click on
// an enabled button runs its action on a later turn of the main loop, never inside the
// window's sync.
class DesktopToolbarItems {
public:
    // box: a horizontal GtkBox, kept referenced.
    explicit DesktopToolbarItems(GtkWidget* box);
    ~DesktopToolbarItems();
    DesktopToolbarItems(const DesktopToolbarItems&) = delete;
    DesktopToolbarItems& operator=(const DesktopToolbarItems&) = delete;

    // Widgets are made again only when the item list changes; values are applied when they
    // differ from what is shown.
    void sync(const platform::Toolbar& toolbar);

private:
    struct Entry {
        std::shared_ptr<platform::BarButtonItem> item;
        GtkWidget* widget = nullptr;
        std::string title;
        double width = -1;
        std::optional<bool> enabled;
    };
    void rebuild(const platform::Toolbar& toolbar);
    static void apply(Entry& entry);

    GtkWidget* box_;
    std::vector<Entry> entries_;
};

}  // namespace pendra::desktop
