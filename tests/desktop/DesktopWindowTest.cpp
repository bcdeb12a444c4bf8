// The app's window on a display: the leaves the in-app browser uses realised with the core's
// values, and an overlay window lying over the app's content.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Presenter.h"
#include "tests/desktop/DisplayTest.h"
#include "tests/desktop/WindowPicture.h"

namespace pendra::desktop::test {
namespace {

using platform::BarButtonItem;

// Builds views in the app's window, finds the GTK widgets made for them by type or text, and
// checks their state, geometry, colours and drawn pixels. Changes to the core's objects reach the
// widgets at setNeedsDisplay, and the tests read them back right after it. Layout, mapping and
// callbacks come on later turns of the main loop, so those are awaited with turnUntil. The overlay
// test also depends on state the windows share: which window is key decides where a presented
// sheet goes.
class DesktopWindowOnADisplay : public DisplayTest {};

// The text colour after GTK has resolved its styles for the widget's current state, so a tint or
// an inherited colour shows here. Channels run from 0 to 1.
GdkRGBA colorOf(GtkWidget* widget) {
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    return color;
}

// First button under root whose whole label equals the text, or null. GTK gives a null label for a
// button that has none set, and comparing a std::string with null is undefined, hence the check
// before the comparison.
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
    // The lookups below follow with no turn of the main loop, so they rely on this call having
    // built the widgets already.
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

    // The same widget pointer is read again after the change: a new text must update the existing
    // GTK label, not replace it.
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
    // Bounds mean nothing until the window has laid out its content, so the wait goes on until the
    // forward button has moved past x = 200. The last run of the condition also leaves both
    // rectangles filled for the check below.
    ASSERT_TRUE(turnUntil([&] {
        return gtk_widget_compute_bounds(doneWidget, content, &doneBounds) &&
               gtk_widget_compute_bounds(forwardWidget, content, &forwardBounds) &&
               forwardBounds.origin.x > 200;
    }));
    EXPECT_LT(doneBounds.origin.x, 50);

    // Emitting a signal runs its handlers before returning, so a count still at 0 on the next
    // check shows that the handler put the action off.
    g_signal_emit_by_name(doneWidget, "clicked");
    // On a later turn, not inside the click.
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(turnUntil([&] { return done == 1; }));
    // An emitted signal reaches its handlers even when the button is insensitive, so this checks
    // that a disabled item's action is held back too. An absence can't be awaited; the 50 ms give
    // a deferred action time to show up.
    g_signal_emit_by_name(backWidget, "clicked");
    turnFor(std::chrono::milliseconds(50));
    EXPECT_EQ(back, 0);
    // Enabling the item changes the button already made for it, which is why backWidget is still
    // used here. Replacing the item list below is different: pointers to the old buttons must not
    // be used after that.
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

    auto spinners = widgetsOfType(content, GTK_TYPE_SPINNER);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(spinners[0])));
    EXPECT_TRUE(gtk_widget_is_visible(spinners[0]));
    // Stopping hides the spinner as well as halting it, and the widget stays in the tree, ready to
    // be started again.
    spinner->stopAnimating();
    window->setNeedsDisplay();
    EXPECT_FALSE(gtk_spinner_get_spinning(GTK_SPINNER(spinners[0])));
    EXPECT_FALSE(gtk_widget_is_visible(spinners[0]));
}

TEST_F(DesktopWindowOnADisplay, ToolbarItemsAreFlatTintedTextThatFitsAPhonesWidth) {
    auto window = showAppWindow();
    auto root = window->rootView();
    auto below = std::make_shared<platform::View>();
    // White from y = 700 to 800, behind the whole height of the bar (720 to 764), so that the
    // translucency check has a known colour to shine through.
    below->frame = {0, 700, 390, 100};
    below->backgroundColor = platform::Color::white();
    auto toolbar = std::make_shared<platform::Toolbar>();
    toolbar->frame = {0, 720, 320, 44};
    toolbar->barStyle = platform::Toolbar::BarStyle::Black;
    auto backButton = BarButtonItem::titled("\u25C4", BarButtonItem::Style::Plain, [] {});
    backButton->enabled = false;
    auto forwardButton = BarButtonItem::titled("\u25BA", BarButtonItem::Style::Plain, [] {});
    toolbar->items = {BarButtonItem::done([] {}), BarButtonItem::flexibleSpace(), backButton,
                      BarButtonItem::fixedSpace(20), forwardButton};
    root->addSubview(below);
    root->addSubview(toolbar);
    window->setNeedsDisplay();
    GtkWidget* content = window->contentWidget();
    // Looks the button up anew on each call, because the item list changes during the test. A
    // missing button is recorded as a failure and gives an empty rectangle, so the test goes on
    // without touching null.
    auto boundsOf = [&](const char* title) {
        graphene_rect_t bounds{};
        GtkWidget* button = buttonWithLabel(content, title);
        EXPECT_NE(button, nullptr) << title;
        if (button) {
            EXPECT_TRUE(gtk_widget_compute_bounds(button, content, &bounds));
        }
        return bounds;
    };
    ASSERT_TRUE(turnUntil([&] { return boundsOf("\u25BA").origin.x > 200; }));
    turnFor(std::chrono::milliseconds(100));

    // Every item inside the bar, with room at both ends, centred in its height.
    for (const char* title : {"Done", "\u25C4", "\u25BA"}) {
        const graphene_rect_t b = boundsOf(title);
        EXPECT_GE(b.origin.x, 4) << title;
        EXPECT_LE(b.origin.x + b.size.width, 320 - 4) << title;
        EXPECT_NEAR(b.origin.y + b.size.height / 2, 720 + 22, 1) << title;
    }
    // Done is bold; text is the system blue without a tint.
    GtkWidget* doneLabel = gtk_button_get_child(GTK_BUTTON(buttonWithLabel(content, "Done")));
    EXPECT_EQ(pango_font_description_get_weight(
                  pango_context_get_font_description(gtk_widget_get_pango_context(doneLabel))),
              PANGO_WEIGHT_BOLD);
    const GdkRGBA blue = colorOf(buttonWithLabel(content, "\u25BA"));
    EXPECT_NEAR(blue.red, 0, 0.01);
    EXPECT_NEAR(blue.green, 122 / 255.0, 0.01);
    EXPECT_NEAR(blue.blue, 1, 0.01);

    // A translucent black bar shows a little of the white below it.
    {
        // The point lies at the bar's mid-height, in the flexible space where no item draws. The
        // 54 fits a bar of 18 covering about 85% of white: 18 * 0.85 + 255 * 0.15 is about 53.6.
        Picture picture(*window);
        EXPECT_TRUE(near(picture.at(200, 742), 54, 54, 54, 4)) << picture.at(200, 742).red;
    }
    toolbar->translucent = false;
    // A caption gives a bordered item: flat all the same, in its tint.
    auto close = BarButtonItem::titled("Close", BarButtonItem::Style::Bordered, [] {});
    close->tintColor = platform::Color::white();
    // Only the first item is replaced; the space and the two arrows stay the same objects at the
    // same places in the list.
    toolbar->items[0] = close;
    window->setNeedsDisplay();
    ASSERT_TRUE(turnUntil([&] { return boundsOf("Close").size.width > 0; }));
    turnFor(std::chrono::milliseconds(100));
    // A new picture, taken after the bar turned opaque: the colour between the items is now
    // exactly the bar's own, which the padding checks below compare with.
    Picture picture(*window);
    const Picture::Pixel bar{18, 18, 18};
    EXPECT_TRUE(near(picture.at(200, 742), 18, 18, 18));
    struct Case {
        const char* title;
        // The strongest colour of its text.
        bool (*text)(const Picture::Pixel&);
    };
    // Limits are loose because smoothed glyph edges mix the text's colour with the bar's. For the
    // faded arrow, a third of the way from 18 to 255 is 18 + 79 = 97, inside 60 to 140, while a
    // full-strength blue would exceed it.
    const Case cases[] = {
        {"Close",
         [](const Picture::Pixel& p) { return p.red > 200 && p.green > 200 && p.blue > 200; }},
        {"\u25BA", [](const Picture::Pixel& p) { return p.red < 60 && p.blue > 200; }},
        // Faded: the blue at about a third over the bar.
        {"\u25C4", [](const Picture::Pixel& p) { return p.blue > 60 && p.blue < 140; }},
    };
    for (const auto& c : cases) {
        const graphene_rect_t b = boundsOf(c.title);
        // No background, border or shadow: the padding shows the bar.
        for (int dx : {1, 3}) {
            EXPECT_TRUE(near(picture.at(int(b.origin.x) + dx, int(b.origin.y + b.size.height / 2)),
                             18, 18, 18))
                << c.title;
        }
        // One pixel below the button's top edge, above the text: a border or a background would
        // show here.
        EXPECT_TRUE(near(picture.at(int(b.origin.x + b.size.width / 2), int(b.origin.y) + 1), 18,
                         18, 18))
            << c.title;
        // The pixel within the button that differs most from the bar stands for the text, as most
        // others are padding or blended edges.
        const Picture::Pixel text = picture.mostUnlike(b, bar);
        EXPECT_TRUE(c.text(text)) << c.title << ": " << text.red << "," << text.green << ","
                                  << text.blue;
    }
}

// GTK does not count a widget as its own ancestor, so a pick that lands on the content widget
// itself needs the equality test.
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
    // Takes a point in the app content's coordinates and converts it to the window's, which
    // gtk_widget_pick expects. The default flags pass over insensitive and untargetable widgets,
    // so the answer is the widget a click there would reach.
    auto pickAt = [&](double x, double y) {
        graphene_point_t in, out;
        graphene_point_init(&in, static_cast<float>(x), static_cast<float>(y));
        EXPECT_TRUE(gtk_widget_compute_point(app->contentWidget(), top, &in, &out));
        return gtk_widget_pick(top, out.x, out.y, GTK_PICK_DEFAULT);
    };
    ASSERT_TRUE(inside(pickAt(100, 100), app->contentWidget()));

    // The cast is unchecked: it relies on the desktop platform's createWindow making a
    // DesktopWindow.
    auto overlay = std::static_pointer_cast<DesktopWindow>(
        platform::createWindow(platform::mainScreenBounds()));
    overlay->setRootView(std::make_shared<platform::View>());
    // Made, not yet shown: nothing changes.
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    // The overlay is a layer inside the app's GTK window, not a second one, so picks and label
    // searches from top cover both.
    EXPECT_EQ(overlay->gtkWindow(), app->gtkWindow());
    EXPECT_FALSE(gtk_widget_get_mapped(overlay->contentWidget()));

    overlay->makeKeyAndVisible();
    EXPECT_EQ(DesktopWindow::keyWindow(), overlay.get());
    // Until the overlay has been given a size, a pick would fall through to the app's content.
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
    // Found with no turn in between: present puts the sheet into the tree at once, while didShow
    // and the mapping may come later.
    GtkWidget* shownLabel = labelWithText(overlay->contentWidget(), "In the overlay");
    ASSERT_NE(shownLabel, nullptr);
    EXPECT_TRUE(turnUntil([&] { return didShow && gtk_widget_get_mapped(shownLabel); }));

    overlay->setHidden(true);
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    // Searched from the whole GTK window, so the sheet must have left it altogether and not merely
    // moved to the app's content.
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
    // Drops the test's only reference while the overlay is still key. The checks follow at once,
    // so destroying it must itself hand the key back and take its widgets off the app's content,
    // without a setHidden first.
    overlay.reset();
    EXPECT_EQ(DesktopWindow::keyWindow(), app.get());
    EXPECT_TRUE(inside(pickAt(100, 100), app->contentWidget()));
}

}  // namespace
}  // namespace pendra::desktop::test
