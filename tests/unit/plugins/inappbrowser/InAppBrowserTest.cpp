/*
 * Drives the in-app browser plugin against a simulated platform and checks what comes out: results
 * and events for the page, URLs handed to the system, pages loaded and log lines. A typical test
 * opens a URL, plays navigation steps into the simulated web view by hand, then takes the pending
 * messages with settle() and compares the whole list, so an extra or reordered message fails too.
 * The log, status bar, opened URLs and cookies are state shared across the simulation, which is
 * why tests clear the log right before the step they measure and table-driven tests call start()
 * for each row. The final test runs the plugin inside a launched host instead of the plugin
 * fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InAppBrowserFixture.h"
#include "bridge/NotificationCenter.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRNotifications.h"
#include "host/PDRViewController.h"
#include "host/PDRWebViewProcessPoolFactory.h"
#include "navigation/PDRURL.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWebView.h"
#include "platform/sim/SimWebsiteDataStore.h"
#include "plugins/inappbrowser/PDRInAppBrowserNavigationController.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"
#include "support/AppFixture.h"
#include "support/TestHost.h"
#include "value/Json.h"

namespace pendra {
namespace {

using namespace test;
using platform::ModalPresentationStyle;
using platform::ModalTransitionStyle;

using InAppBrowserTest = InAppBrowserFixture;

// The three destinations exclude each other, so each row checks all of them and a URL that opened
// in two places would fail. Target names are matched exactly: "_SELF" and "anything" both fall
// through to the browser.
TEST_F(InAppBrowserTest, TargetDecidesWhereTheURLOpens) {
    enum class Where { Main, System, Browser };
    struct Case {
        const char* url;
        const char* target;
        Where where;
        const char* opened;
    } cases[] = {
        {"https://example.com/a", "_self", Where::Main, "https://example.com/a"},
        {"level/2.html?x=1", "_self", Where::Main, "https://game.example/www/level/2.html?x=1"},
        {"/top.html", "_self", Where::Main, "https://game.example/top.html"},
        {"https://example.com/a", "_system", Where::System, "https://example.com/a"},
        {"https://example.com/a", "_blank", Where::Browser, "https://example.com/a"},
        {"https://example.com/a", "anything", Where::Browser, "https://example.com/a"},
        {"https://example.com/a", "_SELF", Where::Browser, "https://example.com/a"},
        {"help.html", "_blank", Where::Browser, "https://game.example/www/help.html"},
        // The app store's web host goes to the system whatever the target.
        {"https://itunes.apple.com/app/id1", "_self", Where::System,
         "https://itunes.apple.com/app/id1"},
        {"https://itunes.apple.com/app/id1", "_blank", Where::System,
         "https://itunes.apple.com/app/id1"},
        {"https://sub.itunes.apple.com/app/id1", "_self", Where::Main,
         "https://sub.itunes.apple.com/app/id1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.target);
        // Opened URLs and engine loads accumulate, so without a new start each row would also see
        // the results of the rows before it.
        start();
        EXPECT_EQ(open(c.url, c.target), Strings{opened()});
        // The first load is the app's own start page and is skipped. This relies on start()
        // leaving at least one load in the list.
        const Strings mainLoads(host->engine()->loads.begin() + 1, host->engine()->loads.end());
        EXPECT_EQ(mainLoads, c.where == Where::Main ? Strings{c.opened} : Strings{});
        EXPECT_EQ(sim::openedURLs(), c.where == Where::System ? Strings{c.opened} : Strings{});
        // Asserting equality rather than presence also catches a browser window that appears for a
        // main or system row.
        ASSERT_EQ(browser() != nullptr, c.where == Where::Browser);
        if (browser()) {
            EXPECT_EQ(lastLoad(), c.opened);
        }
    }
}

// The setting replaces the built-in host instead of adding to it: once it is apps.example,
// itunes.apple.com is an ordinary "_self" URL and loads in the main web view.
TEST_F(InAppBrowserTest, AppStoreHostIsASetting) {
    host->mutableSettings().set("appstorehost", Value("apps.example"));
    open("https://apps.example/app/1", "_self");
    open("https://itunes.apple.com/app/1", "_self");
    EXPECT_EQ(sim::openedURLs(), Strings{"https://apps.example/app/1"});
    EXPECT_EQ(host->engine()->loads.back(), "https://itunes.apple.com/app/1");
}

TEST_F(InAppBrowserTest, OpenWithoutAURLAnswersAnErrorAndKeepsTheCallback) {
    // No argument, a null, a number and an object all count as a missing URL. The object's "url"
    // member is not looked into.
    for (const char* arguments : {"[]", "[null]", "[42]", R"([{"url":"x"}])"}) {
        SCOPED_TRACE(arguments);
        start();
        EXPECT_EQ(call("open", arguments),
                  Strings{callback("InAppBrowser1", 9, "\"incorrect number of arguments\"", true)});
        // The callback id is stored even though the open failed, so the id does not prove that a
        // window exists.
        EXPECT_EQ(plugin->callbackId(), "InAppBrowser1");
        EXPECT_EQ(browser(), nullptr);
        EXPECT_EQ(host->engine()->loads.size(), 1u);
    }
}

// The bracket of the IPv6 host is never closed, so the text cannot be parsed as a URL. Unlike a
// missing argument, this still gets the normal opened answer, and only the log tells the
// difference.
TEST_F(InAppBrowserTest, TextThatIsNoURLAnswersOKAndLoadsNothing) {
    EXPECT_EQ(open("http://[::1", "_blank"), Strings{opened()});
    EXPECT_EQ(browser(), nullptr);
    EXPECT_TRUE(sim::openedURLs().empty());
    EXPECT_TRUE(sim::log().contains(
        "IAB.open() called with 'http://[::1', which is not a URL; nothing is loaded."));
}

TEST_F(InAppBrowserTest, NavigationsReportStartStopAndErrors) {
    open("https://example.com/");
    auto view = webView();

    // Loading in the simulation does not run a navigation by itself, so the policy question has to
    // be played separately. The loadstart event comes from this decision and not from the start
    // callback further down.
    EXPECT_EQ(view->simulateNavigation("https://example.com/"), true);
    // WebKit requires a navigation policy handler to be answered exactly once, so the number of
    // answers matters as much as the answer.
    EXPECT_EQ(view->decisionCount(), 1);
    // The start callback only leaves a log line; the event list below holds a single loadstart,
    // from the decision above.
    view->simulateStart();
    EXPECT_TRUE(sim::log().contains("didStartProvisionalNavigation"));
    view->simulateFinish();
    // A failure after a finished load is still reported. The events are independent, and a
    // loadstop does not suppress a later loaderror.
    view->simulateFail({-1009, "The Internet connection appears to be offline."});
    EXPECT_EQ(settle(),
              (Strings{loadstart("https://example.com/"), loadstop("https://example.com/"),
                       event({{"type", "loaderror"},
                              {"url", "https://example.com/"},
                              {"code", -1009},
                              {"message", "The Internet connection appears to be offline."}},
                             9)}));

    // A frame's navigation loads without a loadstart.
    EXPECT_EQ(view->simulateFrameNavigation("https://ads.example/f", "https://example.com/"), true);
    EXPECT_TRUE(settle().empty());

    // Without a URL of its own the page is the window's last top-level URL.
    view->setURL("");
    view->simulateFinish();
    // The ads.example frame was the last to navigate, yet the fallback is still example.com. Frame
    // navigations must therefore leave the remembered top-level URL alone.
    EXPECT_EQ(settle(), Strings{loadstop("https://example.com/")});
}

TEST_F(InAppBrowserTest, EventsNeedACallbackId) {
    // The command is built directly so that its callback id can be absent.
    plugin->open(PDRInvokedUrlCommand(Array{Value("https://example.com/"), Value("_blank")},
                                      std::nullopt, "InAppBrowser", "open"));
    settle();
    auto view = webView();
    // Navigation decisions do not depend on the callback id: the page still loads, and only the
    // messages about it are dropped.
    EXPECT_EQ(view->simulateNavigation("https://example.com/"), true);
    view->simulateFinish();
    view->simulateFail({-1, "failed"});
    EXPECT_TRUE(view->simulateScriptMessage("pendra_iab", Value("{\"a\":1}")));
    EXPECT_TRUE(settle().empty());
}

TEST_F(InAppBrowserTest, AppStoreLinksGoToTheSystemAndTheBrowserStays) {
    open("https://example.com/");
    auto view = webView();
    // Opening may already have stopped the view, so the test measures the increase, one stop for
    // each of the two links, and not the absolute count.
    const int stops = view->stopCount();
    for (const char* url :
         {"itms-apps://apps.apple.com/app/id1", "itms-appss://apps.apple.com/x"}) {
        // The scheme decides here. The host is apps.apple.com, not the itunes.apple.com host that
        // open() sends to the system.
        EXPECT_EQ(view->simulateNavigation(url), false) << url;
        // The count covers one navigation at a time, so it is 1 again for the second link.
        EXPECT_EQ(view->decisionCount(), 1) << url;
    }
    EXPECT_EQ(view->stopCount(), stops + 2);
    EXPECT_EQ(sim::openedURLs(),
              (Strings{"itms-apps://apps.apple.com/app/id1", "itms-appss://apps.apple.com/x"}));
    // A link handed to the system produces no loadstart, since the page in the browser does not
    // change.
    EXPECT_TRUE(settle().empty());
    EXPECT_EQ(lastLoad(), "https://example.com/");
}

TEST_F(InAppBrowserTest, NewWindowLinksLoadInTheSameWebView) {
    open("https://example.com/");
    auto view = webView();
    platform::NavigationAction action;
    action.request.url = "https://example.com/popup";
    // Matching request and main document URLs describe a top-level navigation; for a frame the two
    // differ, as in the ads.example case above.
    action.mainDocumentURL = "https://example.com/popup";
    // WebKit gives a link that asks for a new window no target frame. The navigation is refused
    // and its URL is loaded into the existing web view instead, so the answer is false although
    // the page does load.
    action.hasTargetFrame = false;
    EXPECT_EQ(view->simulateNavigation(action), false);
    EXPECT_EQ(view->decisionCount(), 1);
    EXPECT_EQ(lastLoad(), "https://example.com/popup");
    EXPECT_EQ(settle(), Strings{loadstart("https://example.com/popup")});
}

// Holding takes a round trip: the navigation is refused, a beforeload event carries its URL to the
// app, the app answers with loadAfterBeforeload, and the load that follows is let through.
TEST_F(InAppBrowserTest, BeforeloadGetHoldsTopLevelGetsUntilApproved) {
    open("https://example.com/", "_blank", "beforeload=get");
    EXPECT_EQ(plugin->beforeload(), "get");
    auto view = webView();

    EXPECT_EQ(view->simulateNavigation("https://example.com/"), false);
    EXPECT_EQ(view->decisionCount(), 1);
    EXPECT_EQ(settle(), Strings{beforeload("https://example.com/")});

    EXPECT_TRUE(call("loadAfterBeforeload", R"(["https://example.com/"])").empty());
    EXPECT_EQ(lastLoad(), "https://example.com/");
    // The same URL that was refused above now passes because it was approved. The approval does
    // not last: the later navigation to /next is held again.
    EXPECT_EQ(view->simulateNavigation("https://example.com/"), true);
    view->simulateFinish();
    EXPECT_EQ(settle(),
              (Strings{loadstart("https://example.com/"), loadstop("https://example.com/")}));

    // Frames and posts are never held; the next top-level get is.
    EXPECT_EQ(view->simulateFrameNavigation("https://example.com/frame", "https://example.com/"),
              true);
    platform::NavigationAction post;
    post.request.url = post.mainDocumentURL = "https://example.com/form";
    post.request.httpMethod = "POST";
    EXPECT_EQ(view->simulateNavigation(post), true);
    EXPECT_EQ(view->simulateNavigation("https://example.com/next"), false);
    // The frame navigation leaves no event at all. The post reports an ordinary loadstart, and
    // only the get to /next turns into a beforeload.
    EXPECT_EQ(settle(), (Strings{loadstart("https://example.com/form"),
                                 beforeload("https://example.com/next")}));
}

TEST_F(InAppBrowserTest, BeforeloadYesHoldsEveryTopLevelNavigation) {
    // The values yes, no and 1 all read back as "yes", so beforeload=no switches holding on and
    // not off.
    for (const char* options : {"beforeload=yes", "beforeload=no", "beforeload=1"}) {
        SCOPED_TRACE(options);
        start();
        open("https://example.com/", "_blank", options);
        EXPECT_EQ(plugin->beforeload(), "yes");
        EXPECT_TRUE(plugin->waitForBeforeload());
        platform::NavigationAction post;
        post.request.url = post.mainDocumentURL = "https://example.com/form";
        post.request.httpMethod = "POST";
        // This is the same kind of post that passes under beforeload=get; in the "yes" mode the
        // method makes no difference.
        EXPECT_EQ(webView()->simulateNavigation(post), false);
        EXPECT_EQ(settle(), Strings{beforeload("https://example.com/form")});
    }
}

TEST_F(InAppBrowserTest, BeforeloadPostReportsAnErrorAndLoads) {
    open("https://example.com/", "_blank", "beforeload=post");
    auto view = webView();
    // The code is the text "-1" here, while a failed load reports its code as a number such as
    // -1009. Page code that compares codes sees two types.
    const std::string postError =
        event({{"type", "loaderror"},
               {"url", "https://example.com/"},
               {"code", "-1"},
               {"message", "beforeload doesn't yet support POST requests"}},
              9);
    // The second pass shows that the error and its log line repeat with each navigation, and that
    // the navigation is allowed each time instead of being held.
    for (int i = 0; i < 2; ++i) {
        sim::log().clear();
        EXPECT_EQ(view->simulateNavigation("https://example.com/"), true);
        EXPECT_EQ(settle(), (Strings{postError, loadstart("https://example.com/")}));
        EXPECT_EQ(sim::log().lines(), Strings{"beforeload doesn't yet support POST requests"});
    }
}

// Style names are matched without regard to case, as "PageSheet" and "formsheet" show. The names
// popover and partialcurl are not recognised and give the same full screen and cover vertical
// defaults as no option at all.
TEST_F(InAppBrowserTest, ShowPresentsOverTheAppInASeparateWindow) {
    struct Case {
        const char* options;
        ModalPresentationStyle presentation;
        ModalTransitionStyle transition;
    } cases[] = {
        {"", ModalPresentationStyle::FullScreen, ModalTransitionStyle::CoverVertical},
        {"presentationstyle=PageSheet,transitionstyle=crossdissolve",
         ModalPresentationStyle::PageSheet, ModalTransitionStyle::CrossDissolve},
        {"presentationstyle=formsheet,transitionstyle=FlipHorizontal",
         ModalPresentationStyle::FormSheet, ModalTransitionStyle::FlipHorizontal},
        {"presentationstyle=popover,transitionstyle=partialcurl",
         ModalPresentationStyle::FullScreen, ModalTransitionStyle::CoverVertical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        start();
        // A known style is set before opening so that the saved value can be told apart from -1,
        // which means that nothing is saved.
        sim::statusBar().setStyle(platform::StatusBarStyleLightContent);
        open("https://example.com/", "_blank", c.options);
        EXPECT_EQ(plugin->previousStatusBarStyle(), platform::StatusBarStyleLightContent);
        ASSERT_NE(plugin->tmpWindow(), nullptr);
        const auto windows = sim::liveWindows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(windows[0]->visible);
        EXPECT_FALSE(windows[0]->hidden);
        EXPECT_EQ(windows[0]->windowLevel(), platform::Window::kWindowLevelNormal);
        ASSERT_EQ(presentedCount(), 1u);
        const auto& shown = sim::presenter().presentedViews()[0];
        EXPECT_TRUE(shown.animated);
        EXPECT_EQ(shown.presentationStyle, c.presentation);
        EXPECT_EQ(shown.transitionStyle, c.transition);
        // The browser is not presented itself but inside a navigation controller, so the presented
        // view must be that controller's.
        auto navigation = std::dynamic_pointer_cast<PDRInAppBrowserNavigationController>(
            browser()->parentViewController());
        ASSERT_NE(navigation, nullptr);
        EXPECT_EQ(shown.view, navigation->view());
        EXPECT_TRUE(navigation->navigationBarHidden);
        // The navigation controller passes orientation questions to the browser, whose own
        // delegate is the host's view controller, as the last test checks.
        EXPECT_EQ(navigation->orientationDelegate().get(),
                  static_cast<PDRScreenOrientationDelegate*>(browser().get()));
    }
}

// Hiding affects only presentation. The page loads at once, but the extra window and the saved
// status bar style come into being with the first show.
TEST_F(InAppBrowserTest, HiddenBrowserLoadsAndWaitsForShow) {
    open("https://example.com/", "_blank", "hidden=yes");
    EXPECT_EQ(lastLoad(), "https://example.com/");
    EXPECT_EQ(presentedCount(), 0u);
    EXPECT_EQ(plugin->tmpWindow(), nullptr);
    EXPECT_EQ(plugin->previousStatusBarStyle(), -1);
    EXPECT_TRUE(call("show").empty());
    EXPECT_EQ(presentedCount(), 1u);
    EXPECT_NE(plugin->tmpWindow(), nullptr);
}

// Hiding drops the extra window and the presentation but keeps the view controller and its web
// view, and it sends no exit event, so page state survives until the next show.
TEST_F(InAppBrowserTest, HideAndShowKeepThePage) {
    open("https://example.com/");
    const auto window = browser();
    const auto view = webView();
    const auto loads = view->loads().size();

    EXPECT_TRUE(call("hide").empty());
    EXPECT_EQ(plugin->tmpWindow(), nullptr);
    EXPECT_TRUE(sim::liveWindows().empty());
    EXPECT_EQ(presentedCount(), 0u);
    // The saved style is cleared on hide, so the next show has to record the status bar's style
    // again.
    EXPECT_EQ(plugin->previousStatusBarStyle(), -1);
    EXPECT_EQ(browser(), window);

    EXPECT_TRUE(call("show").empty());
    EXPECT_EQ(presentedCount(), 1u);
    EXPECT_EQ(browser(), window);
    EXPECT_EQ(webView(), view);
    // An unchanged load count proves that showing again does not reload the page.
    EXPECT_EQ(view->loads().size(), loads);
    EXPECT_EQ(sim::liveWindows().size(), 1u);

    sim::log().clear();
    call("show");
    EXPECT_EQ(sim::log().lines(), Strings{"Tried to show IAB while already shown"});
}

TEST_F(InAppBrowserTest, ClosingAShownBrowserSendsOneExitAndRestoresTheStatusBar) {
    sim::statusBar().setStyle(platform::StatusBarStyleLightContent);
    open("https://example.com/");
    // The style is changed while the browser is open, so the light style found after closing must
    // come from the saved value and not from a bar that was left alone.
    sim::statusBar().setStyle(platform::StatusBarStyleDefault);
    // A weak pointer lets the test watch the controller without keeping it alive. It expires only
    // if closing releases every owner, so an ownership cycle would show up here.
    std::weak_ptr<PDRWKInAppBrowserViewController> window = browser();

    // The exit event is expected with false where the loadstop of a reused window has true, in
    // line with the callback id being dropped afterwards.
    EXPECT_EQ(call("close"), Strings{event({{"type", "exit"}}, 1, false)});
    EXPECT_EQ(browser(), nullptr);
    EXPECT_TRUE(window.expired());
    EXPECT_EQ(plugin->tmpWindow(), nullptr);
    EXPECT_TRUE(sim::liveWindows().empty());
    EXPECT_EQ(presentedCount(), 0u);
    EXPECT_EQ(plugin->callbackId(), std::nullopt);
    EXPECT_EQ(plugin->previousStatusBarStyle(), -1);
    EXPECT_EQ(sim::statusBar().style(), platform::StatusBarStyleLightContent);

    sim::log().clear();
    EXPECT_TRUE(call("close").empty());
    EXPECT_EQ(sim::log().lines(), Strings{"IAB.close() called but it was already closed."});
}

TEST_F(InAppBrowserTest, ShownBrowserDecidesTheStatusBarsLook) {
    host->mutableSettings().set("inappbrowserstatusbarstyle", Value("lightcontent"));
    // Both starting values, dark and hidden, are the opposite of what the browser asks for, so the
    // test can see the change on open as well as the return on close.
    sim::statusBar().setStyle(platform::StatusBarStyleDarkContent);
    sim::statusBar().setHidden(true);
    open("https://example.com/");
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(sim::statusBar().style(), platform::StatusBarStyleLightContent);
    EXPECT_FALSE(sim::statusBar().isHidden());
    call("close");
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(sim::statusBar().style(), platform::StatusBarStyleDarkContent);
    EXPECT_TRUE(sim::statusBar().isHidden());
}

TEST_F(InAppBrowserTest, ResetClosesTheBrowser) {
    open("https://example.com/");
    plugin->onReset();
    EXPECT_EQ(settle(), Strings{event({{"type", "exit"}}, 1, false)});
    EXPECT_EQ(browser(), nullptr);
    // With nothing open, a reset takes the same path as a close and ends in the log line for an
    // already closed browser.
    plugin->onReset();
    EXPECT_TRUE(sim::log().contains("IAB.close() called but it was already closed."));
}

// A second open keeps the window and web view, loads the new URL and moves later events to the new
// callback id. It still attempts to show the window, which explains the log line about it being
// already shown.
TEST_F(InAppBrowserTest, ASecondOpenReusesTheShownWindow) {
    open("https://example.com/", "_blank", "", "InAppBrowser1");
    const auto window = browser();
    sim::log().clear();
    EXPECT_EQ(open("https://example.com/two", "_blank", "", "InAppBrowser2"),
              Strings{opened("InAppBrowser2")});
    EXPECT_EQ(browser(), window);
    EXPECT_EQ(lastLoad(), "https://example.com/two");
    EXPECT_EQ(sim::log().lines(), Strings{"Tried to show IAB while already shown"});
    EXPECT_EQ(presentedCount(), 1u);

    webView()->simulateFinish();
    EXPECT_EQ(settle(), Strings{event({{"type", "loadstop"}, {"url", "https://example.com/two"}}, 1,
                                      true, "InAppBrowser2")});
}

// These failures send no message to the page, so the log is the only place where they can be
// observed.
TEST_F(InAppBrowserTest, FailuresAreLogged) {
    struct Case {
        const char* name;
        const char* options;  // opens a browser with these options first; none opens nothing
        const char* action;
        const char* arguments;
        // The whole log is compared, in order. Loading after a close gives two lines because the
        // missing before-load mode is only a warning and the call goes on to find that there is no
        // window.
        Strings lines;
    } cases[] = {
        {"show closed", nullptr, "show", "[]", {"Tried to show IAB after it was closed."}},
        {"show shown", "", "show", "[]", {"Tried to show IAB while already shown"}},
        {"hide closed", nullptr, "hide", "[]", {"Tried to hide IAB after it was closed."}},
        {"hide hidden", "hidden=yes", "hide", "[]", {"Tried to hide IAB while already hidden"}},
        {"close closed", nullptr, "close", "[]", {"IAB.close() called but it was already closed."}},
        {"load closed",
         nullptr,
         "loadAfterBeforeload",
         R"(["https://example.com/"])",
         {"unexpected loadAfterBeforeload called without feature beforeload=get|post",
          "Tried to invoke loadAfterBeforeload on IAB after it was closed."}},
        {"load without URL",
         "beforeload=get",
         "loadAfterBeforeload",
         "[]",
         {"loadAfterBeforeload called with nil argument, ignoring."}},
        {"load without before-load mode",
         "",
         "loadAfterBeforeload",
         R"(["https://example.com/b"])",
         {"unexpected loadAfterBeforeload called without feature beforeload=get|post"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // An empty string is still a non-null pointer, so "" opens a visible browser with default
        // options, while nullptr skips the open.
        if (c.options) open("https://example.com/", "_blank", c.options);
        sim::log().clear();
        EXPECT_TRUE(call(c.action, c.arguments).empty());
        EXPECT_EQ(sim::log().lines(), c.lines);
    }
    // Without before-load mode the load still goes ahead.
    EXPECT_EQ(lastLoad(), "https://example.com/b");
}

// The exit is tied to the view disappearing, and a hidden view is not on screen to disappear. The
// close therefore stays pending until the browser has been shown and hidden once.
TEST_F(InAppBrowserTest, ClosingAHiddenBrowserWaitsForItToDisappear) {
    open("https://example.com/", "_blank", "hidden=yes");
    EXPECT_TRUE(call("close").empty());
    EXPECT_NE(browser(), nullptr);
    // The pending flag is read through the class and not through a window, so it is not tied to
    // one browser instance.
    EXPECT_TRUE(PDRWKInAppBrowserViewController::exitPending());
    call("show");
    // An ordinary hide answers nothing and keeps the browser. With an exit pending, the same call
    // completes the close.
    EXPECT_EQ(call("hide"), Strings{event({{"type", "exit"}}, 1, false)});
    EXPECT_EQ(browser(), nullptr);
}

// When the system refuses a URL, it is announced through the notification centre and then offered
// to the system once more.
TEST_F(InAppBrowserTest, RefusedURLsAreAnnouncedAndOfferedAgain) {
    sim::setRefusesToOpenURLs(true);
    Strings announced;
    auto token = NotificationCenter::defaultCenter().addObserver(
        PDRPluginHandleOpenURLNotification, nullptr,
        [&](const Notification& n) { announced.push_back(n.object.asString()); });
    EXPECT_EQ(open("mygame://level/3", "_system"), Strings{opened()});
    EXPECT_EQ(announced, Strings{"mygame://level/3"});
    // The list records requests and not successes, so the refused URL appears twice, once for each
    // attempt.
    EXPECT_EQ(sim::openedURLs(), (Strings{"mygame://level/3", "mygame://level/3"}));
}

TEST_F(InAppBrowserTest, ClearingOptionsRemoveDataAndCookies) {
    platform::HTTPCookie kept;
    kept.name = "kept";
    // A cookie without an expiry date is a session cookie. This date is the difference that
    // clearsessioncache goes by.
    kept.expiresDate = 2e9;
    platform::HTTPCookie session;
    session.name = "session";
    auto names = [] {
        Strings out;
        for (const auto& cookie : sim::websiteDataStore().cookies()) out.push_back(cookie.name);
        return out;
    };

    sim::websiteDataStore().setCookies({kept, session});
    open("https://example.com/", "_blank", "clearsessioncache=yes");
    // Clearing the session cache removes only the cookie without a date and leaves other website
    // data alone; clearcache below removes both cookies.
    EXPECT_EQ(names(), Strings{"kept"});
    EXPECT_TRUE(sim::websiteDataStore().dataRemovals().empty());

    start();
    sim::websiteDataStore().setCookies({kept, session});
    open("https://example.com/", "_blank", "clearcache=yes");
    EXPECT_TRUE(names().empty());

    start();
    sim::websiteDataStore().setCookies({kept, session});
    open("https://example.com/", "_blank", "cleardata=yes");
    EXPECT_EQ(sim::websiteDataStore().dataRemovals(), std::vector<double>{0});
    EXPECT_TRUE(sim::log().contains("Removed all WKWebView data"));
    ASSERT_NE(browser()->configuration(), nullptr);
    // Clearing data also gives the window its own process pool, separate from the shared one. The
    // null check that follows is needed because a missing pool would differ from the shared one as
    // well.
    EXPECT_NE(browser()->configuration()->processPool,
              PDRWebViewProcessPoolFactory::sharedFactory().sharedProcessPool());
    EXPECT_NE(browser()->configuration()->processPool, nullptr);
}

TEST_F(InAppBrowserTest, OptionsOfEachOpenApplyToTheWindow) {
    open("https://example.com/", "_blank", "disallowoverscroll=yes,closebuttoncaption=Done");
    EXPECT_FALSE(webView()->scrollView()->bounces);
    EXPECT_EQ(browser()->toolbar()->items.at(0)->title, "Done");

    struct Case {
        const char* options;
        // Position of the close button in the toolbar. It comes first by default; lefttoright
        // moves it behind the other items, to index 4, or to index 1 when the navigation buttons
        // are hidden.
        std::size_t index;
    } cases[] = {
        {"closebuttoncaption=Shut", 0},
        {"closebuttoncaption=Shut,lefttoright=yes", 4},
        {"closebuttoncaption=Shut,lefttoright=yes,hidenavigationbuttons=yes", 1},
        {"closebuttoncolor=#FF0000,lefttoright=yes,hidenavigationbuttons=yes", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        start();
        open("https://example.com/", "_blank", c.options);
        EXPECT_TRUE(webView()->scrollView()->bounces);
        const auto& items = browser()->toolbar()->items;
        ASSERT_GT(items.size(), c.index);
        // The comparison is by identity, so the toolbar has to hold the very button that the
        // controller hands out, even after a caption or colour option.
        EXPECT_EQ(items[c.index], browser()->closeButton());
    }
}

// The recorded instance is the plugin initialised last: adding a second one under another name
// replaces the first.
TEST_F(InAppBrowserTest, InitialisationResetsTheStateAndRecordsTheInstance) {
    EXPECT_EQ(PDRWKInAppBrowser::getInstance(), plugin);
    EXPECT_EQ(plugin->previousStatusBarStyle(), -1);
    EXPECT_EQ(plugin->beforeload(), "");
    EXPECT_FALSE(plugin->waitForBeforeload());
    auto other = host->add<PDRWKInAppBrowser>("InAppBrowserToo");
    EXPECT_EQ(PDRWKInAppBrowser::getInstance(), other);
}

// In a real host: the host view controller answers the browser's orientation questions.
class InAppBrowserHostTest : public AppFixture {};

TEST_F(InAppBrowserHostTest, TheHostViewControllerIsTheOrientationDelegate) {
    launch();
    finishLoad();
    // The plugin is wired by hand here, so the test must supply the view controller, which becomes
    // the window's orientation delegate, and the command delegate before it opens anything.
    auto plugin = std::make_shared<PDRWKInAppBrowser>(controller->webViewEngine());
    plugin->setViewController(controller);
    plugin->setCommandDelegate(controller->commandDelegate());
    plugin->pluginInitialize();
    plugin->open(PDRInvokedUrlCommand(Array{Value("help.html"), Value("_blank")}, "InAppBrowser1",
                                      "InAppBrowser", "open"));
    sim::runLoop().runUntilIdle();

    auto window = plugin->inAppBrowserViewController();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->orientationDelegate().get(),
              static_cast<PDRScreenOrientationDelegate*>(controller.get()));
    auto view = std::dynamic_pointer_cast<sim::SimWebView>(window->webView());
    ASSERT_NE(view, nullptr);
    // The last load is a pointer that is null when nothing was loaded, so it is checked before the
    // URL is read.
    ASSERT_NE(view->lastLoad(), nullptr);
    // The relative address resolves against the host's real page URL, the same rule as for
    // "help.html" in the first test.
    EXPECT_EQ(view->lastLoad()->url, *PDRURL::resolve(web->URL(), "help.html"));
    plugin->browserExit();
}

}  // namespace
}  // namespace pendra
