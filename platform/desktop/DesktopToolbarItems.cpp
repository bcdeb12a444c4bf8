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
    if (entry.style != item.style || entry.tint != item.tintColor) {
        // Plain items are bare text as on the phone; bordered ones keep the button's frame.
        if (item.style == BarButtonItem::Style::Bordered) {
            gtk_widget_remove_css_class(entry.widget, "flat");
        } else {
            gtk_widget_add_css_class(entry.widget, "flat");
        }
        std::string css;
        if (item.style == BarButtonItem::Style::Done || item.kind == BarButtonItem::Kind::Done) {
            css += "font-weight: bold;";
        }
        if (item.tintColor) css += "color: " + cssRgba(*item.tintColor) + ";";
        setWidgetCss(entry.widget, css.empty() ? "" : "* {" + css + "}");
        entry.style = item.style;
        entry.tint = item.tintColor;
    }
    if (entry.enabled != item.enabled) {
        gtk_widget_set_sensitive(entry.widget, item.enabled);
        entry.enabled = item.enabled;
    }
}

}  // namespace pendra::desktop
