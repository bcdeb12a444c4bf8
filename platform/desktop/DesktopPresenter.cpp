#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/Presenter.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace {

using Completion = std::function<void(std::size_t button, std::optional<std::string> text)>;

// One alert on screen: a small modal window over the app's window.
struct AlertDialog {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    std::size_t buttonCount = 0;
    Completion completion;

    // Runs the completion once, then takes the dialog away.
    void answer(std::size_t button) {
        if (!completion) return;
        Completion done = std::exchange(completion, nullptr);
        std::optional<std::string> text;
        if (entry) text = gtk_editable_get_text(GTK_EDITABLE(entry));
        done(button, std::move(text));
        gtk_window_destroy(GTK_WINDOW(window));
    }

    // Escape and the window's close button answer the last button, the way out. An alert
    // without buttons cannot be dismissed, as on the phone.
    void cancel() {
        if (buttonCount > 0) answer(buttonCount - 1);
    }

    static void onClicked(GtkButton* button, gpointer data) {
        auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "pendra-button"));
        static_cast<AlertDialog*>(data)->answer(index);
    }

    static gboolean onEscape(GtkWidget*, GVariant*, gpointer data) {
        static_cast<AlertDialog*>(data)->cancel();
        return TRUE;
    }

    static gboolean onCloseRequest(GtkWindow*, gpointer data) {
        static_cast<AlertDialog*>(data)->cancel();
        return TRUE;
    }
};

class DesktopPresenter final : public platform::Presenter {
public:
    void presentAlert(const platform::Alert& alert, Completion completion) override {
        auto* dialog = new AlertDialog;
        dialog->completion = std::move(completion);
        dialog->buttonCount = alert.buttons.size();

        GtkWidget* window = gtk_window_new();
        dialog->window = window;
        g_signal_connect_swapped(
            window, "destroy",
            G_CALLBACK(+[](gpointer data) { delete static_cast<AlertDialog*>(data); }), dialog);
        gtk_window_set_title(GTK_WINDOW(window), alert.title.c_str());
        gtk_window_set_modal(GTK_WINDOW(window), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        if (auto* main = DesktopWindow::keyWindow()) {
            gtk_window_set_transient_for(GTK_WINDOW(window), main->gtkWindow());
            gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
        }

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_top(box, 18);
        gtk_widget_set_margin_bottom(box, 18);
        gtk_widget_set_margin_start(box, 18);
        gtk_widget_set_margin_end(box, 18);
        gtk_window_set_child(GTK_WINDOW(window), box);
        if (!alert.title.empty()) {
            GtkWidget* title = gtk_label_new(alert.title.c_str());
            gtk_widget_add_css_class(title, "title-4");
            gtk_label_set_wrap(GTK_LABEL(title), TRUE);
            gtk_label_set_max_width_chars(GTK_LABEL(title), 40);
            gtk_box_append(GTK_BOX(box), title);
        }
        if (!alert.message.empty()) {
            GtkWidget* message = gtk_label_new(alert.message.c_str());
            gtk_label_set_wrap(GTK_LABEL(message), TRUE);
            gtk_label_set_max_width_chars(GTK_LABEL(message), 40);
            gtk_label_set_selectable(GTK_LABEL(message), TRUE);
            gtk_box_append(GTK_BOX(box), message);
        }
        if (alert.textField) {
            dialog->entry = gtk_entry_new();
            gtk_editable_set_text(GTK_EDITABLE(dialog->entry), alert.textField->c_str());
            // Enter in the field answers the first button, like Enter anywhere else.
            gtk_entry_set_activates_default(GTK_ENTRY(dialog->entry), TRUE);
            gtk_box_append(GTK_BOX(box), dialog->entry);
        }

        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        gtk_box_append(GTK_BOX(box), buttons);
        GtkWidget* first = nullptr;
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            GtkWidget* button = gtk_button_new_with_label(alert.buttons[i].c_str());
            g_object_set_data(G_OBJECT(button), "pendra-button", GSIZE_TO_POINTER(i));
            g_signal_connect(button, "clicked", G_CALLBACK(&AlertDialog::onClicked), dialog);
            gtk_box_append(GTK_BOX(buttons), button);
            if (!first) first = button;
        }
        if (first) {
            gtk_widget_add_css_class(first, "suggested-action");
            gtk_window_set_default_widget(GTK_WINDOW(window), first);
        }

        GtkEventController* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                             gtk_callback_action_new(&AlertDialog::onEscape, dialog, nullptr)));
        gtk_widget_add_controller(window, keys);
        g_signal_connect(window, "close-request", G_CALLBACK(&AlertDialog::onCloseRequest), dialog);

        gtk_window_present(GTK_WINDOW(window));
        if (dialog->entry) {
            gtk_widget_grab_focus(dialog->entry);
        } else if (first) {
            gtk_widget_grab_focus(first);
        }
    }

    void presentView(const std::shared_ptr<platform::View>& view, bool animated) override {
        auto* window = DesktopWindow::keyWindow();
        if (!window) {
            platform::systemLog().write("There is no window to present a view in.");
            return;
        }
        window->presentView(view, animated);
    }

    void dismissView(const std::shared_ptr<platform::View>& view, bool animated) override {
        if (auto* window = DesktopWindow::keyWindow()) window->dismissView(view, animated);
    }
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

Presenter& presenter() {
    static desktop::DesktopPresenter instance;
    return instance;
}

}  // namespace pendra::platform
