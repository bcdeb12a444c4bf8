/*
 * Takes the view controller through its life on a simulated platform: start-up, choice of the
 * start page, creation of plug-ins, application events, the launch screen and teardown. Tests that
 * use the standard app call launch, then work with the app, controller and web view the fixture
 * provides; those that need another configuration build their own controller with loadVariant. The
 * simulated web view records its loads and evaluated scripts, and the simulated run loop moves
 * only when a test tells it to. That lets a test tell what happens at once from what is merely
 * scheduled.
 */
#include "host/PDRViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/MainViewController.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "host/PDRGestureHandler.h"
#include "support/AppFixture.h"

namespace pendra {
namespace {

using test::AppFixture;

class ViewControllerTest : public AppFixture {
protected:
    // A controller loaded with one of the Game.app configuration variants.
    std::shared_ptr<MainViewController> loadVariant(const std::string& variant,
                                                    std::optional<std::string> startPage = {}) {
        platform::Bundle::setMain(fixture("Game.app"));
        auto vc = PDRViewController::create<MainViewController>();
        vc->setConfigFile(fixture("Game.app/variants/" + variant));
        if (startPage) vc->setStartPage(startPage);
        vc->viewDidLoad();
        variantWeb = std::dynamic_pointer_cast<sim::SimWebView>(vc->webView());
        return vc;
    }
    // Second result of loadVariant, filled in only after viewDidLoad; it is null if the
    // controller's web view is not the simulated kind.
    std::shared_ptr<sim::SimWebView> variantWeb;
};

TEST_F(ViewControllerTest, StartUpSequence) {
    launch();
    // Construction, then the engine (registered first), then the start-up plug-ins in
    // config.xml order, a missing class reported in its turn.
    std::vector<std::string> ordered = {
        "Tovani Pendra native platform version 6.2.0 is starting.",
        "Multi-tasking -> Device: YES, App: YES",
        "Using WKWebView",
        "[PDRTimer][intentandnavigationfilter] 0.000000ms",
        "[PDRTimer][handleopenurl] 0.000000ms",
        "[PDRTimer][console] 0.000000ms",
        "PDRPlugin class NoSuchClass (pluginName: missing) does not exist.",
        "[PDRTimer][missing] 0.000000ms",
        "[PDRTimer][TotalPluginStartup] 0.000000ms",
    };
    // Starting at -1 lets the first line sit at index 0. Each later line must come strictly after
    // the one before, but other log lines may lie between them.
    long previous = -1;
    for (const auto& line : ordered) {
        long index = logIndex(line);
        EXPECT_GT(index, previous) << line;
        previous = index;
    }
    // The missing class was logged above but adds no entry, so three start-up plug-ins follow the
    // engine. The entries keep their registration order and are keyed by class name.
    std::vector<std::string> classes;
    for (const auto& entry : controller->pluginObjects()) classes.push_back(entry.first);
    EXPECT_EQ(classes, (std::vector<std::string>{"PDRWebViewEngine", "PDRIntentAndNavigationFilter",
                                                 "PDRHandleOpenURL", "PDRLogger"}));

    // File mode: the start page is loaded with read access to the web folder.
    std::string www = platform::Bundle::main().bundlePath().string() + "/www";
    ASSERT_EQ(web->loads().size(), 1u);
    EXPECT_EQ(web->loads()[0].kind, sim::SimWebView::LoadKind::FileURL);
    EXPECT_EQ(web->loads()[0].url, "file://" + www + "/index.html");

    // The launch view covers the hidden web view until the first page has loaded.
    ASSERT_NE(controller->launchView(), nullptr);
    EXPECT_EQ(controller->launchView()->alpha, 1.0);
    EXPECT_TRUE(web->hidden);
    // Subviews run from back to front, so index 0 is the covered web view.
    auto& subviews = controller->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], web);  // behind the launch view
    EXPECT_EQ(subviews[1], controller->launchView());
    // Launch image and the named background colour of the asset catalogue.
    ASSERT_EQ(controller->launchView()->subviews().size(), 1u);
    // 51 / 255 is 0.2 and 0x40 / 255 is about 0.251. The launch view and the web view share the
    // colour, so no other colour shows when one gives way to the other.
    platform::Color expected{51 / 255.0, 0.2, 0x40 / 255.0, 1.0};
    EXPECT_EQ(controller->launchView()->backgroundColor, expected);
    EXPECT_EQ(web->backgroundColor, expected);

    finishLoad();
    EXPECT_FALSE(web->hidden);
    // The alpha takes its final value at once, while the fade is recorded separately with its
    // starting value and duration, so no time has to pass before checking it.
    EXPECT_EQ(controller->launchView()->alpha, 0.0);
    ASSERT_TRUE(controller->launchView()->lastAlphaAnimation());
    EXPECT_EQ(controller->launchView()->lastAlphaAnimation()->from, 1.0);
    EXPECT_DOUBLE_EQ(controller->launchView()->lastAlphaAnimation()->duration, 0.3);
}

// A remote start page is loaded as a request, which can carry a timeout, unlike the file load used
// for bundled pages.
TEST_F(ViewControllerTest, StartPageIsRequestedWithTwentySecondTimeout) {
    auto vc = loadVariant("engine.xml", "https://play.example.com/game/");
    ASSERT_NE(variantWeb, nullptr);
    ASSERT_EQ(variantWeb->loads().size(), 1u);
    EXPECT_EQ(variantWeb->loads()[0].kind, sim::SimWebView::LoadKind::Request);
    EXPECT_EQ(variantWeb->loads()[0].url, "https://play.example.com/game/");
    EXPECT_EQ(variantWeb->loads()[0].request.timeoutInterval, 20.0);
}

TEST_F(ViewControllerTest, StartPageUrlsKeepQueryAndFragment) {
    platform::Bundle::setMain(fixture("Game.app"));
    std::string www = platform::Bundle::main().bundlePath().string() + "/www";
    auto vc = PDRViewController::create();
    // Settings are enough for appUrl, so no view or web view is created here.
    vc->loadSettings();
    // One start page and the URL expected for it; no value means that the page could not be found.
    struct Case {
        const char* startPage;
        std::optional<std::string> url;
    } cases[] = {
        {"index.html", "file://" + www + "/index.html"},
        {"index.html?x=1#top", "file://" + www + "/index.html?x=1#top"},
        {"js/game.js#a", "file://" + www + "/js/game.js#a"},
        {"missing.html", std::nullopt},
        {"https://play.example.com/?a=b", "https://play.example.com/?a=b"},
    };
    for (const auto& c : cases) {
        vc->setStartPage(std::string(c.startPage));
        EXPECT_EQ(vc->appUrl(), c.url) << c.startPage;
    }
}

// The error page replaces the start page, so there is a single load. The message travels in its
// query with spaces as %20, while quotes, colons and slashes stay as they are.
TEST_F(ViewControllerTest, MissingStartPageGoesToTheErrorUrl) {
    auto vc = loadVariant("missing-start.xml");
    std::string www = platform::Bundle::main().bundlePath().string() + "/www";
    std::string message = "ERROR: Start Page at 'www/nope.html' was not found.";
    std::string target =
        "file://" + www + "/error.html?error=ERROR:%20Start%20Page%20at%20'www/nope.html'%20was%20not%20found.";
    EXPECT_GE(logIndex(message), 0);
    EXPECT_GT(logIndex(target), logIndex(message));
    ASSERT_EQ(variantWeb->loads().size(), 1u);
    EXPECT_EQ(variantWeb->loads()[0].url, target);
}

// The page name contains <b>, so the text must be escaped before it goes into HTML, or the name
// would be read as markup. The log keeps the raw message.
TEST_F(ViewControllerTest, MissingStartPageWithoutErrorUrlShowsTheMessageAsText) {
    auto vc = loadVariant("missing-start-no-error.xml");
    EXPECT_GE(logIndex("ERROR: Start Page at 'www/nope<b>.html' was not found."), 0);
    ASSERT_EQ(variantWeb->loads().size(), 1u);
    EXPECT_EQ(variantWeb->loads()[0].kind, sim::SimWebView::LoadKind::HTMLString);
    EXPECT_EQ(variantWeb->loads()[0].html,
              "<html><body> ERROR: Start Page at &#39;www/nope&lt;b&gt;.html&#39; was not found. "
              "</body></html>");
}

TEST_F(ViewControllerTest, UnknownEngineFallsBackToTheDefaultUnderTheConfiguredName) {
    auto vc = loadVariant("engine.xml");
    ASSERT_NE(vc->webViewEngine(), nullptr);
    ASSERT_FALSE(vc->pluginObjects().empty());
    // The entry is keyed by the name in the configuration, while the object behind it is the
    // default engine, so the key and pluginClassName differ here.
    EXPECT_EQ(vc->pluginObjects()[0].first, "NoSuchEngine");
    EXPECT_EQ(vc->pluginObjects()[0].second->pluginClassName(), "PDRWebViewEngine");
    // The gesture handler started with the app and installed its recogniser.
    auto gestures = std::dynamic_pointer_cast<PDRGestureHandler>(vc->pluginObject("PDRGestureHandler"));
    ASSERT_NE(gestures, nullptr);
    ASSERT_NE(gestures->lpgr(), nullptr);
    // The float 0.45f widens to about 0.44999999, which is not equal to the double 0.45; the cast
    // gives the same value as the code under test.
    EXPECT_EQ(gestures->lpgr()->minimumPressDuration, static_cast<double>(0.45f));
    // The recogniser sits on the first subview of the scroll view, which holds the page content,
    // and not on the web view itself.
    auto content = vc->webView()->scrollView()->subviews().front();
    EXPECT_EQ(content->gestureRecognizers.size(), 1u);
}

TEST_F(ViewControllerTest, ServicesAreCaseInsensitiveAndCreatedOnce) {
    launch();
    // Three lookups in different case must add just one entry, which also shows that Device is
    // created on first use and not at launch.
    std::size_t before = controller->pluginObjects().size();
    auto device = controller->getCommandInstance("Device");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(controller->getCommandInstance("DEVICE"), device);
    EXPECT_EQ(controller->getCommandInstance("device"), device);
    EXPECT_EQ(controller->pluginObjects().size(), before + 1);
    EXPECT_EQ(controller->getCommandInstance("Nothing"), nullptr);
    // A plug-in created on demand is wired to its controller and command delegate before it is
    // handed out.
    EXPECT_EQ(device->viewController(), controller);
    EXPECT_EQ(device->commandDelegate(), controller->commandDelegate());
}

TEST_F(ViewControllerTest, MemoryWarningWaitsForPendingOperations) {
    // Counts the warnings that get through to the platform hook, which is protected and so can be
    // observed only from a subclass.
    class Counting : public MainViewController {
    public:
        int passedOn = 0;

    protected:
        void platformDidReceiveMemoryWarning() override { ++passedOn; }
    };
    platform::Bundle::setMain(fixture("Game.app"));
    auto vc = PDRViewController::create<Counting>();
    vc->viewDidLoad();
    auto logger = vc->getCommandInstance("Console");
    ASSERT_NE(logger, nullptr);
    // A single busy plug-in is enough to hold back the purge for the whole controller.
    logger->setHasPendingOperation(true);
    vc->didReceiveMemoryWarning();
    EXPECT_EQ(vc->passedOn, 0);
    EXPECT_GE(logIndex("Plugin 'PDRLogger' has a pending operation, memory purge is delayed for "
                       "didReceiveMemoryWarning."),
              0);
    logger->setHasPendingOperation(false);
    vc->didReceiveMemoryWarning();
    // The count is 1 and not 2: the warning held back earlier is not replayed once the operation
    // ends, and only the new one gets through.
    EXPECT_EQ(vc->passedOn, 1);
}

TEST_F(ViewControllerTest, LifeCycleEventsAndReloadOfAnEmptiedWebView) {
    launch();
    finishLoad();
    // Rebuilds the exact text the host evaluates around each event script. The comparisons are
    // literal, so a change of wrapper in the host must be repeated here.
    auto wrapped = [](const std::string& script) {
        return "try{pendra.require('pendra/exec').nativeEvalAndFetch(function(){" + script +
               "})}catch(e){console.log('exception nativeEvalAndFetch : '+e);};";
    };
    // Drops whatever start-up evaluated, so that the indexes below count from the first event of
    // this test.
    web->clearEvaluatedScripts();
    app->willResignActive();
    app->didEnterBackground();
    // Both are evaluated before the host returns.
    EXPECT_EQ(web->evaluatedScripts(),
              (std::vector<std::string>{wrapped("pendra.fireDocumentEvent('resign');"),
                                        wrapped("pendra.fireDocumentEvent('pause', null, true);")}));

    std::size_t loadsBefore = web->loads().size();
    web->setURL("about:blank");  // the web content was dropped while in the background
    app->willEnterForeground();
    app->didBecomeActive();
    EXPECT_EQ(web->evaluatedScripts().size(), 2u);  // scheduled, not yet run
    // The reload is issued right away while both scripts still wait in the run loop, so resume and
    // active are not evaluated before the page has been asked for again.
    EXPECT_EQ(web->loads().size(), loadsBefore + 1);  // the start page again, first
    sim::runLoop().runUntilIdle();
    ASSERT_EQ(web->evaluatedScripts().size(), 4u);
    EXPECT_EQ(web->evaluatedScripts()[2], wrapped("pendra.fireDocumentEvent('resume');"));
    EXPECT_EQ(web->evaluatedScripts()[3], wrapped("pendra.fireDocumentEvent('active');"));

    // A page that is still there is left alone.
    app->willResignActive();
    EXPECT_EQ(web->loads().size(), loadsBefore + 1);
}

TEST_F(ViewControllerTest, SplashDelayAndFadeDuration) {
    launch();
    // Both settings are strings in milliseconds. They are set after launch and before the load
    // finishes, so they must be read when the launch screen is about to go.
    controller->mutableSettings().set("splashscreendelay", "3000");
    controller->mutableSettings().set("fadesplashscreenduration", "100");
    finishLoad();
    EXPECT_EQ(controller->launchView()->alpha, 1.0);
    // The delay is 3 seconds: at 2.9 the screen still covers the page, and at 3.1 it is gone.
    sim::runLoop().advanceBy(2.9);
    EXPECT_EQ(controller->launchView()->alpha, 1.0);
    sim::runLoop().advanceBy(0.2);
    EXPECT_EQ(controller->launchView()->alpha, 0.0);
    // The 100 ms asked for would be 0.1 seconds, but the fade is held to a minimum of 0.25. The
    // 1000 ms set next lies above that and is used as 1.0.
    EXPECT_DOUBLE_EQ(controller->launchView()->lastAlphaAnimation()->duration, 0.25);

    controller->mutableSettings().set("fadesplashscreenduration", "1000");
    controller->showLaunchScreen(true);
    EXPECT_EQ(controller->launchView()->alpha, 1.0);
    EXPECT_DOUBLE_EQ(controller->launchView()->lastAlphaAnimation()->duration, 1.0);

    controller->mutableSettings().set("autohidesplashscreen", "false");
    web->simulateFinish();
    // Five seconds is well past the 3 second delay still in force, so only the autohide setting
    // can be keeping the screen up.
    sim::runLoop().advanceBy(5);
    EXPECT_EQ(controller->launchView()->alpha, 1.0);  // stays until a plug-in hides it
}

TEST_F(ViewControllerTest, TerminationEmptiesTheTemporaryFolder) {
    auto folder = std::filesystem::temp_directory_path() / "pendra-vc-tmp-test";
    // Clears what an interrupted run may have left, since the folder name is fixed.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "nested" / "deeper");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "nested" / "deeper" / "b.txt") << "b";
    // Set before the app starts so that termination empties this folder and not the real temporary
    // one.
    sim::setTemporaryDirectory(folder.string());
    launch();
    app->willTerminate();
    // The nested files must go too, but the folder itself has to remain.
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

TEST_F(ViewControllerTest, Orientations) {
    // The mask has one bit per orientation value, 1 << v. Landscape right is 3 and landscape left
    // is 4, so the two give 8 + 16 = 24; all four give 2 + 4 + 8 + 16 = 30. An empty list falls
    // back to portrait, 1 << 1 = 2, and an unknown name is skipped.
    struct Case {
        std::vector<std::string> strings;
        unsigned mask;
    } cases[] = {
        {{"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"}, 24},
        {{}, 2},
        {{"Sideways", "UIInterfaceOrientationPortrait"}, 2},
        {{"UIInterfaceOrientationPortraitUpsideDown"}, 4},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
          "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"},
         30},
    };
    launch();
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 24u);  // from Game.app's Info.plist
    EXPECT_TRUE(controller->shouldAutorotate());
    for (const auto& c : cases) {
        auto values = PDRViewController::parseInterfaceOrientations(c.strings);
        unsigned mask = 0;
        for (int v : values) mask |= 1u << v;
        EXPECT_EQ(mask, c.mask);
    }
}

TEST_F(ViewControllerTest, ColorStrings) {
    // In the short form each digit is doubled: #F80 is FF, 88, 00, and 0x88 is 136. With eight
    // digits the alpha comes first, so #80FF0000 is red at 128 / 255. Five digits, letters beyond
    // F, colour names and no text at all give no colour.
    struct Case {
        std::optional<std::string> text;
        std::optional<platform::Color> color;
    } cases[] = {
        {"#F80", platform::Color{1.0, 136 / 255.0, 0, 1.0}},
        {"#80FF0000", platform::Color{1.0, 0, 0, 128 / 255.0}},
        {"0x336699", platform::Color{0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1.0}},
        {"#abcdef", platform::Color{0xAB / 255.0, 0xCD / 255.0, 0xEF / 255.0, 1.0}},
        {"red", std::nullopt},
        {"#12345", std::nullopt},
        {"#GGG", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto color = PDRViewController::colorFromColorString(c.text);
        // Once this holds, a parsed colour means that the row has one too, so both can be
        // dereferenced below. It also means the text is present, as the row without text expects
        // no colour.
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.text.value_or("<none>");
        if (!color) continue;
        EXPECT_NEAR(color->red, c.color->red, 1e-9) << *c.text;
        EXPECT_NEAR(color->green, c.color->green, 1e-9) << *c.text;
        EXPECT_NEAR(color->blue, c.color->blue, 1e-9) << *c.text;
        EXPECT_NEAR(color->alpha, c.color->alpha, 1e-9) << *c.text;
    }
}

TEST_F(ViewControllerTest, ViewNotificationsAndTeardown) {
    launch();
    std::vector<std::string> seen;
    auto& center = NotificationCenter::defaultCenter();
    // Declared after seen, so the tokens are destroyed before the vector that the observers write
    // to.
    std::vector<NotificationCenter::Token> tokens;
    for (const char* name : {PDRViewWillDisappearNotification, PDRViewDidDisappearNotification,
                             PDRViewWillTransitionToSizeNotification}) {
        tokens.push_back(center.addObserver(name, nullptr, [&seen](const Notification& n) {
            seen.push_back(n.name);
        }));
    }
    controller->viewWillDisappear();
    controller->viewDidDisappear();
    controller->viewWillTransitionToSize({844, 390});
    EXPECT_EQ(seen, (std::vector<std::string>{PDRViewWillDisappearNotification,
                                              PDRViewDidDisappearNotification,
                                              PDRViewWillTransitionToSizeNotification}));

    // Holding the plug-in here keeps it alive after the controller lets go of it, so its state can
    // still be examined.
    auto logger = controller->getCommandInstance("Console");
    controller->teardown();
    EXPECT_EQ(logger->viewController(), nullptr);  // disposed
    EXPECT_TRUE(controller->pluginObjects().empty());
    // The page is replaced by loading the text about:blank as an HTML string, not by navigating to
    // that address, so the kind is checked as well as the content.
    EXPECT_EQ(web->lastLoad()->kind, sim::SimWebView::LoadKind::HTMLString);
    EXPECT_EQ(web->lastLoad()->html, "about:blank");
    // The web view outlives the teardown because the fixture holds it, but it must no longer
    // belong to any view.
    EXPECT_EQ(web->superview(), nullptr);
}

}  // namespace
}  // namespace pendra
