// Modal presentation in the app's window: each presentation and transition style, animated and
// not, with the platform's callbacks in order; sheets taken away by the user.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/Presenter.h"
#include "tests/desktop/DisplayTest.h"

namespace pendra::desktop::test {
namespace {

using platform::ModalPresentationStyle;
using platform::ModalTransitionStyle;

// Each call of presentation() replaces view, so view and frameAtWillShow belong to the latest
// presentation, while calls keeps growing until a test clears it. The callbacks point into the
// fixture, so a presentation has to be over before its test ends.
class DesktopPresenterOnADisplay : public DisplayTest {
protected:
    // A view to present, with a label to find its widget by, and callbacks that note their
    // calls in `calls`.
    platform::ModalPresentation presentation(ModalPresentationStyle style,
                                             ModalTransitionStyle transition) {
        view = std::make_shared<platform::View>();
        auto label = std::make_shared<platform::Label>();
        label->frame = {0, 0, 100, 21};
        label->text = "Presented";
        view->addSubview(label);
        platform::ModalPresentation p;
        p.view = view;
        p.presentationStyle = style;
        p.transitionStyle = transition;
        // The frame is copied here because it must already be final when willShow runs; later
        // changes to view->frame do not reach the copy.
        p.willShow = [this] {
            calls.push_back("willShow");
            frameAtWillShow = view->frame;
        };
        p.didShow = [this] { calls.push_back("didShow"); };
        p.userWillDismiss = [this] { calls.push_back("userWillDismiss"); };
        p.userDidDismiss = [this] { calls.push_back("userDidDismiss"); };
        // Noted although no test expects it: a stray resize would add an entry and upset the
        // counts the tests wait for.
        p.willResize = [this](const platform::Size&) { calls.push_back("willResize"); };
        return p;
    }

    // Null once the view has left the window, which is how the tests prove a dismissal. The search
    // goes by text, so it suits one presentation at a time.
    GtkWidget* presentedLabel(DesktopWindow& window) {
        return labelWithText(window.contentWidget(), "Presented");
    }

    std::shared_ptr<platform::View> view;
    std::vector<std::string> calls;
    platform::Rect frameAtWillShow;
};

struct Case {
    ModalPresentationStyle style;
    ModalTransitionStyle transition;
};

// Where the presented view shows at the start of a transition: off the bottom for a cover,
// clear for a dissolve, edge on (no width) for a flip. label: a subview of the view.
bool atTransitionStart(GtkWidget* label, const platform::Rect& card,
                       ModalTransitionStyle transition, const platform::Rect& bounds) {
    // The layer moves the widget holding the view's own (the label's text lies in the
    // label's own widget, in the view's).
    GtkWidget* mover = gtk_widget_get_parent(gtk_widget_get_parent(gtk_widget_get_parent(label)));
    // GtkFixed keeps a transform for each child, so it is asked of the mover's parent. A null
    // transform means identity to GSK, and the card then comes back where it was.
    GskTransform* transform =
        gtk_fixed_get_child_transform(GTK_FIXED(gtk_widget_get_parent(mover)), mover);
    graphene_rect_t rect, shown;
    graphene_rect_init(&rect, static_cast<float>(card.x), static_cast<float>(card.y),
                       static_cast<float>(card.width), static_cast<float>(card.height));
    gsk_transform_transform_bounds(transform, &rect, &shown);
    switch (transition) {
        case ModalTransitionStyle::CoverVertical:
            // One pixel of slack for rounding: in a window 844 high, a top edge at 843 or lower
            // counts as off the bottom.
            return shown.origin.y >= bounds.height - 1;
        case ModalTransitionStyle::CrossDissolve:
            // A dissolve is told by opacity alone, and only a fully clear widget counts.
            return gtk_widget_get_opacity(mover) == 0.0;
        case ModalTransitionStyle::FlipHorizontal:
            // Turned edge on, the card's bounds shrink to almost no width; float arithmetic need
            // not give exactly 0.
            return shown.size.width < 1;
    }
    return false;
}

// Three styles, three transitions and two animation settings make 18 rounds in one window, each
// dismissed before the next begins.
TEST_F(DesktopPresenterOnADisplay, EveryStyleAndTransitionShowsAndGoesWithItsCallbacksInOrder) {
    auto window = showAppWindow();
    const platform::Rect bounds{0, 0, double(gtk_widget_get_width(window->contentWidget())),
                                double(gtk_widget_get_height(window->contentWidget()))};
    for (auto style : {ModalPresentationStyle::FullScreen, ModalPresentationStyle::PageSheet,
                       ModalPresentationStyle::FormSheet}) {
        for (auto transition : {ModalTransitionStyle::CoverVertical,
                                ModalTransitionStyle::FlipHorizontal,
                                ModalTransitionStyle::CrossDissolve}) {
            for (bool animated : {false, true}) {
                SCOPED_TRACE(testing::Message() << "style " << int(style) << ", transition "
                                                << int(transition) << ", animated " << animated);
                calls.clear();
                platform::presenter().present(presentation(style, transition), animated);
                // Comparing the whole list also proves that didShow never runs inside present(),
                // even without animation.
                ASSERT_EQ(calls, std::vector<std::string>{"willShow"});
                if (style == ModalPresentationStyle::FullScreen) {
                    EXPECT_EQ(frameAtWillShow, bounds);
                } else {
                    // A card centred in the window, smaller than it.
                    EXPECT_LT(frameAtWillShow.width, bounds.width);
                    EXPECT_LT(frameAtWillShow.height, bounds.height);
                    // Equal margins mean 2x + width equals the window's width: a card 300 wide in
                    // 390 lies at 45, and 90 + 300 = 390. A half pixel rounded away shifts the sum
                    // by 1, hence the tolerance.
                    EXPECT_NEAR(frameAtWillShow.x * 2 + frameAtWillShow.width, bounds.width, 1);
                    EXPECT_NEAR(frameAtWillShow.y * 2 + frameAtWillShow.height, bounds.height, 1);
                }
                GtkWidget* label = presentedLabel(*window);
                ASSERT_NE(label, nullptr);
                // Looked at before the main loop turns: an animated view still stands at its
                // start, one without animation is already in place. Turning first would let the
                // animation move on.
                EXPECT_EQ(atTransitionStart(label, view->frame, transition, bounds),
                          animated);
                ASSERT_TRUE(turnUntil([&] { return calls.size() == 2; }));
                EXPECT_EQ(calls[1], "didShow");
                EXPECT_FALSE(atTransitionStart(label, view->frame, transition, bounds));

                bool done = false;
                platform::presenter().dismiss(view, animated, [&] { done = true; });
                // The completion comes on a later turn even when nothing is animated. The wait
                // below also keeps done alive until the callback has written to it.
                EXPECT_FALSE(done);
                ASSERT_TRUE(turnUntil([&] { return done; }));
                EXPECT_EQ(calls.size(), 2u) << "no user callbacks for the app's own dismissal";
                // Searched for afresh, since the label found earlier may be gone with the view.
                EXPECT_EQ(presentedLabel(*window), nullptr);
            }
        }
    }
}

TEST_F(DesktopPresenterOnADisplay, DismissingAViewNotPresentedFinishesOnALaterTurn) {
    auto window = showAppWindow();
    bool done = false;
    // This view has no presentation to end, yet the completion must still run, or a caller waiting
    // for it would never go on.
    platform::presenter().dismiss(std::make_shared<platform::View>(), true, [&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_TRUE(turnUntil([&] { return done; }));
}

// Emits the signal on the window's key controller and returns its handler's answer: true when
// Escape was taken, false when it goes on to other widgets.
bool pressEscape(DesktopWindow& window) {
    auto* keys = controllerOfType(GTK_WIDGET(window.gtkWindow()), GTK_TYPE_EVENT_CONTROLLER_KEY);
    EXPECT_NE(keys, nullptr);
    gboolean handled = FALSE;
    if (keys) g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0), &handled);
    return handled;
}

TEST_F(DesktopPresenterOnADisplay, EscapeOrABackdropClickTakesASheetAwayAsTheUser) {
    auto window = showAppWindow();
    for (bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "backdrop click");
        calls.clear();
        platform::presenter().present(
            presentation(ModalPresentationStyle::FormSheet, ModalTransitionStyle::CoverVertical),
            true);
        ASSERT_TRUE(turnUntil([&] { return calls.size() == 2; }));
        GtkWidget* label = presentedLabel(*window);
        ASSERT_NE(label, nullptr);
        if (byEscape) {
            EXPECT_TRUE(pressEscape(*window));
        } else {
            // The layer: the ancestor holding the backdrop's click gesture.
            GtkWidget* layer = label;
            GtkEventController* click = nullptr;
            // Climbs until a widget has a click gesture. If none has, layer and click both end as
            // null and the assertion below stops the test.
            while (layer && !(click = controllerOfType(layer, GTK_TYPE_GESTURE_CLICK))) {
                layer = gtk_widget_get_parent(layer);
            }
            ASSERT_NE(click, nullptr);
            // A click on the card itself is the card's.
            g_signal_emit_by_name(click, "released", 1, view->frame.x + 5, view->frame.y + 5);
            // A dismissal announces itself inside the signal, so an unchanged count right here
            // shows the card's click was left alone.
            EXPECT_EQ(calls.size(), 2u);
            g_signal_emit_by_name(click, "released", 1, 2.0, 2.0);
        }
        // No turn of the loop lies between the key or click and this check: userWillDismiss has to
        // come at once, userDidDismiss may follow later.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[2], "userWillDismiss");
        ASSERT_TRUE(turnUntil([&] { return calls.size() == 4; }));
        EXPECT_EQ(calls[3], "userDidDismiss");
        EXPECT_EQ(presentedLabel(*window), nullptr);
    }

    // A full-screen view is not the user's to take away: Escape goes on to the page.
    calls.clear();
    platform::presenter().present(
        presentation(ModalPresentationStyle::FullScreen, ModalTransitionStyle::CoverVertical),
        false);
    ASSERT_TRUE(turnUntil([&] { return calls.size() == 2; }));
    EXPECT_FALSE(pressEscape(*window));
    // Something that must not happen cannot be waited for, so a wrong dismissal gets 50 ms to show
    // itself.
    turnFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.size(), 2u);
    bool done = false;
    // The app takes the view away itself, so no presentation outlives the fixture its callbacks
    // point into.
    platform::presenter().dismiss(view, false, [&] { done = true; });
    EXPECT_TRUE(turnUntil([&] { return done; }));
}

}  // namespace
}  // namespace pendra::desktop::test
