#include "platform/desktop/DesktopToolbarItems.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/desktop/DesktopCss.h"

namespace pendra::desktop {

namespace {

using platform::BarButtonItem;

// The title of the platform's own "Done" button.
constexpr const char* kDoneTitle = "Done";
// The phone's bar items: text in the item's tint, the system blue without one, at the bar
// item font size; a disabled item is its tint faded.
constexpr platform::Color kSystemBlue{0, 122.0 / 255, 1, 1};
constexpr int kItemFontPixels = 17;
// Written out: a number printed with the C library would take the user's decimal point.
constexpr const char* kDisabledOpacity = "0.35";
constexpr double kHoverAlpha = 0.12;
constexpr double kPressedAlpha = 0.24;

// A bar item is bare text on the bar: none of the toolkit button's background, border, shadow
// or minimum size, and little padding, so a phone's row of items fits a phone-wide bar.
std::string itemCss(const BarButtonItem& item) {
    const platform::Color tint = item.tintColor.value_or(kSystemBlue);
    const bool bold =
        item.style == BarButtonItem::Style::Done || item.kind == BarButtonItem::Kind::Done;
    auto highlight = [&](double alpha) {
        return cssRgba(platform::Color{tint.red, tint.green, tint.blue, alpha});
    };
    return "* { color: " + cssRgba(tint) +
           "; background: none; border: none; box-shadow: none;"
           " min-width: 0; min-height: 0; padding: 6px 8px; border-radius: 6px;"
           " font-size: " + std::to_string(kItemFontPixels) + "px; font-weight: " +
           (bold ? "bold" : "normal") + "; }"
           " *:hover { background-color: " + highlight(kHoverAlpha) + "; }"
           " *:active { background-color: " + highlight(kPressedAlpha) + "; }"
           " *:disabled { background: none; opacity: " + std::string(kDisabledOpacity) + "; }";
}

void onClicked(GtkButton*, gpointer data) {
    auto item = static_cast<std::weak_ptr<BarButtonItem>*>(data)->lock();
    if (!item || !item->enabled || !item->action) return;
    platform::mainRunLoop().dispatchMain([weak = std::weak_ptr<BarButtonItem>(item)] {
        // Disabled or dropped meanwhile: the tap no longer counts.
        auto tapped = weak.lock();
        if (tapped && tapped->enabled && tapped->action) {
            auto action = tapped->action;
            action();
        }
    });
}

bool isButton(BarButtonItem::Kind kind) {
    return kind == BarButtonItem::Kind::Done || kind == BarButtonItem::Kind::Titled;
}

}  // namespace

DesktopToolbarItems::DesktopToolbarItems(GtkWidget* box) : box_(GTK_WIDGET(g_object_ref(box))) {}

DesktopToolbarItems::~DesktopToolbarItems() {
    for (auto& entry : entries_) gtk_box_remove(GTK_BOX(box_), entry.widget);
    g_object_unref(box_);
}

void DesktopToolbarItems::sync(const platform::Toolbar& toolbar) {
    const bool same = toolbar.items.size() == entries_.size() &&
                      std::equal(toolbar.items.begin(), toolbar.items.end(), entries_.begin(),
                                 [](const auto& item, const Entry& entry) {
                                     return item == entry.item && item &&
                                            item->kind == entry.item->kind;
                                 });
    if (!same) rebuild(toolbar);
    for (auto& entry : entries_) apply(entry);
}

void DesktopToolbarItems::rebuild(const platform::Toolbar& toolbar) {
    for (auto& entry : entries_) gtk_box_remove(GTK_BOX(box_), entry.widget);
    entries_.clear();
    for (const auto& item : toolbar.items) {
        if (!item) continue;
        Entry entry;
        entry.item = item;
        if (isButton(item->kind)) {
            entry.widget = gtk_button_new_with_label("");
            g_signal_connect_data(
                entry.widget, "clicked", G_CALLBACK(onClicked),
                new std::weak_ptr<BarButtonItem>(item),
                [](gpointer data, GClosure*) {
                    delete static_cast<std::weak_ptr<BarButtonItem>*>(data);
                },
                GConnectFlags(0));
            gtk_widget_set_valign(entry.widget, GTK_ALIGN_CENTER);
            // A tap on the bar leaves the keyboard with the page.
            gtk_widget_set_focus_on_click(entry.widget, FALSE);
        } else {
            entry.widget = gtk_fixed_new();
            gtk_widget_set_can_target(entry.widget, FALSE);
            gtk_widget_set_hexpand(entry.widget, item->kind == BarButtonItem::Kind::FlexibleSpace);
        }
        gtk_box_append(GTK_BOX(box_), entry.widget);
        entries_.push_back(std::move(entry));
    }
}

void DesktopToolbarItems::apply(Entry& entry) {
    const BarButtonItem& item = *entry.item;
    if (item.kind == BarButtonItem::Kind::FixedSpace) {
        if (entry.width != item.width) {
            const int width = std::isfinite(item.width)
                                  ? std::max(0, static_cast<int>(std::lround(item.width)))
                                  : 0;
            gtk_widget_set_size_request(entry.widget, width, -1);
            entry.width = item.width;
        }
        return;
    }
    if (!isButton(item.kind)) return;
    const std::string title = item.kind == BarButtonItem::Kind::Done ? kDoneTitle : item.title;
    if (title != entry.title) {
        gtk_button_set_label(GTK_BUTTON(entry.widget), title.c_str());
        entry.title = title;
    }
    // Bordered items look as plain ones do: the phone's bar items have no frame.
    setWidgetCss(entry.widget, itemCss(item));
    if (entry.enabled != item.enabled) {
        gtk_widget_set_sensitive(entry.widget, item.enabled);
        entry.enabled = item.enabled;
    }
}

}  // namespace pendra::desktop
