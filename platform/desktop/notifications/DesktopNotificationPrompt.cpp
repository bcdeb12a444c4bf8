#include "platform/desktop/notifications/DesktopNotificationPrompt.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace {

// Button index chosen, or none for Escape and the window's close button.
using Choice =
    std::function<void(std::optional<std::size_t> button, std::optional<std::string> text)>;

struct PromptSpec {
    std::string windowTitle;
    std::string heading;
    std::string message;
    bool textField = false;
    std::optional<std::string> placeholder;
    std::vector<std::string> buttons;
    // Enter and the initial focus go to this button.
    std::size_t defaultButton = 0;
    // Placed over the app's window. A text field answers a notification, which may come
    // while that window is minimised: it stands on its own.
    bool overApp = true;
};

struct PromptWindow {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    Choice choice;

    void answer(std::optional<std::size_t> button) {
        if (!choice) return;
        Choice done = std::exchange(choice, nullptr);
        std::optional<std::string> text;
        if (entry && button) text = gtk_editable_get_text(GTK_EDITABLE(entry));
        done(button, std::move(text));
        gtk_window_destroy(GTK_WINDOW(window));
    }

    static void onClicked(GtkButton* button, gpointer data) {
        auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "pendra-button"));
        static_cast<PromptWindow*>(data)->answer(index);
    }

    static gboolean onEscape(GtkWidget*, GVariant*, gpointer data) {
        static_cast<PromptWindow*>(data)->answer(std::nullopt);
        return TRUE;
    }

    static gboolean onCloseRequest(GtkWindow*, gpointer data) {
        static_cast<PromptWindow*>(data)->answer(std::nullopt);
        return TRUE;
    }
};

GtkWidget* wrappedLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    return label;
}

void present(const PromptSpec& spec, Choice choice) {
    auto* prompt = new PromptWindow;
    prompt->choice = std::move(choice);

    GtkWidget* window = gtk_window_new();
    prompt->window = window;
    g_signal_connect_swapped(
        window, "destroy",
        G_CALLBACK(+[](gpointer data) { delete static_cast<PromptWindow*>(data); }), prompt);
    gtk_window_set_title(GTK_WINDOW(window), spec.windowTitle.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Not modal: the app goes on running while the question is open.
    auto* main = spec.overApp ? DesktopWindow::keyWindow() : nullptr;
    if (main) {
        gtk_window_set_transient_for(GTK_WINDOW(window), main->gtkWindow());
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 18);
    gtk_widget_set_margin_bottom(box, 18);
    gtk_widget_set_margin_start(box, 18);
    gtk_widget_set_margin_end(box, 18);
    gtk_window_set_child(GTK_WINDOW(window), box);
    if (!spec.heading.empty()) {
        GtkWidget* heading = wrappedLabel(spec.heading);
        gtk_widget_add_css_class(heading, "title-4");
        gtk_box_append(GTK_BOX(box), heading);
    }
    if (!spec.message.empty()) gtk_box_append(GTK_BOX(box), wrappedLabel(spec.message));
    if (spec.textField) {
        prompt->entry = gtk_entry_new();
        if (spec.placeholder) {
            gtk_entry_set_placeholder_text(GTK_ENTRY(prompt->entry), spec.placeholder->c_str());
        }
        gtk_entry_set_activates_default(GTK_ENTRY(prompt->entry), TRUE);
        gtk_box_append(GTK_BOX(box), prompt->entry);
    }

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), buttons);
    GtkWidget* chosen = nullptr;
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(spec.buttons[i].c_str());
        g_object_set_data(G_OBJECT(button), "pendra-button", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(&PromptWindow::onClicked), prompt);
        gtk_box_append(GTK_BOX(buttons), button);
        if (i == spec.defaultButton) chosen = button;
    }
    if (chosen) {
        gtk_widget_add_css_class(chosen, "suggested-action");
        gtk_window_set_default_widget(GTK_WINDOW(window), chosen);
    }

    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_callback_action_new(&PromptWindow::onEscape, prompt, nullptr)));
    gtk_widget_add_controller(window, keys);
    g_signal_connect(window, "close-request", G_CALLBACK(&PromptWindow::onCloseRequest), prompt);

    gtk_window_present(GTK_WINDOW(window));
    if (prompt->entry) {
        gtk_widget_grab_focus(prompt->entry);
    } else if (chosen) {
        gtk_widget_grab_focus(chosen);
    }
}

}  // namespace

void DesktopNotificationPrompt::askPermission(const std::string& appName,
                                              std::function<void(bool allowed)> answer) {
    std::string question = "Allow \u201c" + appName + "\u201d to show notifications?";
    PromptSpec spec;
    spec.windowTitle = question;
    spec.heading = question;
    spec.message = "Notifications may include alerts, sounds and icon badges.";
    spec.buttons = {"Don't Allow", "Allow"};
    spec.defaultButton = 1;
    present(spec, [answer = std::move(answer)](std::optional<std::size_t> button,
                                               std::optional<std::string>) {
        answer(button == std::size_t{1});
    });
}

void DesktopNotificationPrompt::askText(
    const TextRequest& request, std::function<void(std::optional<std::string> text)> answer) {
    PromptSpec spec;
    spec.windowTitle = request.title;
    spec.heading = request.title;
    spec.message = request.message;
    spec.textField = true;
    spec.overApp = false;
    spec.placeholder = request.placeholder;
    spec.buttons = {request.buttonTitle};
    present(spec, [answer = std::move(answer)](std::optional<std::size_t> button,
                                               std::optional<std::string> text) {
        answer(button ? std::move(text) : std::nullopt);
    });
}

}  // namespace pendra::desktop
