// The phone's status bar on the desktop: the profile a window's size gives, and on a display
// the strip drawn over the app's window, hidden, resized and clicked.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Presenter.h"
#include "platform/WebView.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopScreenProfile.h"
#include "platform/desktop/DesktopStatusBar.h"
#include "tests/desktop/DisplayTest.h"
#include "tests/desktop/WindowPicture.h"

namespace pendra::desktop::test {
namespace {

using platform::EdgeInsets;
using platform::Size;

TEST(DesktopScreenProfile, TheWindowsSizePicksThePhoneItStandsFor) {
    struct Case {
        Size size;
        bool hidden;
        // The bar's height even while it is hidden; 0 where the shape has no bar at all.
        double bar;
        EdgeInsets safe;
        // False for a phone on its side, even where the side insets keep clear of the notch, as at
        // 844 by 390.
        bool notched;
        // 1 for upright, 3 for wider than tall; the empty size counts as upright.
        int orientation;
    };
    // Insets read top, left, bottom, right. Hiding the bar clears the top inset only where there
    // is no notch: 414 by 736 goes to 0 while 428 by 926 keeps 47. The top inset may also exceed
    // the bar, as with 59 over a bar of 54.
    const Case cases[] = {
        {{320, 480}, false, 20, {20, 0, 0, 0}, false, 1},
        {{375, 667}, false, 20, {20, 0, 0, 0}, false, 1},
        {{414, 736}, true, 20, {0, 0, 0, 0}, false, 1},
        {{375, 812}, false, 44, {44, 0, 34, 0}, true, 1},
        {{390, 844}, false, 47, {47, 0, 34, 0}, true, 1},
        // The notch stays when the bar goes.
        {{428, 926}, true, 47, {47, 0, 34, 0}, true, 1},
        {{393, 852}, false, 54, {59, 0, 34, 0}, true, 1},
        {{430, 932}, false, 54, {59, 0, 34, 0}, true, 1},
        // On its side a phone shows no bar; a notched one keeps its sides clear.
        {{844, 390}, false, 0, {0, 47, 21, 47}, false, 3},
        {{932, 430}, false, 0, {0, 59, 21, 59}, false, 3},
        {{667, 375}, false, 0, {0, 0, 0, 0}, false, 3},
        // Tablets keep their bar either way.
        {{820, 1180}, false, 24, {24, 0, 20, 0}, false, 1},
        {{1180, 820}, false, 24, {24, 0, 20, 0}, false, 3},
        {{1024, 768}, true, 24, {0, 0, 20, 0}, false, 3},
        // Other sizes by their shape.
        {{360, 800}, false, 47, {47, 0, 34, 0}, true, 1},
        {{500, 600}, false, 20, {20, 0, 0, 0}, false, 1},
        {{800, 360}, false, 0, {0, 47, 21, 47}, false, 3},
        {{0, 0}, false, 20, {20, 0, 0, 0}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.size.width)) + "x" + std::to_string(int(c.size.height)) +
                     (c.hidden ? " hidden" : ""));
        // A pure function of size and visibility, so this test needs neither a display nor the
        // shared bar.
        const ScreenProfile profile = screenProfile(c.size, c.hidden);
        EXPECT_EQ(profile.statusBarHeight, c.bar);
        EXPECT_EQ(profile.safeArea, c.safe);
        EXPECT_EQ(profile.notched, c.notched);
        EXPECT_EQ(profile.orientation, c.orientation);
    }
}

// What observers of the status bar hear, in order.
struct Recorder final : platform::StatusBarObserver {
    // One list for both callbacks, so a test can check the order between them as well as the
    // number of calls.
    std::vector<std::string> heard;
    void statusBarHiddenDidChange(bool hidden) override {
        heard.push_back(hidden ? "hidden" : "shown");
    }
    void statusBarFrameDidChange() override { heard.push_back("frame"); }
};

// Leaves the shared status bar as a new app finds it.
class StatusBarReset {
public:
    // Resets at both ends: first what an earlier test left in the shared bar, then what this one
    // leaves, even when a failed assertion returns early.
    StatusBarReset() { reset(); }
    ~StatusBarReset() { reset(); }
    // A copy would reset the bar a second time, in the middle of a test, when it is destroyed.
    StatusBarReset(const StatusBarReset&) = delete;
    StatusBarReset& operator=(const StatusBarReset&) = delete;

private:
    static void reset() {
        desktopStatusBar().setHidden(false);
        desktopStatusBar().setStyle(platform::StatusBarStyleDefault);
        desktopStatusBar().setScreenSize(desktopOptions().screen);
        // A change of screen size is told on a later turn. Turning the loop here delivers it now,
        // before the next test adds its recorder.
        turnFor(std::chrono::milliseconds(5));
    }
};

TEST(DesktopStatusBar, HidingTellsTheValueThenTheFrameOnlyWhenTheFrameChanges) {
    StatusBarReset reset;
    DesktopStatusBar& bar = desktopStatusBar();
    auto recorder = std::make_shared<Recorder>();
    bar.addObserver(recorder);
    // The default screen is 390 by 844, which the table above gives a bar of 47 and a bottom inset
    // of 34.
    EXPECT_EQ(bar.frame(), (platform::Rect{0, 0, 390, 47}));
    EXPECT_EQ(platform::screenSafeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));

    bar.setHidden(true);
    // Setting the same value again must tell nothing: two entries are expected below, not four.
    bar.setHidden(true);
    // Checked without turning the loop, because setHidden tells observers inside the call, unlike
    // setScreenSize.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"hidden", "frame"}));
    // Hidden, the bar has a wholly empty frame, not one that keeps its width.
    EXPECT_EQ(bar.frame(), platform::Rect{});
    // Brings the frame back so that the turn to landscape has one to take away.
    bar.setHidden(false);

    // On its side the phone shows no bar: hiding it changes no frame.
    recorder->heard.clear();
    bar.setScreenSize({844, 390});
    EXPECT_TRUE(recorder->heard.empty()) << "told inside the change";
    EXPECT_TRUE(turnUntil([&] { return !recorder->heard.empty(); }));
    EXPECT_EQ(bar.orientation(), 3);
    bar.setHidden(true);
    // "frame" comes from the turn on its side and "hidden" from the call just made. The frame was
    // empty already, so no second "frame" follows.
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"frame", "hidden"}));
}

class DesktopStatusBarOnADisplay : public DisplayTest {
protected:
    // The app's window over a root view of one colour.
    std::shared_ptr<DesktopWindow> showWindowOver(const platform::Color& colour) {
        auto window = showAppWindow();
        window->rootView()->backgroundColor = colour;
        // The colour changed after the window was shown, so a new drawing has to be asked for.
        window->setNeedsDisplay();
        // Drawn at least once with the strip's current state.
        turnFor(std::chrono::milliseconds(150));
        return window;
    }

    // Takes a point of the content widget and picks from the top of the window, so the strip is
    // found even if it lies outside the content. gtk_widget_pick wants coordinates of the widget
    // it starts from, hence the conversion. The default flags skip widgets that take no pointer,
    // so the answer is what a real click would hit.
    static GtkWidget* pickAt(DesktopWindow& window, double x, double y) {
        GtkWidget* top = GTK_WIDGET(window.gtkWindow());
        graphene_point_t in, out;
        graphene_point_init(&in, static_cast<float>(x), static_cast<float>(y));
        EXPECT_TRUE(gtk_widget_compute_point(window.contentWidget(), top, &in, &out));
        return gtk_widget_pick(top, out.x, out.y, GTK_PICK_DEFAULT);
    }

    // Clicks at a point of the app's window with the pointer: needs the display's input
    // extension, driven by xdotool (without a window manager the window lies at the origin).
    static bool click(DesktopWindow& window, double x, double y) {
        graphene_point_t in, out;
        graphene_point_init(&in, static_cast<float>(x), static_cast<float>(y));
        // Fails when the two widgets share no ancestor, for instance once the content is out of
        // the window.
        if (!gtk_widget_compute_point(window.contentWidget(), GTK_WIDGET(window.gtkWindow()), &in,
                                      &out)) {
            return false;
        }
        const std::string command = "xdotool mousemove --sync " + std::to_string(int(out.x)) +
                                    " " + std::to_string(int(out.y)) + " click 1";
        // True means that xdotool ran, not that the app has handled the click; callers must turn
        // the main loop before looking for its effect.
        return std::system(command.c_str()) == 0;
    }

    // gtest builds a new fixture for each test, so as a member this resets the bar before SetUp
    // and again after TearDown.
    StatusBarReset reset_;
};

// The clock's ear, the notch and the glyphs' ear of the default 390 by 844 phone's bar.
constexpr graphene_rect_t kClockEar{{0, 0}, {130, 47}};
// Spans 135 to 255, five pixels short of the ear on either side (130 and 260), so ink at an ear's
// edge is not taken for ink in the notch.
constexpr graphene_rect_t kNotch{{135, 0}, {120, 47}};
constexpr graphene_rect_t kGlyphEar{{260, 0}, {130, 47}};
// Starts at 47, the first row under the bar.
constexpr graphene_rect_t kBelowTheBar{{0, 47}, {390, 40}};

TEST_F(DesktopStatusBarOnADisplay, StripDrawsTheClockAndGlyphsInTheStylesColourOverTheView) {
    // Middle grey lies about as far from white (127) as from black (128), so either ink stands out
    // equally.
    const Picture::Pixel grey{128, 128, 128};
    auto window = showWindowOver(platform::Color{128 / 255.0, 128 / 255.0, 128 / 255.0, 1});
    struct Case {
        int style;
        // The value expected in red, green and blue alike: 255 is white, 0 black.
        int ink;
    };
    for (const Case c : {Case{platform::StatusBarStyleLightContent, 255},
                         Case{platform::StatusBarStyleDefault, 0},
                         Case{platform::StatusBarStyleDarkContent, 0}}) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        desktopStatusBar().setStyle(c.style);
        // The new style reaches the screen with a later drawing, so the picture has to wait for
        // it.
        turnFor(std::chrono::milliseconds(100));
        Picture picture(*window);
        // The pixel farthest from the background is one fully covered by ink. Blended edge pixels
        // lie nearer to grey and do not disturb the check.
        EXPECT_TRUE(near(picture.mostUnlike(kClockEar, grey), c.ink, c.ink, c.ink));
        EXPECT_TRUE(near(picture.mostUnlike(kGlyphEar, grey), c.ink, c.ink, c.ink));
        // See-through around them, and nothing in the notch or below the bar.
        EXPECT_TRUE(near(picture.at(2, 2), 128, 128, 128));
        // Here the same search proves emptiness: if even the most different pixel is grey, nothing
        // was drawn in the region.
        EXPECT_TRUE(near(picture.mostUnlike(kNotch, grey), 128, 128, 128));
        EXPECT_TRUE(near(picture.mostUnlike(kBelowTheBar, grey), 128, 128, 128));
    }
}

TEST_F(DesktopStatusBarOnADisplay, HiddenStripDrawsNothingAndTakesNoPointer) {
    const Picture::Pixel grey{128, 128, 128};
    auto window = showWindowOver(platform::Color{128 / 255.0, 128 / 255.0, 128 / 255.0, 1});
    // A point far below the bar gives the page's own widget, to compare with what lies under the
    // strip's place.
    GtkWidget* root = pickAt(*window, 20, 300);
    EXPECT_NE(pickAt(*window, 20, 20), root);

    desktopStatusBar().setHidden(true);
    turnFor(std::chrono::milliseconds(100));
    Picture picture(*window);
    EXPECT_TRUE(near(picture.mostUnlike(kClockEar, grey), 128, 128, 128));
    EXPECT_TRUE(near(picture.mostUnlike(kGlyphEar, grey), 128, 128, 128));
    // The same widget as at 300 means that the pointer passes through where the strip was.
    EXPECT_EQ(pickAt(*window, 20, 20), root);
}

TEST_F(DesktopStatusBarOnADisplay, ResizedWindowChangesTheFrameAndTellsObserversOnce) {
    auto window = showAppWindow();
    auto recorder = std::make_shared<Recorder>();
    desktopStatusBar().addObserver(recorder);
    // This size has a 47 high bar like the default one, so only the frame's width changes, from
    // 390 to 428.
    gtk_window_set_default_size(window->gtkWindow(), 428, 926);
    ASSERT_TRUE(turnUntil([&] { return desktopStatusBar().frame().width == 428; }));
    EXPECT_EQ(desktopStatusBar().frame(), (platform::Rect{0, 0, 428, 47}));
    EXPECT_TRUE(turnUntil([&] { return !recorder->heard.empty(); }));
    // The first notification has arrived; the extra time would let a second one show up and fail
    // the exact comparison.
    turnFor(std::chrono::milliseconds(200));
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"frame"});
    // The strip follows.
    ASSERT_TRUE(turnUntil([&] {
        // x 400 lies past the default width of 390, so only something laid out at the new width is
        // found here.
        GtkWidget* strip = pickAt(*window, 400, 20);
        return strip && gtk_widget_get_width(strip) == 428;
    }));

    // On its side the phone has no bar.
    gtk_window_set_default_size(window->gtkWindow(), 844, 390);
    ASSERT_TRUE(turnUntil([&] { return desktopStatusBar().orientation() == 3; }));
    EXPECT_EQ(desktopStatusBar().frame(), platform::Rect{});
    EXPECT_EQ(platform::screenSafeAreaInsets(), (EdgeInsets{0, 47, 21, 47}));
    // One more "frame" for the second resize makes two in all.
    EXPECT_TRUE(turnUntil([&] { return recorder->heard.size() == 2; }));
    // With no bar on its side, both points must reach the same widget.
    EXPECT_EQ(pickAt(*window, 20, 20), pickAt(*window, 20, 300));
}

// Asked whether a status bar tap may scroll its view.
struct Asked final : platform::ScrollViewDelegate {
    int times = 0;
    // Refusing the scroll leaves the view where it is, so the count of offers is the only effect.
    bool scrollViewShouldScrollToTop(platform::ScrollView&) override {
        ++times;
        return false;
    }
};

// Two scroll views under root: one offered status bar taps, one not.
struct TapTargets {
    std::shared_ptr<platform::ScrollView> offered = std::make_shared<platform::ScrollView>();
    std::shared_ptr<platform::ScrollView> notOffered = std::make_shared<platform::ScrollView>();
    // The delegates are held here so that they live as long as the counts are read.
    std::shared_ptr<Asked> offeredAsked = std::make_shared<Asked>();
    std::shared_ptr<Asked> notOfferedAsked = std::make_shared<Asked>();

    explicit TapTargets(platform::View& root) {
        for (const auto& view : {offered, notOffered}) {
            // Copied once: the frames do not follow if root is resized later.
            view->frame = root.bounds();
            root.addSubview(view);
        }
        // The only setting that differs between the two views. The other keeps its default, so the
        // tests also rely on scroll views taking taps unless told otherwise.
        notOffered->scrollsToTop = false;
        offered->setDelegate(offeredAsked);
        notOffered->setDelegate(notOfferedAsked);
    }
};

TEST_F(DesktopStatusBarOnADisplay, ClickOnTheStripOffersTheTapToTheScrollViewsThatTakeIt) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    auto window = showWindowOver(platform::Color::white());
    TapTargets targets(*window->rootView());
    window->setNeedsDisplay();
    turnFor(std::chrono::milliseconds(100));

    // A click below the bar is the page's.
    ASSERT_TRUE(click(*window, 60, 300));
    // Nothing should happen, so there is no condition to wait for; a misdirected tap gets 200 ms
    // to arrive.
    turnFor(std::chrono::milliseconds(200));
    EXPECT_EQ(targets.offeredAsked->times, 0);

    ASSERT_TRUE(click(*window, 60, 20));
    EXPECT_TRUE(turnUntil([&] { return targets.offeredAsked->times == 1; }));
    // Waits on after the first offer, so that a click counted twice would be noticed.
    turnFor(std::chrono::milliseconds(100));
    EXPECT_EQ(targets.offeredAsked->times, 1);
    EXPECT_EQ(targets.notOfferedAsked->times, 0);
}

TEST_F(DesktopStatusBarOnADisplay, StripLiesAboveAnOverlayAndItsTapsGoToTheOverlay) {
    auto app = showWindowOver(platform::Color::white());
    TapTargets appTargets(*app->rootView());
    // Cast to the desktop type because contentWidget() is needed below.
    auto overlay = std::static_pointer_cast<DesktopWindow>(
        platform::createWindow(platform::mainScreenBounds()));
    auto overlayRoot = std::make_shared<platform::View>();
    // Black against the app's white, so the picture shows which of the two lies on top.
    overlayRoot->backgroundColor = platform::Color{0, 0, 0, 1};
    overlay->setRootView(overlayRoot);
    TapTargets overlayTargets(*overlayRoot);
    overlay->makeKeyAndVisible();
    desktopStatusBar().setStyle(platform::StatusBarStyleLightContent);
    // The overlay's root has no width until it has been laid out.
    ASSERT_TRUE(turnUntil([&] { return overlayRoot->frame.width > 0; }));
    turnFor(std::chrono::milliseconds(150));

    Picture picture(*app);
    // White ink on black in a picture of the app's window: the strip is drawn above the overlay.
    EXPECT_TRUE(near(picture.mostUnlike(kClockEar, {0, 0, 0}), 255, 255, 255));
    // The middle of the notch, where the strip has no ink, so the overlay's black shows through.
    EXPECT_TRUE(near(picture.at(195, 20), 0, 0, 0));
    GtkWidget* strip = pickAt(*app, 20, 20);
    EXPECT_FALSE(gtk_widget_is_ancestor(strip, overlay->contentWidget()));

    GtkEventController* press = controllerOfType(strip, GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(press, nullptr);
    // Emitting the gesture's signal needs no xdotool, and it allows the check that nothing is
    // asked before the loop turns.
    g_signal_emit_by_name(press, "released", 1, 20.0, 20.0);
    EXPECT_EQ(overlayTargets.offeredAsked->times, 0) << "asked inside the click";
    EXPECT_TRUE(turnUntil([&] { return overlayTargets.offeredAsked->times == 1; }));
    EXPECT_EQ(overlayTargets.notOfferedAsked->times, 0);
    // The app's own view is covered by the overlay and must not hear of the tap.
    EXPECT_EQ(appTargets.offeredAsked->times, 0);
}

// The in-app browser is presented in its window, not under its root view.
TEST_F(DesktopStatusBarOnADisplay, TapGoesToWhatIsPresentedAndNotToWhatAFullScreenOneCovers) {
    auto window = showWindowOver(platform::Color::white());
    TapTargets rootTargets(*window->rootView());
    // Found once and used in both rounds, so the strip's widget must stay the same while views
    // come and go.
    GtkEventController* press = controllerOfType(pickAt(*window, 20, 20), GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(press, nullptr);
    struct Case {
        platform::ModalPresentationStyle style;
        // How often the covered page is asked: not at all under a full-screen view, once beside a
        // page sheet, which leaves part of it in sight.
        int rootAsked;
    };
    for (const Case c : {Case{platform::ModalPresentationStyle::FullScreen, 0},
                         Case{platform::ModalPresentationStyle::PageSheet, 1}}) {
        SCOPED_TRACE(c.style == platform::ModalPresentationStyle::FullScreen ? "full screen"
                                                                             : "page sheet");
        // These targets live through both rounds and need clearing; the presented ones are made
        // anew each time.
        rootTargets.offeredAsked->times = 0;
        auto shown = std::make_shared<platform::View>();
        TapTargets presentedTargets(*shown);
        bool didShow = false;
        platform::ModalPresentation presentation;
        presentation.view = shown;
        presentation.presentationStyle = c.style;
        presentation.didShow = [&] { didShow = true; };
        platform::presenter().present(presentation, false);
        ASSERT_TRUE(turnUntil([&] { return didShow; }));

        g_signal_emit_by_name(press, "released", 1, 20.0, 20.0);
        EXPECT_TRUE(turnUntil([&] { return presentedTargets.offeredAsked->times == 1; }));
        EXPECT_EQ(presentedTargets.notOfferedAsked->times, 0);
        // Read with no further wait: by the time the presented view has been asked, the page must
        // have been asked too if it is to be.
        EXPECT_EQ(rootTargets.offeredAsked->times, c.rootAsked);

        bool gone = false;
        platform::presenter().dismiss(shown, false, [&] { gone = true; });
        // Waiting here keeps the callbacks from outliving the locals they refer to, and gives the
        // next round a bare window.
        ASSERT_TRUE(turnUntil([&] { return gone; }));
    }
}

TEST_F(DesktopStatusBarOnADisplay, TapScrollsTheWebViewsPageToItsTop) {
    auto window = showAppWindow();
    auto web = platform::createWebView(window->rootView()->bounds(), {});
    window->rootView()->addSubview(web);
    window->setNeedsDisplay();
    // Tall enough for the scroll to 3000 below: in a view 844 high, a page of 5000 can scroll as
    // far as 4156.
    web->loadHTMLString("<!doctype html><body style=\"margin:0\"><div style=\"height:5000px\">",
                        "http://localhost/");
    // The script's value as text once the page can run scripts.
    auto evaluate = [&](const std::string& script) {
        std::optional<std::string> answer;
        web->evaluateJavaScript(
            script, [&](const Value& value, const std::optional<std::string>& error) {
                // A failure or a value that is no string becomes a text no check expects. That is
                // why the scripts wrap their results in String().
                answer = error ? "error" : value.isString() ? value.asString() : "?";
            });
        EXPECT_TRUE(turnUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    };
    // Each poll runs a script and turns the loop inside itself until the answer comes, so loading
    // goes on between polls.
    ASSERT_TRUE(turnUntil([&] { return evaluate("String(document.readyState)") == "complete"; }));
    // The position is read in the script that sets it, which proves the page really moved before
    // the tap is tried.
    ASSERT_EQ(evaluate("window.scrollTo(0, 3000); String(window.scrollY)"), "3000");

    GtkEventController* press = controllerOfType(pickAt(*window, 20, 20), GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(press, nullptr);
    g_signal_emit_by_name(press, "released", 1, 20.0, 20.0);
    // Polled, because the page may reach its top some time after the tap.
    EXPECT_TRUE(turnUntil([&] { return evaluate("String(window.scrollY)") == "0"; }));
}

}  // namespace
}  // namespace pendra::desktop::test
