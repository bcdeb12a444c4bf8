/*
 * Launches a small app bundle written to a temporary folder and drives the status bar plug-in in
 * it from both sides: actions sent through the command queue, and changes made to the simulated
 * status bar. Results are read from the web view's frame, the background view, the bar's style and
 * visibility, and the scripts sent to the page. Layout that follows a bar or view change is
 * delayed, so tests call settle() before reading frames that depend on it. Reading the scripts
 * also clears them, so each check sees just what came since the last read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "bridge/NotificationCenter.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRNotifications.h"
#include "host/PDRViewController.h"
#include "platform/ViewController.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWebView.h"
#include "plugins/statusbar/PDRStatusBar.h"
#include "support/AppFixture.h"
#include "support/TemporaryFolder.h"

namespace pendra {
namespace {

using platform::Color;
using platform::Rect;
using Strings = std::vector<std::string>;
using Preferences = std::map<std::string, std::string>;

constexpr double W = 390;
constexpr double H = 844;
const std::string kId = "StatusBar1";

// Builds the script expected for an event. The payload is inserted as JSON text, so the boolean
// true and an object such as {"type":"tap"} can both be passed. The id defaults to the one call()
// uses.
std::string event(const std::string& payload, const std::string& id = kId) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "',1," + payload + ",1, 0)";
}

// Takes colour parts from 0 to 255 and scales them to the range 0 to 1: 128 becomes 128/255. Alpha
// is already in that range and is left alone.
Color rgb(double red, double green, double blue, double alpha = 1) {
    return Color{red / 255, green / 255, blue / 255, alpha};
}

// Launches a bundle of its own (config.xml preferences, Info.plist keys) with the status bar
// plug-in mapped as "StatusBar", on the simulated phone (390 x 844, bar 47, safe area 47).
class StatusBarTest : public test::AppFixture {
protected:
    // Writes config.xml, Info.plist and a start page, launches the bundle and finishes the page
    // load. Preferences and infoKeys go into the XML as they stand, so they must be valid there;
    // infoKeys holds whole key and value elements. It may be called repeatedly in one test, and
    // each call makes a new folder.
    void launch(const Preferences& preferences = {}, const std::string& infoKeys = "") {
        bundle_ = std::make_unique<test::TemporaryFolder>("pendra-statusbar");
        std::string config = R"(<?xml version="1.0" encoding="utf-8"?>
<widget id="com.example.bar" version="1.0.0">
    <feature name="StatusBar"><param name="ios-package" value="PDRStatusBar" /></feature>
)";
        for (const auto& [name, value] : preferences) {
            config += "    <preference name=\"" + name + "\" value=\"" + value + "\" />\n";
        }
        config += "    <content src=\"index.html\" />\n</widget>\n";
        bundle_->write("config.xml", config);
        bundle_->write("Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleDisplayName</key><string>Bar</string>
)" + infoKeys + "</dict></plist>\n");
        // The folder has to exist before the start page is written into it.
        std::filesystem::create_directories(bundle_->path() / "www");
        bundle_->write("www/index.html", "<html></html>");
        launchBundle(bundle_->path());
        finishLoad();
        // Scripts evaluated during the launch are dropped, so tests start from an empty list.
        web->clearEvaluatedScripts();
    }

    // Asking for the instance has an effect of its own: the style preference is applied at this
    // point, as the style preference test shows by clearing the log between launch and this call.
    // That is why some tests call it and ignore the result. It yields null if the instance is of
    // another type.
    std::shared_ptr<PDRStatusBar> plugin() {
        return std::dynamic_pointer_cast<PDRStatusBar>(controller->getCommandInstance("StatusBar"));
    }

    // Runs one action as the page sends it; returns the scripts evaluated since the last call.
    Strings call(const std::string& action, const std::string& arguments = "[]",
                 const std::string& id = kId) {
        // For example [["StatusBar1","StatusBar","overlaysWebView",[false]]]: callback id, plug-in
        // name, action, arguments.
        controller->commandQueue()->enqueueCommandBatch(R"([[")" + id + R"(","StatusBar",")" +
                                                        action + R"(",)" + arguments + "]]");
        controller->commandQueue()->executePending();
        // Events may be sent from the run loop, so it is drained before the scripts are collected.
        sim::runLoop().runUntilIdle();
        return scripts();
    }

    Strings scripts() {
        // Copied before the clearing, which would otherwise empty the list being returned.
        Strings all = web->evaluatedScripts();
        web->clearEvaluatedScripts();
        return all;
    }

    // The delayed re-layout after a status bar or view change has run.
    static void settle() { sim::runLoop().advanceBy(PDRStatusBar::kRelayoutDelay); }

private:
    // Owns the bundle's folder for as long as the test runs; the next launch replaces it.
    std::unique_ptr<test::TemporaryFolder> bundle_;
};

// In the overlay rows the top is 0 when the safe area matches or exceeds the bar, or is zero. A
// bar of 47 over a safe area of 20 leaves 47 - 20 = 27, while 40 with 40 is a case apart and gives
// 20. With the overlay off, the top is the full height of the bar whatever the safe area. With no
// preference, the row behaves like "true".
TEST_F(StatusBarTest, WebViewTopFollowsTheOverlayTheBarAndTheSafeArea) {
    struct Case {
        const char* overlays;  // the preference, or none
        double bar;
        double safeTop;
        double top;
    } cases[] = {
        // Under the bar: the safe area already keeps the page clear of it.
        {"true", 47, 47, 0},
        {"true", 40, 40, 20},
        {"true", 20, 0, 0},
        {"true", 47, 20, 27},
        {"true", 20, 47, 0},
        {nullptr, 47, 47, 0},
        // Below the bar.
        {"false", 20, 0, 20},
        {"false", 47, 47, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.overlays ? c.overlays : "(none)") + " bar " +
                     std::to_string(c.bar) + " safe " + std::to_string(c.safeTop));
        sim::reset();
        // Registers the plug-ins again after the reset, before the launch maps one of them by
        // name.
        registerAppPlugins();
        // Bar and safe area are set before the launch, so the plug-in already starts with the
        // row's geometry.
        sim::statusBar().setFrame(Rect{0, 0, W, c.bar});
        sim::setScreenSafeAreaInsets(platform::EdgeInsets{c.safeTop, 0, 34, 0});
        Preferences preferences;
        // A null entry leaves the preference out of config.xml altogether, which is not the same
        // as writing an empty value.
        if (c.overlays) preferences["StatusBarOverlaysWebView"] = c.overlays;
        launch(preferences);
        auto bar = plugin();
        call("_ready");
        // A change of the bar lays the views out again in any case.
        sim::statusBar().setFrame(Rect{0, 0, W + 1, c.bar});
        // Back to the row's real frame. The detour over W + 1 guarantees a change of frame even if
        // the bar already had this one.
        sim::statusBar().setFrame(Rect{0, 0, W, c.bar});
        settle();
        // The web view loses in height what it gains at the top, so its lower edge stays at H.
        EXPECT_EQ(web->frame, (Rect{0, c.top, W, H - c.top}));
        EXPECT_EQ(controller->view()->frame, (Rect{0, 0, W, H}));
        const bool below = c.overlays && std::string(c.overlays) == "false";
        // The background view is in the tree just while the web view sits below the bar; under an
        // overlay it is detached.
        EXPECT_EQ(bar->statusBarBackgroundView()->superview() != nullptr, below);
        if (below) {
            EXPECT_EQ(bar->statusBarBackgroundView()->frame, (Rect{0, 0, W, c.bar}));
            // On top of the web view's siblings.
            EXPECT_EQ(controller->view()->subviews().back(), bar->statusBarBackgroundView());
        }
    }
}

TEST_F(StatusBarTest, OverlayCanBeSwitchedFromThePage) {
    launch();
    auto bar = plugin();
    // No settle() is needed here: switching the overlay lays the views out within the call.
    call("overlaysWebView", "[false]");
    EXPECT_FALSE(bar->statusBarOverlaysWebView());
    EXPECT_EQ(web->frame, (Rect{0, 47, W, H - 47}));
    auto background = bar->statusBarBackgroundView();
    EXPECT_EQ(background->superview(), controller->view().get());
    EXPECT_EQ(background->frame, (Rect{0, 0, W, 47}));
    EXPECT_EQ(background->autoresizingMask, 34u);

    // The same value again changes nothing; a text counts as true.
    call("overlaysWebView", "[0]");
    // The same object, not an equal one: repeating the value must not build a new background view.
    // The number 0 counts as false here.
    EXPECT_EQ(bar->statusBarBackgroundView(), background);
    call("overlaysWebView", R"(["no"])");
    EXPECT_TRUE(bar->statusBarOverlaysWebView());
    // Detached from the tree, though the pointer held by the test keeps the view alive.
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_EQ(web->frame, (Rect{0, 0, W, H}));
}

// The text needs a "#" and at least seven characters in all. The digits are read as one
// hexadecimal number and the lowest 24 bits give the colour: "#00ff00aa" is 0x00ff00aa, so red is
// ff, green 00 and blue aa, and the top eight bits are ignored. In "#  12345" the blanks are
// skipped, which leaves 0x012345. Digits that cannot be read give 0, which is black.
TEST_F(StatusBarTest, BackgroundColourFromHexTexts) {
    struct Case {
        const char* argument;
        std::optional<Color> color;
    } cases[] = {
        {R"("#FF8000")", rgb(255, 128, 0)},
        {R"("#00ff00aa")", rgb(255, 0, 170)},  // 32 bits: red is the third pair
        {R"("#  12345")", rgb(1, 35, 69)},
        {R"("#0x123456")", rgb(18, 52, 86)},
        {R"("#GGGGGG")", rgb(0, 0, 0)},
        {R"("#FFFFFFFFFF")", rgb(255, 255, 255)},  // past 32 bits: the largest value
        {"42", rgb(0, 0, 0)},                     // not text: "#000000"
        {R"("#FFF")", std::nullopt},              // too short
        {R"("FF8000F")", std::nullopt},           // no "#"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        launch({{"StatusBarOverlaysWebView", "false"}});
        auto bar = plugin();
        call("_ready");
        call("backgroundColorByHexString", std::string("[") + c.argument + "]");
        // A refused text leaves the view without a colour, which is not the same as black.
        EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, c.color);
        // New background views take a colour set this way.
        call("overlaysWebView", "[true]");
        // Switching the overlay on and off again brings up the background anew, and it must show
        // the colour kept from the hexadecimal text.
        call("overlaysWebView", "[false]");
        EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, c.color);
    }
}

// The first character is dropped without looking at it, and there is no minimum length as there is
// for the page's action. "FF0000" without its "#" is therefore read as F0000, giving red 0x0F =
// 15. "#abc" is read as 0xabc: red 0, green 0x0a = 10, blue 0xbc = 188.
TEST_F(StatusBarTest, BackgroundColourPreferenceIsReadFromItsSecondCharacter) {
    struct Case {
        const char* preference;
        Color color;
    } cases[] = {
        {"FF0000", rgb(15, 0, 0)},
        {"#FF0000", rgb(255, 0, 0)},
        {"#abc", rgb(0, 10, 188)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        launch({{"StatusBarBackgroundColor", c.preference}, {"StatusBarOverlaysWebView", "false"}});
        auto bar = plugin();
        // Checked before and after "_ready": the preference is applied when the plug-in is
        // created, and "_ready" must not change the colour.
        EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, c.color);
        call("_ready");
        EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, c.color);
    }
}

// Names are case sensitive, and one without a matching colour operation clears the colour instead
// of keeping the old one. An argument that is not text falls back to black.
TEST_F(StatusBarTest, BackgroundColourByNameColoursOnlyTheCurrentView) {
    struct Case {
        const char* argument;
        std::optional<Color> color;
    } cases[] = {
        {R"("red")", Color{1, 0, 0, 1}},
        {R"("clear")", Color{0, 0, 0, 0}},
        {R"("darkGray")", Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {R"("systemBlue")", rgb(0, 122, 255)},
        {"7", Color{0, 0, 0, 1}},      // not text: "black"
        {R"("Red")", std::nullopt},  // no operation "RedColor"
        {R"("")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        launch({{"StatusBarOverlaysWebView", "false"}});
        auto bar = plugin();
        call("_ready");
        call("backgroundColorByName", std::string("[") + c.argument + "]");
        EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, c.color);
    }

    // A later background view shows the last colour set from a hexadecimal text instead.
    launch();
    auto bar = plugin();
    // The order matters: the name comes last, so a plug-in that remembered the latest colour of
    // either kind would show red here instead of the orange.
    call("backgroundColorByHexString", R"(["#FF8000"])");
    call("backgroundColorByName", R"(["red"])");
    call("overlaysWebView", "[false]");
    EXPECT_EQ(bar->statusBarBackgroundView()->backgroundColor, rgb(255, 128, 0));
}

// The same four actions are run in both modes. The bar ends up with the same style either way;
// what differs is who holds it.
TEST_F(StatusBarTest, StylesReachTheHostOrTheApplication) {
    struct Case {
        const char* action;
        int style;
    } actions[] = {
        {"styleDefault", 3},
        {"styleLightContent", 1},
        {"styleBlackTranslucent", 1},
        {"styleBlackOpaque", 1},
    };
    for (const bool controllerBased : {true, false}) {
        for (const auto& c : actions) {
            SCOPED_TRACE(std::string(c.action) + (controllerBased ? " by controller" : " by app"));
            launch({}, controllerBased
                           ? ""
                           : "<key>UIViewControllerBasedStatusBarAppearance</key><false/>");
            // With the key missing from Info.plist, the appearance counts as controller based.
            EXPECT_EQ(plugin()->viewControllerBasedStatusBarAppearance(), controllerBased);
            call(c.action);
            EXPECT_EQ(sim::statusBar().style(), c.style);
            // In controller mode the style is stored in the host controller. In application mode
            // it goes straight to the bar, and the host's value must stay unset.
            EXPECT_EQ(controller->sb_statusBarStyle(),
                      controllerBased ? std::optional<int>(c.style) : std::nullopt);
        }
    }

    // Before 13.0 the default style is the platform's default.
    launch();
    auto device = platform::currentDevice();
    // Just the version is changed in the copy; the other device values stay those of the simulated
    // phone.
    device.featureVersion = "12.4";
    sim::setDeviceInfo(device);
    call("styleDefault");
    EXPECT_EQ(sim::statusBar().style(), platform::StatusBarStyleDefault);
}

// Upper and lower case make no difference to the style, but the deprecation line appears just for
// the exact lower-case words: "BlackOpaque" gives style 1 and logs nothing. An unknown word leaves
// the style at 0.
TEST_F(StatusBarTest, StylePreferenceAndItsDeprecatedWords) {
    const std::string deprecated =
        " is deprecated and will be removed in next major release, use lightcontent";
    struct Case {
        const char* preference;
        int style;
        bool logged;
    } cases[] = {
        {"blackopaque", 1, true},
        {"blacktranslucent", 1, true},
        {"BlackOpaque", 1, false},
        {"LightContent", 1, false},
        {"default", 3, false},
        {"darkcontent", 0, false},  // not a word it knows: untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        launch({{"StatusBarStyle", c.preference}});
        // Removes the lines of the launch, so a line found below was logged when the plug-in was
        // created.
        sim::log().clear();
        plugin();
        EXPECT_EQ(sim::statusBar().style(), c.style);
        const auto lines = sim::log().lines();
        // The logged line starts with the word itself, for example "blackopaque is deprecated
        // ...", and is compared as a whole.
        const bool logged =
            std::find(lines.begin(), lines.end(), c.preference + deprecated) != lines.end();
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(StatusBarTest, HideAndShowTheBarTheBackgroundAndTheWebView) {
    launch({{"StatusBarOverlaysWebView", "false"}});
    auto bar = plugin();
    // "_ready" answers at once with the current visibility, so the page knows the starting state
    // without waiting for a change.
    EXPECT_EQ(call("_ready"), Strings{event("true")});
    // Kept across hiding and showing, to prove that the same view is detached and later put back.
    auto background = bar->statusBarBackgroundView();
    ASSERT_NE(background->superview(), nullptr);

    // The bar's hidden value changing tells the page.
    EXPECT_EQ(call("hide"), Strings{event("false")});
    EXPECT_TRUE(sim::statusBar().isHidden());
    // Appearance is controller based here, so the bar is hidden because the host controller now
    // asks for it.
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    EXPECT_FALSE(bar->statusBarVisible());
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_TRUE(background->hidden);
    // With the bar gone there is nothing to stay below, so the web view takes the full height even
    // though the overlay is off.
    EXPECT_EQ(web->frame, (Rect{0, 0, W, H}));

    // Already hidden: only the flag.
    EXPECT_EQ(call("hide"), Strings{});

    EXPECT_EQ(call("show"), Strings{event("true")});
    EXPECT_FALSE(sim::statusBar().isHidden());
    EXPECT_TRUE(bar->statusBarVisible());
    EXPECT_EQ(background->superview(), controller->view().get());
    EXPECT_FALSE(background->hidden);
    EXPECT_EQ(background->frame, (Rect{0, 0, W, 47}));
    EXPECT_EQ(web->frame, (Rect{0, 47, W, H - 47}));
    // Already shown, so there is no change to report.
    EXPECT_EQ(call("show"), Strings{});

    // The frame changes that come with hiding lay the views out again later, the same way.
    settle();
    EXPECT_EQ(web->frame, (Rect{0, 47, W, H - 47}));
}

TEST_F(StatusBarTest, HideWithoutControllerBasedAppearanceHidesTheApplicationsBar) {
    launch({}, "<key>UIViewControllerBasedStatusBarAppearance</key><false/>");
    auto bar = plugin();
    call("_ready");
    EXPECT_EQ(call("hide"), Strings{event("false")});
    EXPECT_TRUE(sim::statusBar().isHidden());
    // The host's own wish stays unset in this mode; the bar was hidden directly.
    EXPECT_EQ(controller->sb_hideStatusBar(), std::nullopt);
    // Someone else shows the bar: the page hears of it all the same.
    sim::statusBar().setHidden(false);
    // The event for a change from outside is delivered through the run loop, so it must be drained
    // before the scripts are read.
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(scripts(), Strings{event("true")});
}

TEST_F(StatusBarTest, HideWhileTheBarIsAlreadyHiddenOnlyClearsTheVisibleFlag) {
    launch({{"StatusBarOverlaysWebView", "false"}},
           "<key>UIViewControllerBasedStatusBarAppearance</key><false/>");
    auto bar = plugin();
    call("_ready");
    auto background = bar->statusBarBackgroundView();
    // The app hides the bar itself; the plug-in still counts it as shown.
    sim::statusBar().setHidden(true);
    // Lets the delayed layout caused by the app's hiding finish, so it cannot be mistaken for an
    // effect of the "hide" action.
    settle();
    // Throws away what the page was sent about the app's own hiding.
    scripts();
    ASSERT_TRUE(bar->statusBarVisible());
    const Rect webFrame = web->frame;

    // The bar's hidden value does not change, so no event is sent and the views keep their places;
    // the plug-in's flag is the one thing that moves.
    EXPECT_EQ(call("hide"), Strings{});
    EXPECT_FALSE(bar->statusBarVisible());
    EXPECT_EQ(background->superview(), controller->view().get());
    EXPECT_FALSE(background->hidden);
    EXPECT_EQ(web->frame, webFrame);
}

TEST_F(StatusBarTest, TapsReachThePageOnlyAfterReadyAndUntilTheNextLoad) {
    launch();
    auto bar = plugin();
    ASSERT_NE(bar->tapCatcher(), nullptr);
    // The front of the list is the bottom of the stack, so the catcher lies beneath the other
    // views and covers none of them.
    EXPECT_EQ(controller->view()->subviews().front(), bar->tapCatcher());
    EXPECT_EQ(bar->tapCatcher()->frame, (Rect{0, 0, W, H}));
    // The content is twice as high as the view, and the offset rests one screen down. That leaves
    // room above to scroll to, which a tap on the bar needs in order to reach this scroll view.
    EXPECT_EQ(bar->tapCatcher()->contentSize, (platform::Size{W, 2 * H}));
    EXPECT_EQ(bar->tapCatcher()->contentOffset, (platform::Point{0, H}));

    // The page has not sent "_ready" yet, so the tap must not produce a script.
    sim::statusBar().simulateTap();
    EXPECT_EQ(scripts(), Strings{});

    call("_ready");
    sim::statusBar().simulateTap();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(scripts(), Strings{event(R"({"type":"tap"})")});
    // Nothing scrolls: neither the catcher nor the page.
    EXPECT_EQ(bar->tapCatcher()->contentOffset, (platform::Point{0, H}));
    EXPECT_FALSE(web->scrollView()->scrollsToTop);

    // Posted for this web view, the notification ends the delivery of events until the page sends
    // "_ready" again.
    NotificationCenter::defaultCenter().post(PDRPluginResetNotification, web.get());
    sim::statusBar().simulateTap();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(scripts(), Strings{});
}

// A full-screen cover takes the tap away from the game, while a form sheet leaves it reachable.
// The two controllers are separate from the app's own, so what counts is that something covers the
// screen and not who presented it.
TEST_F(StatusBarTest, TapsDoNotReachAGameCoveredByAFullScreenScreen) {
    for (const auto style : {platform::ModalPresentationStyle::FullScreen,
                             platform::ModalPresentationStyle::FormSheet}) {
        SCOPED_TRACE(int(style));
        launch();
        plugin();
        call("_ready");
        auto below = std::make_shared<platform::ViewController>();
        auto cover = std::make_shared<platform::ViewController>();
        cover->modalPresentationStyle = style;
        below->presentViewController(cover, false);
        sim::runLoop().runUntilIdle();
        sim::statusBar().simulateTap();
        sim::runLoop().runUntilIdle();
        EXPECT_EQ(scripts(), style == platform::ModalPresentationStyle::FullScreen
                                 ? Strings{}
                                 : Strings{event(R"({"type":"tap"})")});
        // Uncovers the screen, so the next style starts without a leftover cover.
        below->dismissViewControllerAnimated(false);
        sim::runLoop().runUntilIdle();
    }
}

// The tap event goes to the page in both cases; the preference just decides whether the web view
// scrolls as well. "no" is not taken as true, so the page stays where it was.
TEST_F(StatusBarTest, DefaultScrollToTopLetsThePageScrollToo) {
    for (const auto& [value, scrolls] : {std::pair{"true", true}, std::pair{"no", false}}) {
        SCOPED_TRACE(value);
        launch({{"StatusBarDefaultScrollToTop", value}});
        plugin();
        call("_ready");
        // Scrolled down beforehand, as a page already at the top could not show the difference.
        web->scrollView()->contentOffset = platform::Point{0, 500};
        sim::statusBar().simulateTap();
        sim::runLoop().runUntilIdle();
        EXPECT_EQ(scripts(), Strings{event(R"({"type":"tap"})")});
        EXPECT_EQ(web->scrollView()->contentOffset.y, scrolls ? 0 : 500);
    }
}

TEST_F(StatusBarTest, ViewAppearingLaysTheWebViewOutAgainLater) {
    launch({{"StatusBarOverlaysWebView", "false"}});
    plugin();
    call("_ready");
    // Puts the web view in the wrong place on purpose, so that the later layout has something to
    // correct.
    web->setFrame(Rect{0, 0, W, H});
    controller->viewWillAppear();
    // Nothing has moved yet: appearing just schedules the layout, and the delay has to pass first.
    EXPECT_EQ(web->frame, (Rect{0, 0, W, H}));
    settle();
    EXPECT_EQ(web->frame, (Rect{0, 47, W, H - 47}));
}

TEST_F(StatusBarTest, DelayedWorkAndObservationsEndWithThePlugin) {
    launch({{"StatusBarOverlaysWebView", "false"}});
    plugin();
    call("_ready");
    // Schedules a delayed layout that would put the web view's top at 20.
    sim::statusBar().setFrame(Rect{0, 0, W, 20});
    // Set after the layout was scheduled and before it runs. If the delayed work survived the
    // teardown, it would move this frame.
    web->setFrame(Rect{0, 0, W, H});
    // Teardown must cancel the pending layout and end the observations. The hidden change and the
    // tap below would otherwise still reach a plug-in that has ended.
    controller->teardown();
    settle();
    sim::statusBar().setHidden(true);
    sim::statusBar().simulateTap();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(web->frame, (Rect{0, 0, W, H}));
}

TEST_F(StatusBarTest, UpsideDownBarAtTheBottomMovesItsBackgroundToTheTop) {
    launch();
    auto bar = plugin();
    sim::statusBar().setOrientation(2);
    // The bar's frame lies at the lower edge, with y at 824. The background takes over its height
    // of 20 but is placed at y 0.
    sim::statusBar().setFrame(Rect{0, H - 20, W, 20});
    call("overlaysWebView", "[false]");
    EXPECT_EQ(bar->statusBarBackgroundView()->frame, (Rect{0, 0, W, 20}));
}

TEST_F(StatusBarTest, HidingUnderAFullScreenScreenTakesEffectWhenItGoes) {
    launch();
    plugin();
    call("_ready");
    // A full-screen screen that wants the bar shown, presented over the app (as the in-app
    // browser is, from a window of its own).
    auto below = std::make_shared<platform::ViewController>();
    // A plain controller with no preferences of its own; its default answer, a visible bar,
    // competes with the plug-in's wish to hide it.
    auto cover = std::make_shared<platform::ViewController>();
    below->presentViewController(cover, false);
    sim::runLoop().runUntilIdle();
    // The wish is recorded in the host controller at once, but the cover decides the bar's look,
    // so the bar stays visible for now.
    call("hide");
    EXPECT_FALSE(sim::statusBar().isHidden());
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    // With the cover gone the host is asked again, and its recorded wish takes effect.
    below->dismissViewControllerAnimated(false);
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(sim::statusBar().isHidden());
    // The page is told when the bar really changes and not when hiding was asked for; scripts from
    // the "hide" call itself were already taken out by call().
    EXPECT_EQ(scripts(), Strings{event("false")});
}

TEST_F(StatusBarTest, LaunchHidesTheBarAsInfoPlistAsksUnlessTheControllerDecides) {
    launch({}, "<key>UIStatusBarHidden</key><true/>"
               "<key>UIViewControllerBasedStatusBarAppearance</key><false/>");
    // Checked before the plug-in is first asked for, so it is the launch that hid the bar.
    EXPECT_TRUE(sim::statusBar().isHidden());
    // The plug-in takes its visible flag from the bar it finds, so it starts out as not visible
    // here.
    EXPECT_FALSE(plugin()->statusBarVisible());

    // Starts over with a fresh platform, so the bar hidden by the first half cannot carry over
    // into the second.
    sim::reset();
    registerAppPlugins();
    // The host controller prefers the bar shown once it has appeared.
    launch({}, "<key>UIStatusBarHidden</key><true/>");
    EXPECT_FALSE(sim::statusBar().isHidden());
}

}  // namespace
}  // namespace pendra
