/*
 * Builds a GTK window from a DialogSpec and reports the user's choice through a callback.
 * presentDialog creates a DialogWindow on the heap, and every signal handler gets it as its data.
 * A button click, Escape and the window's close button all end in DialogWindow::answer, the last
 * two by way of cancel, which applies the spec's Escape rule. answer runs the callback first and
 * then destroys the window, whose destroy signal deletes the DialogWindow, so nothing may touch it
 * after that.
 */
#include "platform/desktop/DesktopDialog.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace {

// State of one open dialog, owned by its window: the destroy handler deletes it. The widget
// pointers are borrowed and valid only as long as the window is.
struct DialogWindow {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    std::size_t buttonCount = 0;
    DialogSpec::Escape escape = DialogSpec::Escape::Dismisses;
    DialogAnswer done;

    void answer(std::optional<std::size_t> button) {
        if (!done) return;
        // Emptying done before the call makes a second answer do nothing, for example when the
        // callback itself leads to another close of this window.
        DialogAnswer answer = std::exchange(done, nullptr);
        std::optional<std::string> text;
        // The text is read while the entry still exists, and only for a chosen button; a dismissed
        // dialog passes no text.
        if (entry && button) text = gtk_editable_get_text(GTK_EDITABLE(entry));
        answer(button, std::move(text));
        // This deletes the object through the destroy handler, so it has to stay the last
        // statement.
        gtk_window_destroy(GTK_WINDOW(window));
    }

    void cancel() {
        if (escape == DialogSpec::Escape::Dismisses) {
            answer(std::nullopt);
        } else if (buttonCount > 0) {
            // With buttons "Retry" and "Cancel" the count is 2, so Escape answers index 1. Without
            // buttons nothing is answered and the window stays open.
            answer(buttonCount - 1);
        }
    }

    static void onClicked(GtkButton* button, gpointer data) {
        // Index 0 is stored as a null pointer, which looks the same as missing data; this works
        // because presentDialog sets the index on each button it connects.
        auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "pendra-button"));
        static_cast<DialogWindow*>(data)->answer(index);
    }

    static gboolean onEscape(GtkWidget*, GVariant*, gpointer data) {
        static_cast<DialogWindow*>(data)->cancel();
        return TRUE;
    }

    static gboolean onCloseRequest(GtkWindow*, gpointer data) {
        static_cast<DialogWindow*>(data)->cancel();
        // TRUE stops GTK's own handling, which would destroy the window even where cancel decided
        // to keep it.
        return TRUE;
    }
};

GtkWidget* wrappedLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    return label;
}

}  // namespace

void presentDialog(const DialogSpec& spec, DialogAnswer answer) {
    auto* dialog = new DialogWindow;
    dialog->done = std::move(answer);
    dialog->buttonCount = spec.buttons.size();
    dialog->escape = spec.escape;

    GtkWidget* window = gtk_window_new();
    dialog->window = window;
    // Connected swapped, so the handler gets the DialogWindow as its first argument instead of the
    // window.
    g_signal_connect_swapped(
        window, "destroy",
        G_CALLBACK(+[](gpointer data) { delete static_cast<DialogWindow*>(data); }), dialog);
    gtk_window_set_title(GTK_WINDOW(window), spec.windowTitle.c_str());
    if (spec.modal) gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    auto* main = spec.overApp ? DesktopWindow::keyWindow() : nullptr;
    if (main) {
        gtk_window_set_transient_for(GTK_WINDOW(window), main->gtkWindow());
        // When the app's window is destroyed, this one goes with it.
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
    if (!spec.message.empty()) {
        GtkWidget* message = wrappedLabel(spec.message);
        if (spec.messageSelectable) gtk_label_set_selectable(GTK_LABEL(message), TRUE);
        gtk_box_append(GTK_BOX(box), message);
    }
    if (spec.textField) {
        dialog->entry = gtk_entry_new();
        if (!spec.text.empty())
            gtk_editable_set_text(GTK_EDITABLE(dialog->entry), spec.text.c_str());
        if (spec.placeholder) {
            gtk_entry_set_placeholder_text(GTK_ENTRY(dialog->entry), spec.placeholder->c_str());
        }
        // Enter in the field answers the default button, like Enter anywhere else.
        gtk_entry_set_activates_default(GTK_ENTRY(dialog->entry), TRUE);
        gtk_box_append(GTK_BOX(box), dialog->entry);
    }

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), buttons);
    GtkWidget* chosen = nullptr;
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(spec.buttons[i].c_str());
        g_object_set_data(G_OBJECT(button), "pendra-button", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(&DialogWindow::onClicked), dialog);
        gtk_box_append(GTK_BOX(buttons), button);
        // A defaultButton past the end of the list matches nothing: no button is highlighted and
        // Enter has no default to activate.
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
                         gtk_callback_action_new(&DialogWindow::onEscape, dialog, nullptr)));
    gtk_widget_add_controller(window, keys);
    g_signal_connect(window, "close-request", G_CALLBACK(&DialogWindow::onCloseRequest), dialog);

    gtk_window_present(GTK_WINDOW(window));
    // The focus is set after the window is presented; the text field comes before the default
    // button so the user can type at once.
    if (dialog->entry) {
        gtk_widget_grab_focus(dialog->entry);
    } else if (chosen) {
        gtk_widget_grab_focus(chosen);
    }
}

}  // namespace pendra::desktop
