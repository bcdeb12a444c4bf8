// The app's window on a display: the leaves the in-app browser uses realised with the core's
// values, and an overlay window lying over the app's content.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>

#include "platform/Presenter.h"
#include "tests/desktop/DisplayTest.h"

namespace pendra::desktop::test {
namespace {

using platform::BarButtonItem;

class DesktopWindowOnADisplay : public DisplayTest {};

GdkRGBA colorOf(GtkWidget* widget) {
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    return color;
}

GtkWidget* buttonWithLabel(GtkWidget* root, const std::string& text) {
    for (GtkWidget* button : widgetsOfType(root, GTK_TYPE_BUTTON)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(button));
        if (label && text == label) return button;
    }
    return nullptr;
}

TEST_F(DesktopWindowOnADisplay, LabelToolbarAndSpinnerShowTheCoresValues) {
    auto window = showAppWindow();
    auto root = window->rootView();

    auto label = std::make_shared<platform::Label>();
    label->frame = {5, 600, 385, 21};
    label->text = "Loading...";
    label->textColor = platform::Color::white();
    label->shadowColor = platform::Color{0, 0, 0, 1};
    label->userInteractionEnabled = false;
    int done = 0, back = 0, forward = 0;
    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->frame = {0, 800, 390, 44};
    toolbar->barStyle = platform::Toolbar::BarStyle::Black;
    auto closeButton = BarButtonItem::done([&] { ++done; });
    auto backButton = BarButtonItem::titled("\u25C4", BarButtonItem::Style::Plain, [&] { ++back; });
    backButton->enabled = false;
    auto forwardButton =
        BarButtonItem::titled("\u25BA", BarButtonItem::Style::Plain, [&] { ++forward; });
    forwardButton->tintColor = platform::Color{1, 0, 0, 1};
    toolbar->items = {closeButton, BarButtonItem::flexibleSpace(), backButton,
                      BarButtonItem::fixedSpace(20), forwardButton};
    auto spinner = std::make_shared<platform::ActivityIndicatorView>();
    spinner->frame = {185, 400, 20, 20};
    spinner->startAnimating();
    root->addSubview(label);
    root->addSubview(toolbar);
    root->addSubview(spinner);
    window->setNeedsDisplay();
    GtkWidget* content = window->contentWidget();

    GtkWidget* text = labelWithText(content, "Loading...");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(text)), PANGO_ELLIPSIZE_END);
    EXPECT_TRUE(gtk_label_get_single_line_mode(GTK_LABEL(text)));
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(text)), 0.0f);
    const GdkRGBA white = colorOf(text);
    EXPECT_EQ(white.red, 1.0f);
    EXPECT_EQ(white.green, 1.0f);
    EXPECT_EQ(white.blue, 1.0f);
    // No pointer target: clicks go to what lies below.
    EXPECT_FALSE(gtk_widget_get_can_target(gtk_widget_get_parent(text)));

    label->text = "https://example.org/";
    window->setNeedsDisplay();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(text)), "https://example.org/");

    GtkWidget* doneWidget = buttonWithLabel(content, "Done");
    GtkWidget* backWidget = buttonWithLabel(content, "\u25C4");
    GtkWidget* forwardWidget = buttonWithLabel(content, "\u25BA");
    ASSERT_NE(doneWidget, nullptr);
    ASSERT_NE(backWidget, nullptr);
    ASSERT_NE(forwardWidget, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(backWidget));
    EXPECT_TRUE(gtk_widget_get_sensitive(forwardWidget));
    EXPECT_EQ(colorOf(forwardWidget).red, 1.0f);
    EXPECT_EQ(colorOf(forwardWidget).green, 0.0f);
    // The flexible space takes the room left: the close button sits at the left end, the
    // others at the right.
    graphene_rect_t doneBounds, forwardBounds;
    ASSERT_TRUE(turnUntil([&] {
        return gtk_widget_compute_bounds(doneWidget, content, &doneBounds) &&
               gtk_widget_compute_bounds(forwardWidget, content, &forwardBounds) &&
               forwardBounds.origin.x > 200;
    }));
    EXPECT_LT(doneBounds.origin.x, 50);

    g_signal_emit_by_name(doneWidget, "clicked");
    // On a later turn, not inside the click.
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(turnUntil([&] { return done == 1; }));
    g_signal_emit_by_name(backWidget, "clicked");
    turnFor(std::chrono::milliseconds(50));
    EXPECT_EQ(back, 0);
    backButton->enabled = true;
    window->setNeedsDisplay();
    EXPECT_TRUE(gtk_widget_get_sensitive(backWidget));
    g_signal_emit_by_name(backWidget, "clicked");
    EXPECT_TRUE(turnUntil([&] { return back == 1; }));

    // A new item list gives new buttons.
    toolbar->items = {BarButtonItem::titled("Close", BarButtonItem::Style::Bordered, [] {})};
    window->setNeedsDisplay();
    EXPECT_EQ(buttonWithLabel(content, "Done"), nullptr);
    ASSERT_NE(buttonWithLabel(content, "Close"), nullptr);
    EXPECT_FALSE(gtk_widget_has_css_class(buttonWithLabel(content, "Close"), "flat"));

    auto spinners = widgetsOfType(content, GTK_TYPE_SPINNER);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(spinners[0])));
    EXPECT_TRUE(gtk_widget_is_visible(spinners[0]));
    spinner->stopAnimating();
    window->setNeedsDisplay();
    EXPECT_FALSE(gtk_spinner_get_spinning(GTK_SPINNER(spinners[0])));
    EXPECT_FALSE(gtk_widget_is_visible(spinners[0]));
}

bool inside(GtkWidget* widget, GtkWidget* ancestor) {
    return widget == ancestor || gtk_widget_is_ancestor(widget, ancestor);
}

TEST_F(DesktopWindowOnADisplay, OverlayLiesOverTheAppTakesInputAndHidesWhatItPresents) {
    auto app = showAppWindow();
    auto game = std::make_shared<platform::View>();
    game->frame = app->rootView()->bounds();
    app->rootView()->addSubview(game);
    app->setNeedsDisplay();
    GtkWidget* top = GTK_WIDGET(app->gtkWindow());
    auto pickAt = [&](double x, double y) {
        graphene_point_t in, out;
        graphene_point_init(&in, static_cast<float>(x), static_cast<float>(y));
        EXPECT_TRUE(gtk_widget_compute_point(app->contentWidget(), top, &in, &out));
        return gtk_widget_pick(top, out.x, out.y, GTK_PICK_DEFAULT);
    };
    ASSERT_TRUE(inside(pickAt(100, 100), app->contentWidget()));

    auto overlay = std::static_pointer_cast<DesktopWindow>(
        platform::createWindow(platform::mainScreenBounds()));
    overlay->setRootView(std::make_shared<platform::View>());
    // Made, not yet shown: nothing changes.
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    EXPECT_EQ(overlay->gtkWindow(), app->gtkWindow());
    EXPECT_FALSE(gtk_widget_get_mapped(overlay->contentWidget()));

    overlay->makeKeyAndVisible();
    EXPECT_EQ(DesktopWindow::keyWindow(), overlay.get());
    ASSERT_TRUE(turnUntil([&] { return gtk_widget_get_width(overlay->contentWidget()) > 0; }));
    EXPECT_TRUE(inside(pickAt(100, 100), overlay->contentWidget()));

    // What is presented while the overlay is key goes into it.
    auto sheet = std::make_shared<platform::View>();
    auto sheetLabel = std::make_shared<platform::Label>();
    sheetLabel->frame = {0, 0, 200, 21};
    sheetLabel->text = "In the overlay";
    sheet->addSubview(sheetLabel);
    bool didShow = false;
    platform::ModalPresentation presentation;
    presentation.view = sheet;
    presentation.didShow = [&] { didShow = true; };
    platform::presenter().present(presentation, false);
    GtkWidget* shownLabel = labelWithText(overlay->contentWidget(), "In the overlay");
    ASSERT_NE(shownLabel, nullptr);
    EXPECT_TRUE(turnUntil([&] { return didShow && gtk_widget_get_mapped(shownLabel); }));

    overlay->setHidden(true);
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    EXPECT_EQ(labelWithText(top, "In the overlay"), nullptr);
    EXPECT_TRUE(inside(pickAt(100, 100), app->contentWidget()));
    EXPECT_FALSE(inside(pickAt(100, 100), overlay->contentWidget()));
    // Its presentation went with it: taking it away finishes on a later turn.
    bool dismissed = false;
    platform::presenter().dismiss(sheet, true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(turnUntil([&] { return dismissed; }));

    // Shown again and then destroyed: the key goes back to the app's window.
    overlay->makeKeyAndVisible();
    EXPECT_EQ(DesktopWindow::keyWindow(), overlay.get());
    overlay.reset();
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    EXPECT_TRUE(inside(pickAt(100, 100), app->contentWidget()));
}

}  // namespace
}  // namespace pendra::desktop::test
