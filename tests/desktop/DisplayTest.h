#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/desktop/DesktopWindow.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop::test {

// Tests that show windows: skipped without a display (CTest runs them under xvfb-run).
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        if (!gtk_is_initialized()) gtk_init();
    }

    // The app's window, shown, with an empty root view.
    std::shared_ptr<DesktopWindow> showAppWindow() {
        auto window = std::static_pointer_cast<DesktopWindow>(
            platform::createWindow(platform::mainScreenBounds()));
        window->setRootView(std::make_shared<platform::View>());
        window->makeKeyAndVisible();
        // Laid out: the root view has the window's size.
        EXPECT_TRUE(turnUntil([&] { return gtk_widget_get_mapped(window->contentWidget()) &&
                                           window->rootView()->frame.width > 0; }));
        return window;
    }
};

// Every widget below root (root included), depth first.
inline void eachWidget(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
    visit(root);
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        eachWidget(child, visit);
    }
}

// The widgets of a type below root.
inline std::vector<GtkWidget*> widgetsOfType(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> found;
    eachWidget(root, [&](GtkWidget* widget) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
    });
    return found;
}

// The label showing text below root, or null.
inline GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
    for (GtkWidget* label : widgetsOfType(root, GTK_TYPE_LABEL)) {
        if (text == gtk_label_get_text(GTK_LABEL(label))) return label;
    }
    return nullptr;
}

// The first event controller of a type on widget, or null.
inline GtkEventController* controllerOfType(GtkWidget* widget, GType type) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !found; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) found = controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

}  // namespace pendra::desktop::test
