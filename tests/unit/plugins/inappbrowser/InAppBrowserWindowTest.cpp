/*
 * Drives the in-app browser window against a simulated platform and checks what a user or page
 * would notice: frames, bar items, colours, web view settings, loads, label text and dismissal.
 * Most cases build a bare window through the fixture's helpers, act on it or fire simulated web
 * view events, then turn the run loop and read back the window, the log and the presenter. The
 * last cases go through the plug-in's command queue and count the exit records it sends. The
 * window class keeps an exit flag and the last status bar offset as statics, so the fixture resets
 * both around each test. Dismissal and presentation are queued work, so results hold only after
 * the loop has turned.
 */
#include <gtest/gtest.h>

#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"
// The plug-in's inherited constructors destroy its pattern member when they fail, so a file
// that makes one needs the complete type.
#include <re2/re2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/PDRPreferences.h"
#include "host/PDRWebViewProcessPoolFactory.h"
#include "platform/Bundle.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWebView.h"
#include "plugins/inappbrowser/PDRInAppBrowserNavigationController.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserUIDelegate.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

using platform::BarButtonItem;
using platform::Color;
using platform::Rect;
using Window = PDRWKInAppBrowserViewController;

// The simulated screen is 390 by 844 and its status bar 47 high.
constexpr double W = 390;
constexpr double H = 844;
constexpr double S = 47;

// Each answer differs from what the window gives on its own (portrait only, rotating, orientation
// 1), so a matching result proves that the question reached this delegate.
class FixedOrientations : public PDRScreenOrientationDelegate {
  public:
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskLandscapeLeft;
    }
    bool shouldAutorotate() const override { return false; }
    bool supportsOrientation(int orientation) const override { return orientation == 4; }
};

// Shared set-up for window tests. The simulator, the main bundle and the window's statics outlive
// a single test, so they are put into a known state before it and restored afterwards.
class InAppBrowserWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        Window::setExitPending(false);
        Window::setLastStatusBarOffset(0);
        // The old bundle path has to be read before the fixture app replaces it, because TearDown
        // restores from this copy.
        previousBundle_ = platform::Bundle::main().bundlePath();
        platform::Bundle::setMain(std::string(PENDRA_FIXTURES_DIR) + "/engine/App.app");
    }
    void TearDown() override {
        // Queued work runs first, while its effects can still be wiped: a pending close sets the
        // exit flag on a later turn, so clearing the flag before draining the loop would let it
        // leak into the next test.
        sim::runLoop().runUntilIdle();
        sim::presenter().reset();
        Window::setExitPending(false);
        Window::setLastStatusBarOffset(0);
        platform::Bundle::setMain(previousBundle_);
    }

    // A window as the plug-in opens it: built from the options, then the location bar and
    // toolbar shown or hidden as they ask.
    static std::shared_ptr<Window> open(const std::string& options,
                                        const Dictionary& settings = {}) {
        const auto parsed = PDRInAppBrowserOptions::parseOptions(options);
        auto window = Window::create(parsed, settings);
        // Both calls follow creation because a window starts with both bars taken into account.
        // With "location=no" the label is hidden here and the web view grows from 844 - 65 = 779
        // to 844 - 44 = 800.
        window->showLocationBar(parsed.location);
        window->showToolBar(parsed.toolbar, parsed.toolbarposition);
        return window;
    }

    // Presents the window in its container from a root controller, as showing does.
    std::shared_ptr<PDRInAppBrowserNavigationController> present(
        const std::shared_ptr<Window>& window,
        platform::ModalPresentationStyle style = platform::ModalPresentationStyle::FullScreen) {
        auto container = std::make_shared<PDRInAppBrowserNavigationController>();
        container->setRootViewController(window);
        container->navigationBarHidden = true;
        // The style must be in place before the presentation starts, since the presenter records
        // it with the view.
        container->modalPresentationStyle = style;
        root->presentViewController(container, true);
        // The loop is drained so that the appearance, and the move below the status bar that comes
        // with it, is finished when the caller compares frames.
        sim::runLoop().runUntilIdle();
        return container;
    }

    // Gives access to the simulate and record functions that the platform interface lacks. The
    // cast is unchecked and relies on the simulated platform having made the web view; the
    // reference is good only while that web view lives.
    static sim::SimWebView& webView(const Window& window) {
        return static_cast<sim::SimWebView&>(*window.webView());
    }

    std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
    std::filesystem::path previousBundle_;
};

TEST_F(InAppBrowserWindowTest, LayoutOfEachOptionSetBeforeAndAfterAppearance) {
    // One option string with the frames expected at two moments: built is the web view before
    // presentation, shown is after it. The label and toolbar positions are given even where the
    // bar is hidden, because a hidden bar keeps a frame.
    struct Case {
        const char* options;
        Rect built;
        Rect shown;
        bool labelHidden;
        double labelY;
        bool toolbarHidden;
        double toolbarYShown;
    };
    // The toolbar takes 44 and the address label 21, so both together take 65. For the empty
    // options the web view is 844 - 65 = 779 high when built, then starts at 47 and is 732 high
    // when shown. With the toolbar at the top it starts at 47 + 44 = 91 and ends at 91 + 732 =
    // 823, where the label begins.
    const std::vector<Case> cases = {
        {"", {0, 0, W, H - 65}, {0, S, W, H - 65 - S}, false, H - 65, false, H - 44},
        {"toolbarposition=top",
         {0, 0, W, H - 65},
         {0, S + 44, W, H - 65 - S},
         false,
         H - 21,
         false,
         S},
        {"location=no", {0, 0, W, H - 44}, {0, S, W, H - 44 - S}, true, H - 65, false, H - 44},
        {"toolbar=no", {0, 0, W, H - 21}, {0, S, W, H - 21 - S}, false, H - 21, true, H - 44},
        {"location=no,toolbar=no", {0, 0, W, H}, {0, S, W, H - S}, true, H - 65, true, H - 44},
        {"location=no,toolbarposition=top",
         {0, 0, W, H - 44},
         {0, S + 44, W, H - 44 - S},
         true,
         H - 21,
         false,
         S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The previous round leaves 47 behind, and a re-layout takes off only the change since the
        // last offset. Without this reset the next window would move down but keep its full
        // height.
        Window::setLastStatusBarOffset(0);
        auto window = open(c.options);
        EXPECT_EQ(window->webView()->frame, c.built);
        EXPECT_EQ(window->addressLabel()->hidden, c.labelHidden);
        EXPECT_EQ(window->addressLabel()->frame, (Rect{5, c.labelY, W - 5, 21}));
        EXPECT_EQ(window->toolbar()->hidden, c.toolbarHidden);

        auto container = present(window);
        EXPECT_EQ(window->webView()->frame, c.shown);
        EXPECT_EQ(window->toolbar()->frame, (Rect{0, c.toolbarYShown, W, 44}));
        EXPECT_EQ(Window::lastStatusBarOffset(), S);
        // The root must be free again before the next round presents another container from it.
        root->dismissViewControllerAnimated(false);
        sim::runLoop().runUntilIdle();
    }
}

TEST_F(InAppBrowserWindowTest, ViewsAreStackedAndSetUpAsBuilt) {
    auto window = open("");
    // The order matters beyond drawing: the exit tests find the web view at index 0 and the
    // toolbar at index 1 by position alone.
    const auto& subviews = window->view()->subviews();
    ASSERT_EQ(subviews.size(), 4u);
    EXPECT_EQ(subviews[0], window->webView());
    EXPECT_EQ(subviews[1], window->toolbar());
    EXPECT_EQ(subviews[2], window->addressLabel());
    EXPECT_EQ(subviews[3], window->spinner());

    // The spinner's corner sits at the middle of the web view.
    EXPECT_EQ(window->spinner()->frame, (Rect{W / 2, (H - 65) / 2, 20, 20}));
    EXPECT_FALSE(window->spinner()->isAnimating());
    EXPECT_TRUE(window->spinner()->hidden);
    EXPECT_EQ(window->spinner()->autoresizingMask, platform::AutoresizingFlexibleMargins);

    EXPECT_EQ(window->toolbar()->barStyle, platform::Toolbar::BarStyle::Black);
    EXPECT_TRUE(window->toolbar()->translucent);
    EXPECT_EQ(window->toolbar()->autoresizingMask,
              platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    EXPECT_EQ(window->addressLabel()->text, "Loading...");
    EXPECT_EQ(window->addressLabel()->textColor, Color::white());
    EXPECT_DOUBLE_EQ(window->addressLabel()->minimumScaleFactor, 10.0 / 17);

    const auto& web = *window->webView();
    EXPECT_EQ(web.autoresizingMask, platform::AutoresizingFlexibleSize);
    EXPECT_EQ(web.backgroundColor, Color::white());
    EXPECT_FALSE(web.allowsLinkPreview());
    EXPECT_FALSE(web.allowsBackForwardNavigationGestures());
    EXPECT_EQ(window->webView()->scrollView()->contentInsetAdjustmentBehavior,
              platform::ScrollView::ContentInsetAdjustment::Never);
    EXPECT_EQ(web.uiDelegate(), window->webViewUIDelegate());
    EXPECT_EQ(web.navigationDelegate(), window);

    // A toolbar at the top does not follow the bottom edge.
    EXPECT_EQ(open("toolbarposition=top")->toolbar()->autoresizingMask,
              platform::AutoresizingFlexibleWidth);
    EXPECT_FALSE(open("toolbartranslucent=no")->toolbar()->translucent);
}

// Each bar change is checked through the space it frees or takes: hiding the toolbar leaves only
// the 21 of the label, so the web view becomes 844 - 21 = 823 high and the label drops to y 823.
TEST_F(InAppBrowserWindowTest, ShowingAndHidingBarsRefitsTheWebViewAndLogsItsFrame) {
    auto window = open("");
    window->showToolBar(false, "bottom");
    EXPECT_EQ(window->webView()->frame, (Rect{0, 0, W, H - 21}));
    EXPECT_EQ(window->addressLabel()->frame.y, H - 21);
    EXPECT_TRUE(sim::log().contains("Setting the WebView's frame to {{0, 0}, {390, 823}}"));

    window->showToolBar(true, "top");
    EXPECT_FALSE(window->toolbar()->hidden);
    EXPECT_EQ(window->webView()->frame, (Rect{0, 44, W, H - 65}));
    EXPECT_EQ(window->addressLabel()->frame.y, H - 65);

    window->showLocationBar(false);
    EXPECT_EQ(window->webView()->frame, (Rect{0, 0, W, H - 44}));
    window->showLocationBar(true);
    EXPECT_EQ(window->webView()->frame, (Rect{0, 0, W, H - 65}));
    EXPECT_EQ(window->addressLabel()->frame.y, H - 65);

    // Asking for what is already so changes nothing.
    sim::log().clear();
    window->showLocationBar(true);
    window->showToolBar(true, "bottom");
    EXPECT_TRUE(sim::log().lines().empty());

    // Whole numbers are logged without a decimal point and fractions keep their digits, as 47 and
    // 732.25 show in one line.
    window->setWebViewFrame(Rect{0.5, 47, 390, 732.25});
    EXPECT_TRUE(sim::log().contains("Setting the WebView's frame to {{0.5, 47}, {390, 732.25}}"));
}

TEST_F(InAppBrowserWindowTest, ReLayoutFollowsTheStatusBarWithoutShrinkingAgain) {
    auto window = open("");
    auto container = present(window);
    ASSERT_EQ(window->webView()->frame, (Rect{0, S, W, H - 65 - S}));

    // A second pass at the same status bar height must be harmless: the change is 47 - 47 = 0, so
    // the height stays 732 instead of falling by another 47.
    window->rePositionViews();
    EXPECT_EQ(window->webView()->frame, (Rect{0, S, W, H - 65 - S}));

    // A smaller status bar gives the web view back the difference.
    sim::statusBar().setFrame(Rect{0, 0, W, 20});
    // The change is now 20 - 47 = -27, so the height goes from 732 to 759, which is 844 - 65 - 20.
    window->rePositionViews();
    EXPECT_EQ(window->webView()->frame, (Rect{0, 20, W, H - 65 - 20}));
    EXPECT_EQ(Window::lastStatusBarOffset(), 20);

    // Turning the screen: the re-layout, then the views follow their masks.
    sim::statusBar().setFrame(Rect{0, 0, H, 0});
    // The status bar is already 0 high, so the re-layout first brings the web view to y 0 and
    // height 779. The view then loses 844 - 390 = 454 in height, and the masks pass that on: the
    // web view shrinks to 325, while toolbar and label move up to 346 and 325. The label's width
    // grows by the same 454, from 385 to 839.
    sim::presenter().simulateResize(platform::Size{H, W});
    EXPECT_EQ(window->webView()->frame, (Rect{0, 0, H, W - 65}));
    EXPECT_EQ(window->toolbar()->frame, (Rect{0, W - 44, H, 44}));
    EXPECT_EQ(window->addressLabel()->frame, (Rect{5, W - 65, H - 5, 21}));
}

TEST_F(InAppBrowserWindowTest, SystemsBeforeSevenHaveNoStatusBarOffset) {
    auto device = sim::defaultDeviceInfo();
    device.featureVersion = "6.1";
    // The version has to be set before the window is opened, so that building and showing both see
    // the old system.
    sim::setDeviceInfo(device);
    auto window = open("toolbarposition=top");
    EXPECT_EQ(window->getStatusBarOffset(), 0);
    auto container = present(window);
    EXPECT_EQ(window->webView()->frame, (Rect{0, 44, W, H - 65}));
    EXPECT_EQ(window->toolbar()->frame.y, 0);
}

TEST_F(InAppBrowserWindowTest, ToolbarItemsFollowTheNavigationButtonAndDirectionOptions) {
    using Kind = BarButtonItem::Kind;
    // The flexible space pushes the close button and the navigation pair to opposite ends. Left to
    // right mirrors the whole list, and hiding the navigation buttons drops both of them along
    // with the fixed space between them.
    const std::vector<std::pair<const char*, std::vector<Kind>>> cases = {
        {"", {Kind::Done, Kind::FlexibleSpace, Kind::Titled, Kind::FixedSpace, Kind::Titled}},
        {"lefttoright=yes",
         {Kind::Titled, Kind::FixedSpace, Kind::Titled, Kind::FlexibleSpace, Kind::Done}},
        {"hidenavigationbuttons=yes", {Kind::Done, Kind::FlexibleSpace}},
        {"hidenavigationbuttons=yes,lefttoright=yes", {Kind::FlexibleSpace, Kind::Done}},
    };
    for (const auto& [options, kinds] : cases) {
        auto window = open(options);
        std::vector<Kind> got;
        for (const auto& item : window->toolbar()->items) got.push_back(item->kind);
        EXPECT_EQ(got, kinds) << options;
    }
    auto window = open("navigationbuttoncolor=#00FF00");
    // With the default direction the items are close, flexible space, back, fixed space, forward,
    // which gives the indexes 0 to 4 used below.
    const auto& items = window->toolbar()->items;
    EXPECT_EQ(items[0], window->closeButton());
    EXPECT_EQ(items[2], window->backButton());
    EXPECT_EQ(items[3]->width, 20);
    EXPECT_EQ(items[4], window->forwardButton());
    EXPECT_EQ(window->backButton()->title, "◄");
    EXPECT_EQ(window->forwardButton()->title, "►");
    EXPECT_EQ(window->backButton()->tintColor, (Color{0, 1, 0, 1}));
    EXPECT_EQ(window->forwardButton()->tintColor, (Color{0, 1, 0, 1}));
    EXPECT_EQ(open("")->backButton()->tintColor, std::nullopt);
}

TEST_F(InAppBrowserWindowTest, CloseButtonTitleAndTint) {
    // The tint used when no colour is passed. A given colour replaces it, black included, so
    // "#000000" is not mistaken for a missing value.
    const Color standardTint{60 / 255.0, 136 / 255.0, 230 / 255.0, 1};
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> color;
        BarButtonItem::Kind kind;
        Color tint;
    };
    const std::vector<Case> cases = {
        {"Close", std::nullopt, BarButtonItem::Kind::Titled, standardTint},
        {std::nullopt, "#FF0000", BarButtonItem::Kind::Done, Color{1, 0, 0, 1}},
        {"Fermer", "#000000", BarButtonItem::Kind::Titled, Color{0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        auto window = open("");
        // Replaces the button instead of changing it: a title gives a titled item, no title gives
        // the system's Done item with an empty title. The button is therefore fetched after this
        // call, not before.
        window->setCloseButtonTitle(c.title, c.color, 0);
        const auto& button = window->closeButton();
        EXPECT_EQ(window->toolbar()->items[0], button);
        EXPECT_EQ(button->kind, c.kind);
        EXPECT_EQ(button->title, c.title.value_or(""));
        if (c.title) {
            EXPECT_EQ(button->style, BarButtonItem::Style::Bordered);
        }
        EXPECT_EQ(button->tintColor, c.tint);
        EXPECT_TRUE(button->enabled);
    }

    // The index names the place even on a window laid out for other options.
    auto window = open("");
    // Index 4 is where the close button sits with left to right on. This window has the forward
    // button there, so that one is replaced, and the original Done item stays at index 0.
    window->setCloseButtonTitle("Done", std::nullopt, 4);
    EXPECT_EQ(window->toolbar()->items[4], window->closeButton());
    EXPECT_EQ(window->toolbar()->items[0]->kind, BarButtonItem::Kind::Done);
    // Past the items: nothing changes.
    auto narrow = open("hidenavigationbuttons=yes");
    // Copies the shared pointer, so the comparison after the call is against the original button
    // even if the window were to swap it.
    auto before = narrow->closeButton();
    // Only indexes 0 and 1 exist with the navigation buttons hidden, so index 4 must leave both
    // the items and the window's close button alone.
    narrow->setCloseButtonTitle("Done", std::nullopt, 4);
    EXPECT_EQ(narrow->closeButton(), before);
    EXPECT_EQ(narrow->toolbar()->items.size(), 2u);
}

TEST_F(InAppBrowserWindowTest, ColoursReadTheHexNumberAfterTheFirstCharacter) {
    // The first character is dropped whatever it is, then blanks and a 0x prefix are allowed, and
    // reading stops at the first character that is not a hex digit. The low 24 bits become red,
    // green and blue. So "#00F" is the number 15, a very dark blue and not the CSS short form,
    // "#1234567" loses its leading 1, and "#80zz" reads as 128. With no digits the result is
    // opaque black. The accented case shows that a character is skipped, not a byte.
    const std::vector<std::pair<std::string, Color>> cases = {
        {"#FF0000", {1, 0, 0, 1}},
        {"#00F", {0, 0, 15 / 255.0, 1}},
        {"#3c88e6", {60 / 255.0, 136 / 255.0, 230 / 255.0, 1}},
        {"x123456", {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}},
        {"#0x00FF00", {0, 1, 0, 1}},
        {"# 0000FF", {0, 0, 1, 1}},
        {"#1234567", {0x23 / 255.0, 0x45 / 255.0, 0x67 / 255.0, 1}},
        {"#FFFFFFFFFFFF", {1, 1, 1, 1}},
        {"#80zz", {0, 0, 128 / 255.0, 1}},
        {"", {0, 0, 0, 1}},
        {"#", {0, 0, 0, 1}},
        {"#red", {0, 0, 0, 1}},
        {"éFF0000", {1, 0, 0, 1}},
    };
    for (const auto& [text, color] : cases) {
        EXPECT_EQ(Window::colorFromHexString(text), color) << text;
    }
    EXPECT_EQ(open("toolbarcolor=#00FF00")->toolbar()->barTintColor, (Color{0, 1, 0, 1}));
    EXPECT_EQ(open("")->toolbar()->barTintColor, std::nullopt);
}

TEST_F(InAppBrowserWindowTest, ConfigurationFollowsOptionsSettingsAndSystemVersion) {
    // The same dictionary is carried through all three windows, so later parts run with the
    // appended agent and the desktop mode still set.
    Dictionary settings;
    setPendraSetting(settings, Value("Game/2"), "AppendUserAgent");
    setPendraSetting(settings, Value("desktop"), "PreferredContentMode");
    auto window = open(
        "allowinlinemediaplayback=yes,mediaplaybackrequiresuseraction=yes,"
        "enableviewportscale=yes",
        settings);
    const auto& configuration = window->webView()->configuration();
    // The appended text follows the platform's own agent part after one space. The window's
    // configuration and the one read from the web view are both checked, since the web view may
    // hold its own copy.
    EXPECT_EQ(window->configuration()->applicationNameForUserAgent, "Mobile/15E148 Game/2");
    EXPECT_EQ(configuration.applicationNameForUserAgent, "Mobile/15E148 Game/2");
    EXPECT_EQ(configuration.processPool,
              PDRWebViewProcessPoolFactory::sharedFactory().sharedProcessPool());
    EXPECT_EQ(configuration.userContentController, window->configuration()->userContentController);
    EXPECT_TRUE(configuration.userContentController->handlers().contains("pendra_iab"));
    EXPECT_TRUE(configuration.allowsInlineMediaPlayback);
    EXPECT_TRUE(configuration.ignoresViewportScaleLimits);
    EXPECT_EQ(configuration.mediaTypesRequiringUserActionForPlayback, platform::MediaTypes::All);
    EXPECT_EQ(configuration.preferredContentMode, platform::ContentMode::Desktop);
    EXPECT_EQ(window->webView()->customUserAgent(), std::nullopt);

    // An overriding agent replaces the whole text and nothing is appended.
    setPendraSetting(settings, Value("Pong/1.0"), "OverrideUserAgent");
    // The old window is released here, and a reference into its web view's configuration may go
    // with it, so the following checks ask the new web view. The appended text is still in the
    // settings, which shows that the override wins over it.
    window = open("", settings);
    EXPECT_EQ(window->webView()->configuration().applicationNameForUserAgent, "Mobile/15E148");
    EXPECT_EQ(window->webView()->customUserAgent(), std::optional<std::string>("Pong/1.0"));
    EXPECT_EQ(window->webView()->configuration().mediaTypesRequiringUserActionForPlayback,
              platform::MediaTypes::None);
    EXPECT_FALSE(window->webView()->configuration().ignoresViewportScaleLimits);

    // Older systems: the single media switch, no viewport or content-mode settings.
    auto device = sim::defaultDeviceInfo();
    device.featureVersion = "9.3";
    sim::setDeviceInfo(device);
    // The viewport option is on and the desktop mode is still in the settings, yet both must stay
    // at the platform's defaults on this version.
    window = open("mediaplaybackrequiresuseraction=no,enableviewportscale=yes", settings);
    const auto& old = window->webView()->configuration();
    EXPECT_FALSE(old.mediaPlaybackRequiresUserAction);
    EXPECT_FALSE(old.ignoresViewportScaleLimits);
    EXPECT_EQ(old.preferredContentMode, platform::ContentMode::Recommended);
}

// The window owns the web view, while the web view has the window as navigation delegate and
// message receiver. If either link back were owning, the two would keep each other alive and the
// window would never be freed.
TEST_F(InAppBrowserWindowTest, TheWebViewDoesNotKeepItsWindowAlive) {
    auto window = open("");
    std::weak_ptr<Window> weak = window;
    // Held separately so that the web view survives the window and can still deliver a message to
    // a receiver that is gone.
    auto webView = window->webView();
    window.reset();
    EXPECT_TRUE(weak.expired());
    // A message arriving after the window has gone is dropped.
    EXPECT_TRUE(
        static_cast<sim::SimWebView&>(*webView).simulateScriptMessage("pendra_iab", Value("late")));
}

TEST_F(InAppBrowserWindowTest, NavigateToLoadsFilesWithReadAccessAndOtherURLsAsRequests) {
    auto window = open("");
    window->navigateTo("file:///bundle/www/help.html");
    // The scheme is matched without regard to case, so this one also takes the file path.
    window->navigateTo("FILE:///bundle/www/a.html");
    window->navigateTo("https://example.com/a?b=1");
    const auto& loads = webView(*window).loads();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].kind, sim::SimWebView::LoadKind::FileURL);
    EXPECT_EQ(loads[0].url, "file:///bundle/www/help.html");
    // Read access is granted to the file itself, not to the folder around it.
    EXPECT_EQ(loads[0].readAccessURL, "file:///bundle/www/help.html");
    EXPECT_EQ(loads[1].kind, sim::SimWebView::LoadKind::FileURL);
    EXPECT_EQ(loads[2].kind, sim::SimWebView::LoadKind::Request);
    EXPECT_EQ(loads[2].url, "https://example.com/a?b=1");

    window->goBack();
    window->goForward();
    window->backButton()->action();
    // Two steps back: one from the direct call and one from the toolbar button, which leads to the
    // same action.
    EXPECT_EQ(webView(*window).backCount(), 2);
    EXPECT_EQ(webView(*window).forwardCount(), 1);
}

TEST_F(InAppBrowserWindowTest, NavigationEventsUpdateTheLabelButtonsAndSpinner) {
    auto window = open("");
    auto& web = webView(*window);

    // No plug-in to ask: the navigation goes ahead; only top-level URLs are remembered.
    EXPECT_EQ(web.simulateNavigation("https://example.com/"), std::optional<bool>(true));
    EXPECT_EQ(window->currentURL(), std::optional<std::string>("https://example.com/"));
    // A frame's navigation carries its own URL and that of the page around it. The remembered URL
    // must not follow the frame, because it is what the address label shows once loading ends.
    web.simulateFrameNavigation("https://ads.example.net/frame", "https://example.com/");
    EXPECT_EQ(window->currentURL(), std::optional<std::string>("https://example.com/"));

    // Set before the start event because the buttons are refreshed from the web view when
    // navigation events arrive, not when its history changes.
    web.setCanGoBack(true);
    web.simulateStart();
    EXPECT_EQ(window->addressLabel()->text, "Loading...");
    EXPECT_TRUE(window->backButton()->enabled);
    EXPECT_FALSE(window->forwardButton()->enabled);
    EXPECT_TRUE(window->spinner()->isAnimating());
    EXPECT_FALSE(window->spinner()->hidden);
    // The line logged at the start of a load tells whether the spinner is to stay hidden: "No"
    // here, "Yes" for the window opened with hidespinner further down.
    EXPECT_TRUE(sim::log().contains("No"));

    // A non-zero inset is planted so that the check after finishing proves the window resets it.
    web.scrollView()->contentInset = platform::EdgeInsets{10, 0, 5, 0};
    web.setCanGoForward(true);
    web.simulateFinish();
    EXPECT_EQ(window->addressLabel()->text, "https://example.com/");
    EXPECT_TRUE(window->forwardButton()->enabled);
    EXPECT_EQ(web.scrollView()->contentInset, platform::EdgeInsets{});
    EXPECT_FALSE(window->spinner()->isAnimating());

    web.simulateStart();
    web.simulateFailProvisional(
        {-1003, "A server with the specified hostname could not be found."});
    EXPECT_TRUE(
        sim::log().contains("webView:didFailProvisionalNavigation - -1003: A server with "
                            "the specified hostname could not be found."));
    EXPECT_EQ(window->addressLabel()->text, "Load Error");
    EXPECT_FALSE(window->spinner()->isAnimating());

    // Changed after the earlier failure, so the disabled back button below can only come from the
    // handling of this second kind of failure.
    web.setCanGoBack(false);
    web.simulateFail({-1009, "The Internet connection appears to be offline."});
    EXPECT_TRUE(sim::log().contains(
        "webView:didFailNavigation - -1009: The Internet connection appears to be offline."));
    EXPECT_FALSE(window->backButton()->enabled);

    auto quiet = open("hidespinner=yes");
    // Clearing the log allows an exact comparison: starting a load writes the single line "Yes"
    // and nothing else.
    sim::log().clear();
    webView(*quiet).simulateStart();
    EXPECT_EQ(sim::log().lines(), std::vector<std::string>{"Yes"});
    EXPECT_FALSE(quiet->spinner()->isAnimating());
    EXPECT_TRUE(quiet->spinner()->hidden);
}

TEST_F(InAppBrowserWindowTest, CloseClearsTheURLAndDismissesOnTheNextTurn) {
    auto window = open("");
    auto container = present(window);
    webView(*window).simulateNavigation("https://example.com/");
    Window::setLastStatusBarOffset(S);

    // The URL is cleared at once, but the exit flag and the dismissal wait for the next turn, so
    // the container is still presented right after the tap.
    window->closeButton()->action();
    EXPECT_EQ(window->currentURL(), std::nullopt);
    EXPECT_FALSE(Window::exitPending());
    EXPECT_EQ(sim::presenter().presentedViews().size(), 1u);

    // One turn only, to catch the state between the tap and the finished dismissal: the flag is
    // set and the offset is back to 0, so the next window shrinks for the status bar again.
    sim::runLoop().runOneTurn();
    // No plug-in to tear down: the flag stays for the next window to see.
    EXPECT_TRUE(Window::exitPending());
    EXPECT_EQ(Window::lastStatusBarOffset(), 0);
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(sim::presenter().presentedViews().empty());
    ASSERT_EQ(sim::presenter().dismissedViews().size(), 1u);
    EXPECT_EQ(sim::presenter().dismissedViews()[0].view, container->view());
    EXPECT_TRUE(sim::presenter().dismissedViews()[0].animated);

    // A window that is not shown only marks itself as exiting.
    Window::setExitPending(false);
    auto hidden = open("");
    hidden->close();
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(Window::exitPending());
    // Still the one dismissal from the first half, as a window without a presenter has nothing to
    // dismiss.
    EXPECT_EQ(sim::presenter().dismissedViews().size(), 1u);
}

TEST_F(InAppBrowserWindowTest, StatusBarStyleComesFromTheSetting) {
    struct Case {
        const char* value;
        const char* featureVersion;
        int style;
    };
    // The value is matched exactly, so "LightContent" falls back to the default style. Dark
    // content also depends on the system: the same value gives the dark style on 17.0 and the
    // default on 12.4.
    const std::vector<Case> cases = {
        {nullptr, "17.0", platform::StatusBarStyleDefault},
        {"lightcontent", "17.0", platform::StatusBarStyleLightContent},
        {"darkcontent", "17.0", platform::StatusBarStyleDarkContent},
        {"darkcontent", "12.4", platform::StatusBarStyleDefault},
        {"LightContent", "17.0", platform::StatusBarStyleDefault},
    };
    for (const Case& c : cases) {
        auto device = sim::defaultDeviceInfo();
        device.featureVersion = c.featureVersion;
        sim::setDeviceInfo(device);
        Dictionary settings;
        if (c.value) setPendraSetting(settings, Value(c.value), "InAppBrowserStatusBarStyle");
        EXPECT_EQ(open("", settings)->preferredStatusBarStyle(), c.style)
            << (c.value ? c.value : "none") << " " << c.featureVersion;
    }
    EXPECT_FALSE(open("")->prefersStatusBarHidden());
}

TEST_F(InAppBrowserWindowTest, OrientationIsAskedOfTheDelegateOrPortraitOnly) {
    auto window = open("");
    auto container = std::make_shared<PDRInAppBrowserNavigationController>();
    container->setRootViewController(window);
    EXPECT_TRUE(window->shouldAutorotate());
    EXPECT_EQ(window->supportedInterfaceOrientations(), platform::InterfaceOrientationMaskPortrait);
    EXPECT_TRUE(window->supportsOrientation(1));
    EXPECT_FALSE(window->supportsOrientation(3));
    EXPECT_TRUE(container->shouldAutorotate());
    EXPECT_EQ(container->supportedInterfaceOrientations(),
              platform::InterfaceOrientationMaskPortrait);

    // Kept in a local for the rest of the test, so the delegate stays alive whether or not the
    // window owns it.
    auto host = std::make_shared<FixedOrientations>();
    window->setOrientationDelegate(host);
    // The container asks the window, which in turn asks the host, so the container's answers below
    // pass through two delegates.
    container->setOrientationDelegate(window);
    EXPECT_FALSE(window->shouldAutorotate());
    EXPECT_EQ(window->supportedInterfaceOrientations(),
              platform::InterfaceOrientationMaskLandscapeLeft);
    EXPECT_TRUE(window->supportsOrientation(4));
    EXPECT_FALSE(container->shouldAutorotate());
    EXPECT_EQ(container->supportedInterfaceOrientations(),
              platform::InterfaceOrientationMaskLandscapeLeft);
}

TEST_F(InAppBrowserWindowTest, TheContainerTakesAwayOnlyWhatItPresents) {
    auto window = open("");
    auto container = present(window);
    bool done = false;
    // Nothing is presented on top of the container, a case in which UIKit would pass the request
    // on and remove the container itself. Here the browser must stay, yet the completion still has
    // to run so that a caller waiting for it is not left hanging.
    container->dismissViewControllerAnimated(true, [&] { done = true; });
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(sim::presenter().presentedViews().size(), 1u);
    EXPECT_EQ(root->presentedViewController(), container);

    // A picker the page opened goes; the browser stays.
    auto picker = std::make_shared<platform::ViewController>();
    container->presentViewController(picker, true);
    sim::runLoop().runUntilIdle();
    container->dismissViewControllerAnimated(true);
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(container->presentedViewController(), nullptr);
    ASSERT_EQ(sim::presenter().presentedViews().size(), 1u);
    EXPECT_EQ(sim::presenter().presentedViews()[0].view, container->view());
}

// Through the plug-in: each way the user closes a shown browser ends in one "exit" record.
class InAppBrowserExitTest : public InAppBrowserWindowTest {
  protected:
    void SetUp() override {
        // The base comes first because it resets the simulator and installs the fixture bundle,
        // which would otherwise change underneath a host already created.
        InAppBrowserWindowTest::SetUp();
        host = test::TestHost::create();
        plugin = host->add<PDRWKInAppBrowser>("InAppBrowser");
    }
    void TearDown() override {
        // The plug-in and host are let go before the base drains the run loop and clears the
        // statics, so work still queued at that point cannot leave the exit flag set.
        plugin.reset();
        host.reset();
        InAppBrowserWindowTest::TearDown();
    }

    void openBrowser(const std::string& options) {
        // Builds a batch of one command: callback id, service, action and the arguments URL,
        // target and options. The options are pasted into the JSON as they are, so they must not
        // contain quotes or backslashes.
        host->commandQueue()->enqueueCommandBatch(
            R"([["InAppBrowser1","InAppBrowser","open",["https://example.com/","_blank",")" +
            options + R"("]]])");
        host->commandQueue()->executePending();
        sim::runLoop().runUntilIdle();
    }

    // Counts the scripts sent to the page that contain the exit record in exactly this spelling. A
    // script is counted once however often it holds the record, so the tests rely on separate
    // exits arriving in separate scripts.
    std::size_t exitRecords() const {
        std::size_t count = 0;
        for (const auto& script : host->scripts()) {
            if (script.find(R"({"type":"exit"})") != std::string::npos) ++count;
        }
        return count;
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PDRWKInAppBrowser> plugin;
};

TEST_F(InAppBrowserExitTest, TheCloseButtonEndsInOneExit) {
    openBrowser("");
    ASSERT_EQ(sim::presenter().presentedViews().size(), 1u);
    auto container = sim::presenter().presentedViews()[0].view;
    // The toolbar's close button, as the user taps it.
    auto* windowView = container->subviews().at(0).get();
    auto* toolbar = dynamic_cast<platform::Toolbar*>(windowView->subviews().at(1).get());
    ASSERT_NE(toolbar, nullptr);
    // With the default direction the close button is item 0; a left to right toolbar would have
    // the back button there.
    toolbar->items.at(0)->action();
    sim::runLoop().runUntilIdle();

    EXPECT_TRUE(sim::presenter().presentedViews().empty());
    EXPECT_EQ(exitRecords(), 1u);
    EXPECT_FALSE(Window::exitPending());
    EXPECT_EQ(Window::lastStatusBarOffset(), 0);
}

TEST_F(InAppBrowserExitTest, SwipingASheetAwayEndsInOneExit) {
    openBrowser("presentationstyle=pagesheet");
    ASSERT_EQ(sim::presenter().presentedViews().size(), 1u);
    // Taken by value, because the dismissal below removes the entry from the presenter's list
    // while the view is still needed.
    const auto shown = sim::presenter().presentedViews()[0];
    EXPECT_EQ(shown.presentationStyle, platform::ModalPresentationStyle::PageSheet);
    // The swipe bypasses the close button and the window's own close, so the plug-in has to notice
    // the dismissal by itself and still send one exit and clear the flag.
    ASSERT_TRUE(sim::presenter().simulateUserDismissal(shown.view));
    sim::runLoop().runUntilIdle();

    EXPECT_EQ(exitRecords(), 1u);
    EXPECT_FALSE(Window::exitPending());

    // The next browser still moves below the status bar.
    openBrowser("");
    ASSERT_EQ(sim::presenter().presentedViews().size(), 1u);
    auto* windowView = sim::presenter().presentedViews()[0].view->subviews().at(0).get();
    // The height shows whether the offset was reset after the swipe: with 47 left over, the new
    // web view would start at 47 but stay 779 high instead of shrinking to 732.
    EXPECT_EQ(windowView->subviews().at(0)->frame, (Rect{0, S, W, H - 65 - S}));
}

}  // namespace
}  // namespace pendra
