/*
 * Drives a web view engine on a simulated platform and checks what reaches the simulated web view,
 * its configuration, its loads and the log. A test puts settings on a host view controller,
 * start() has the host build the engine from them, and simulate calls then play the part of the
 * browser. Engine and web view are null until start() has run, and settings have to be in place
 * before it. Bundle, registry, notification centre, run loop and log are shared by the process, so
 * table-driven tests call TearDown() and SetUp() by hand to give each row a fresh host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPreferences.h"
#include "host/PDRURLSchemeHandler.h"
#include "host/PDRViewController.h"
#include "host/PDRWebViewEngine.h"
#include "host/PDRWebViewProcessPoolFactory.h"
#include "host/PDRWebViewUIDelegate.h"
#include "host/PDRWebViewWeakScriptMessageHandler.h"
#include "js/PendraScript.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimWebView.h"
#include "support/TestPlugins.h"

namespace pendra {
namespace {

namespace fs = std::filesystem;
using sim::SimWebView;

// The first literal is turned into a std::string because two plain literals cannot be joined with
// +. Paths in the expectations are built from this bundle through www().
const std::string kBundle = std::string(PENDRA_FIXTURES_DIR) + "/engine/App.app";
// Matched against the engine's log text, inner quotes included, so a change of wording there has
// to be made here too.
const std::string kMediaMessage =
    "Invalid \"MediaTypesRequiringUserActionForPlayback\" was detected. Fallback to default "
    "value of \"all\" types.";

using Settings = std::vector<std::pair<std::string, std::string>>;

// Answers every navigation with a fixed opinion (none: it has no opinion) and records what it
// was asked.
class PolicyPlugin : public PDRPlugin {
  public:
    // With throws set, the answer is not returned at all, whatever its value.
    explicit PolicyPlugin(std::optional<bool> answer, bool throws = false)
        : answer_(answer), throws_(throws) {}
    // Gets the navigation type as a plain int, so the expectations compare numbers: FormSubmitted
    // arrives as 1.
    std::optional<bool> shouldOverrideLoadWithRequest(const platform::URLRequest& request,
                                                      int navigationType) override {
        // Recorded before the throw, so a plug-in that fails still shows that it was asked.
        asked.push_back({request.url, navigationType});
        if (throws_) throw std::runtime_error("broken filter");
        return answer_;
    }
    // One pair of URL and navigation type per call; its size tells whether this plug-in was
    // reached.
    std::vector<std::pair<std::string, int>> asked;

  private:
    // Three states: true allows, false refuses, and empty leaves the decision to the other
    // plug-ins or to the engine's default.
    std::optional<bool> answer_;
    bool throws_;
};

// Holds strong references to the host, the engine and the web view, so a test about object
// lifetime has to drop all three itself.
class WebViewEngineTest : public ::testing::Test {
  protected:
    // The simulator is cleared and the bundle switched before the host is created, so the host
    // starts with clean records and finds the fixture app as the main bundle.
    void SetUp() override {
        sim::reset();
        sim::presenter().reset();
        // A table row runs TearDown() first, which puts the old bundle back. This line therefore
        // saves the real previous bundle again, not the fixture.
        previousBundle_ = platform::Bundle::main().bundlePath();
        platform::Bundle::setMain(kBundle);
        // The host finds the engine by class name in the shared registry, so the classes have to
        // be registered before start().
        registerHostEngineClasses(PDRPluginRegistry::shared());
        host = PDRViewController::create();
        // A default that a test may still replace, as long as it does so before start().
        host->setStartPage("index.html");
    }
    // Runs more than once in table-driven tests, and in their first row without a start() before
    // it. Resetting a null pointer does nothing, so that is fine.
    void TearDown() override {
        host.reset();
        engine.reset();
        web.reset();
        // Runs work that is still queued now, after the references are gone, so that it does not
        // spill into the next row or test.
        sim::runLoop().runUntilIdle();
        platform::Bundle::setMain(previousBundle_);
    }

    // Creates and registers the engine the way the host does, with these preferences.
    void start(const Settings& settings = {}) {
        // The helper takes the value first and the name second, the reverse of the pair's order.
        for (const auto& [name, value] : settings) {
            setPendraSetting(host->mutableSettings(), value, name);
        }
        // This call makes the host create the engine and its web view. Preferences that shape the
        // configuration have to be set by now, because a WKWebView copies its configuration when
        // it is created.
        host->newPendraViewWithFrame(platform::Rect{0, 0, 390, 844});
        // The host hands out the engine by its interface; the casts here and below get the
        // concrete types whose state the tests read.
        engine = std::dynamic_pointer_cast<PDRWebViewEngine>(host->webViewEngine());
        ASSERT_NE(engine, nullptr);
        web = std::dynamic_pointer_cast<SimWebView>(engine->webView());
        ASSERT_NE(web, nullptr);
    }

    // Reads the main bundle at each call, so it is right only between SetUp() and TearDown(). The
    // result has no trailing slash; callers add their own.
    static std::string www() { return platform::Bundle::main().bundlePath().string() + "/www"; }
    // Tests pass 20 where they need to tell a time-out that was carried over from the usual 60.
    static platform::URLRequest request(const std::string& url, double timeout = 60.0) {
        platform::URLRequest r;
        r.url = url;
        r.timeoutInterval = timeout;
        return r;
    }

    fs::path previousBundle_;
    std::shared_ptr<PDRViewController> host;
    std::shared_ptr<PDRWebViewEngine> engine;
    std::shared_ptr<SimWebView> web;
};

// Set-up --------------------------------------------------------------------------------------

TEST_F(WebViewEngineTest, RegisteredAsAnEngineClassWithoutPluginSubscriptions) {
    // The count is taken before the engine is made and compared afterwards, so the check does not
    // depend on who else is observing.
    auto& center = NotificationCenter::defaultCenter();
    const std::size_t before = center.observerCount(UIApplicationWillTerminateNotification);
    auto made = PDRPluginRegistry::shared().createEngine("PDRWebViewEngine", {0, 0, 200, 100});
    auto placeholder = std::dynamic_pointer_cast<PDRWebViewEngine>(made);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->pluginClassName(), "PDRWebViewEngine");
    ASSERT_NE(placeholder->engineWebView(), nullptr);
    EXPECT_EQ(placeholder->engineWebView()->frame, (platform::Rect{0, 0, 200, 100}));
    // Made by the registry alone, the engine has a view with the given frame but has not been
    // through the host, so it is not attached to an engine and has not begun to observe app
    // termination.
    EXPECT_EQ(placeholder->webViewEngine(), nullptr);
    EXPECT_EQ(center.observerCount(UIApplicationWillTerminateNotification), before);
}

// Checks the wiring done while the host builds its view: delegates, process pool, message handler
// and the order of log lines.
TEST_F(WebViewEngineTest, PluginInitializeBuildsTheWebView) {
    start({{"AllowNewWindows", "true"}});
    EXPECT_EQ(host->pluginObject("PDRWebViewEngine"), engine);
    EXPECT_EQ(web->frame, (platform::Rect{0, 0, 390, 844}));
    EXPECT_EQ(web->navigationDelegate(), engine);
    ASSERT_NE(engine->uiDelegate(), nullptr);
    EXPECT_EQ(web->uiDelegate(), engine->uiDelegate());
    EXPECT_EQ(engine->uiDelegate()->title(), "Space Pong");
    EXPECT_TRUE(engine->uiDelegate()->allowNewWindows());
    EXPECT_EQ(web->configuration().processPool,
              PDRWebViewProcessPoolFactory::sharedFactory().sharedProcessPool());
    // Needed besides the comparison above, since two null pools would also compare equal.
    ASSERT_NE(web->configuration().processPool, nullptr);
    EXPECT_EQ(web->userContentController().handlers().count("pendra"), 1u);

    // A copy of the log, so that both searches give iterators into the same vector and can be
    // subtracted.
    auto lines = sim::log().lines();
    auto reload = std::find(lines.begin(), lines.end(),
                            "PDRWebViewEngine will reload WKWebView if required on resume");
    auto using_ = std::find(lines.begin(), lines.end(), "Using WKWebView");
    ASSERT_NE(reload, lines.end());
    EXPECT_GT(using_ - reload, 0);
}

// A row gives a trace label, the preferences to set before start() and the check to run after it.
// The check gets both configuration and web view because some preferences land in one and some in
// the other.
struct PreferenceCase {
    const char* what;
    Settings settings;
    std::function<void(const platform::WebViewConfiguration&, SimWebView&)> check;
};

// Where two names exist for one preference, the newer decides: with MediaPlaybackAllowsAirPlay
// false and AllowsAirPlayForMediaPlayback true, AirPlay is allowed.
TEST_F(WebViewEngineTest, PreferencesShapeTheConfigurationAndTheWebView) {
    using platform::ScrollView;
    // Preference names and truth values ignore case, as the row with the lower-case name and
    // "TRUE" shows. Content mode and deceleration speed are compared exactly, and a value in
    // another case gives the default.
    const std::vector<PreferenceCase> cases = {
        {"defaults",
         {},
         [](const platform::WebViewConfiguration& c, SimWebView& w) {
             // The values that hold when nothing is set. Read the later rows against these, since
             // a preference that is not recognised must leave them as they are.
             EXPECT_FALSE(c.allowsInlineMediaPlayback);
             EXPECT_EQ(c.mediaTypesRequiringUserActionForPlayback, platform::MediaTypes::All);
             EXPECT_FALSE(c.suppressesIncrementalRendering);
             EXPECT_TRUE(c.allowsAirPlayForMediaPlayback);
             EXPECT_EQ(c.applicationNameForUserAgent, "Mobile/15E148");
             EXPECT_EQ(c.preferredContentMode, platform::ContentMode::Recommended);
             EXPECT_FALSE(w.customUserAgent());
             EXPECT_EQ(w.minimumFontSize(), 0.0);
             EXPECT_TRUE(w.scrollView()->bounces);
             EXPECT_EQ(w.scrollView()->decelerationRate, ScrollView::kDecelerationRateNormal);
             EXPECT_FALSE(w.allowsBackForwardNavigationGestures());
             EXPECT_TRUE(w.allowsLinkPreview());
         }},
        {"inline media",
         {{"AllowInlineMediaPlayback", "true"}},
         [](const auto& c, auto&) { EXPECT_TRUE(c.allowsInlineMediaPlayback); }},
        {"incremental rendering",
         {{"suppressesincrementalrendering", "TRUE"}},
         [](const auto& c, auto&) { EXPECT_TRUE(c.suppressesIncrementalRendering); }},
        {"AirPlay off",
         {{"MediaPlaybackAllowsAirPlay", "false"}},
         [](const auto& c, auto&) { EXPECT_FALSE(c.allowsAirPlayForMediaPlayback); }},
        {"newer AirPlay name decides",
         {{"MediaPlaybackAllowsAirPlay", "false"}, {"AllowsAirPlayForMediaPlayback", "true"}},
         [](const auto& c, auto&) { EXPECT_TRUE(c.allowsAirPlayForMediaPlayback); }},
        {"newer AirPlay name alone",
         {{"AllowsAirPlayForMediaPlayback", "false"}},
         [](const auto& c, auto&) { EXPECT_FALSE(c.allowsAirPlayForMediaPlayback); }},
        {"appended user agent",
         {{"AppendUserAgent", "SpacePong/1.2"}},
         [](const auto& c, auto& w) {
             // The text is joined to the default name with one space: "Mobile/15E148" and
             // "SpacePong/1.2" give "Mobile/15E148 SpacePong/1.2".
             EXPECT_EQ(c.applicationNameForUserAgent, "Mobile/15E148 SpacePong/1.2");
             EXPECT_FALSE(w.customUserAgent());
         }},
        {"override wins over append",
         {{"OverrideUserAgent", "Pong/9"}, {"AppendUserAgent", "SpacePong/1.2"}},
         [](const auto& c, auto& w) {
             // With an override present the text to append is dropped altogether: the application
             // name keeps its default, and the override is set on the web view instead.
             EXPECT_EQ(c.applicationNameForUserAgent, "Mobile/15E148");
             EXPECT_EQ(w.customUserAgent(), std::optional<std::string>("Pong/9"));
         }},
        {"mobile content",
         {{"PreferredContentMode", "mobile"}},
         [](const auto& c, auto&) {
             EXPECT_EQ(c.preferredContentMode, platform::ContentMode::Mobile);
         }},
        {"desktop content",
         {{"PreferredContentMode", "desktop"}},
         [](const auto& c, auto&) {
             EXPECT_EQ(c.preferredContentMode, platform::ContentMode::Desktop);
         }},
        {"content mode is exact",
         {{"PreferredContentMode", "Desktop"}},
         [](const auto& c, auto&) {
             // "Desktop" is not "desktop", so the mode stays at Recommended.
             EXPECT_EQ(c.preferredContentMode, platform::ContentMode::Recommended);
         }},
        {"font size",
         {{"MinimumFontSize", "12.5"}},
         [](const auto&, auto& w) { EXPECT_EQ(w.minimumFontSize(), 12.5); }},
        {"no overscroll",
         {{"DisallowOverscroll", "true"}},
         [](const auto&, auto& w) { EXPECT_FALSE(w.scrollView()->bounces); }},
        {"fast deceleration",
         {{"WKWebViewDecelerationSpeed", "fast"}},
         [](const auto&, auto& w) {
             EXPECT_EQ(w.scrollView()->decelerationRate, ScrollView::kDecelerationRateFast);
         }},
        {"deceleration is exact",
         {{"WKWebViewDecelerationSpeed", "Fast"}},
         [](const auto&, auto& w) {
             // "Fast" is not "fast", so the rate stays normal.
             EXPECT_EQ(w.scrollView()->decelerationRate, ScrollView::kDecelerationRateNormal);
         }},
        {"back/forward gestures",
         {{"AllowBackForwardNavigationGestures", "true"}},
         [](const auto&, auto& w) { EXPECT_TRUE(w.allowsBackForwardNavigationGestures()); }},
        {"no link preview",
         {{"Allow3DTouchLinkPreview", "false"}},
         [](const auto&, auto& w) { EXPECT_FALSE(w.allowsLinkPreview()); }},
    };
    for (const PreferenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The web view is configured once, while it is built, so each row needs a new host. This
        // also throws away the one that the test framework set up before the first row.
        TearDown();
        SetUp();
        start(c.settings);
        c.check(web->configuration(), *web);
    }
}

// Checks the mapping of the names and the fallback: an unknown or missing value gives All, the
// strictest choice, and a log line.
TEST_F(WebViewEngineTest, MediaTypesRequiringUserAction) {
    struct Case {
        // Without a value the preference is not set at all, which is a different case from setting
        // an unknown one.
        std::optional<std::string> value;
        platform::MediaTypes expected;
        bool logged;
    };
    // Names are matched exactly: "video" gives Video without a log line, while "Video" gives All
    // with one. Leaving the preference out is logged as well, but asking for "all" by name is not.
    const std::vector<Case> cases = {
        {"none", platform::MediaTypes::None, false},
        {"audio", platform::MediaTypes::Audio, false},
        {"video", platform::MediaTypes::Video, false},
        {"all", platform::MediaTypes::All, false},
        {"Video", platform::MediaTypes::All, true},
        {"both", platform::MediaTypes::All, true},
        {std::nullopt, platform::MediaTypes::All, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        TearDown();
        SetUp();
        Settings settings;
        if (c.value) settings.emplace_back("MediaTypesRequiringUserActionForPlayback", *c.value);
        start(settings);
        EXPECT_EQ(web->configuration().mediaTypesRequiringUserActionForPlayback, c.expected);
        // Checked in both directions, so a message logged for a valid value fails the row too.
        EXPECT_EQ(sim::log().contains(kMediaMessage), c.logged);
    }
}

TEST_F(WebViewEngineTest, MappedServicesGoBeforeTheRuntime) {
    // Names as config.xml maps them, lower-cased; text that would end the array stays inside.
    host->registerPluginWithPluginName(std::make_shared<PDRPlugin>(), "LocalNotification");
    host->registerPluginWithPluginName(std::make_shared<PDRPlugin>(), "Odd\"];alert(1)//");
    // The plug-ins are registered first because the list of services is written into a script
    // while the web view is built.
    start();
    const auto& scripts = web->userContentController().userScripts();
    // File mode has no script for the assets URL, which leaves the services and the runtime.
    ASSERT_EQ(scripts.size(), 2u);
    // Traced through: Odd"];alert(1)// is lower-cased, its quote becomes \" and each slash becomes
    // \/, so the name remains one string inside the array.
    EXPECT_EQ(scripts[0].source,
              R"(window.__pendraServices = ["localnotification","odd\"];alert(1)\/\/"];)");
    EXPECT_EQ(scripts[1].source, pendraScript());
}

TEST_F(WebViewEngineTest, FileModeWithoutSchemeOrWithFile) {
    // Leaving the preference out and naming "file" have to give the same result, so both run
    // through the same checks.
    for (std::optional<std::string> scheme :
         {std::optional<std::string>(), std::optional<std::string>("file")}) {
        SCOPED_TRACE(scheme.value_or("(unset)"));
        TearDown();
        SetUp();
        Settings settings;
        if (scheme) settings.emplace_back("scheme", *scheme);
        start(settings);
        EXPECT_TRUE(engine->pdrIsFileScheme());
        EXPECT_FALSE(engine->PDR_ASSETS_URL());
        // Files are loaded directly in this mode, so there is no handler and none is registered
        // with the configuration.
        EXPECT_EQ(engine->schemeHandler(), nullptr);
        EXPECT_TRUE(web->configuration().urlSchemeHandlers.empty());
        // The mapped services (none here), then the script runtime: at document start, main
        // frame only.
        const auto& scripts = web->userContentController().userScripts();
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(scripts[0].source, "window.__pendraServices = [];");
        EXPECT_EQ(scripts[1].source, pendraScript());
        for (const auto& script : scripts) {
            EXPECT_TRUE(script.injectAtDocumentStart);
            EXPECT_TRUE(script.forMainFrameOnly);
        }
        EXPECT_FALSE(host->appScheme());

        // The start page loads with read access to the www folder.
        engine->loadRequest(request(*host->appUrl(), 20));
        ASSERT_EQ(web->loads().size(), 1u);
        // The web view's file-loading call is expected here, not a plain request, because that
        // call is the one that takes a folder for read access.
        EXPECT_EQ(web->loads()[0].kind, SimWebView::LoadKind::FileURL);
        EXPECT_EQ(web->loads()[0].url, "file://" + www() + "/index.html");
        // Access covers the whole folder and not just the page, so that the page can load the
        // scripts and styles beside it.
        EXPECT_EQ(web->loads()[0].readAccessURL, "file://" + www() + "/");
    }
}

// Checks that one scheme and host name are used throughout: in the assets URL, on the host, in the
// handler's registration and in the injected script.
TEST_F(WebViewEngineTest, CustomSchemeModeBuildsTheAssetsURL) {
    struct Case {
        const char* scheme;
        std::optional<std::string> hostname;
        std::string assetsURL;
        // The warning expected for a value that is replaced; rows without one leave the log
        // unchecked.
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"app", std::nullopt, "app://localhost", ""},
        {"https", std::nullopt, "app://localhost", ""},
        // Compared exactly: only "file" means file mode.
        {"FILE", std::nullopt, "app://localhost", ""},
        {"spacepong", "game.example.com", "spacepong://game.example.com", ""},
        {"x-game+v1.2", "local-host", "x-game+v1.2://local-host", ""},
        {"app'; alert(1); '", std::nullopt, "app://localhost",
         "The \"scheme\" preference \"app'; alert(1); '\" is not a valid URL scheme; using "
         "\"app\"."},
        {"", std::nullopt, "app://localhost",
         "The \"scheme\" preference \"\" is not a valid URL scheme; using \"app\"."},
        {"game", "evil';alert(1)//", "game://localhost",
         "The \"hostname\" preference \"evil';alert(1)//\" is not a valid host name; using "
         "\"localhost\"."},
        {"game", "a/b", "game://localhost",
         "The \"hostname\" preference \"a/b\" is not a valid host name; using \"localhost\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        TearDown();
        SetUp();
        Settings settings{{"scheme", c.scheme}};
        if (c.hostname) settings.emplace_back("hostname", *c.hostname);
        start(settings);
        const std::string scheme = c.assetsURL.substr(0, c.assetsURL.find(':'));
        EXPECT_FALSE(engine->pdrIsFileScheme());
        EXPECT_EQ(engine->PDR_ASSETS_URL(), c.assetsURL);
        EXPECT_EQ(host->appScheme(), scheme);
        ASSERT_NE(engine->schemeHandler(), nullptr);
        const auto& handlers = web->configuration().urlSchemeHandlers;
        ASSERT_EQ(handlers.size(), 1u);
        EXPECT_EQ(handlers.begin()->first, scheme);
        // The web view has to call the very handler that the engine exposes, not an equal one.
        EXPECT_EQ(handlers.begin()->second, engine->schemeHandler());

        const auto& scripts = web->userContentController().userScripts();
        ASSERT_EQ(scripts.size(), 3u);
        // The URL stands between single quotes in the script, so a quote in the scheme or host
        // name would end the string early. The script comes first so that the value is set before
        // the runtime runs.
        EXPECT_EQ(scripts[0].source, "window.PDR_ASSETS_URL = '" + c.assetsURL + "';");
        EXPECT_EQ(scripts[1].source, "window.__pendraServices = [];");
        EXPECT_EQ(scripts[2].source, pendraScript());
        for (const auto& script : scripts) {
            EXPECT_TRUE(script.injectAtDocumentStart);
            EXPECT_TRUE(script.forMainFrameOnly);
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(sim::log().contains(c.logLine));
        }
    }
}

// Checks how a file URL is rewritten in scheme mode, so that the page loads from the app's own
// origin.
TEST_F(WebViewEngineTest, CustomSchemeModeMapsFileURLsToAppURLs) {
    start({{"scheme", "app"}});
    const std::string file = "file://" + www();
    struct Case {
        std::string url;
        std::string expected;
    };
    // The start page index.html maps to the root of the host. Other files, whether inside or
    // outside www, keep their absolute path behind /_app_file_. Query, fragment and
    // percent-encoding stay as written, so level%202.html is not decoded here.
    const std::vector<Case> cases = {
        {file + "/index.html", "app://localhost/index.html"},
        {file + "/index.html?x=1#top", "app://localhost/index.html?x=1#top"},
        {file + "/error.html?error=Failed%20badly",
         "app://localhost/_app_file_" + www() + "/error.html?error=Failed%20badly"},
        {file + "/sub/level%202.html#end",
         "app://localhost/_app_file_" + www() + "/sub/level%202.html#end"},
        {"file:///tmp/outside.html", "app://localhost/_app_file_/tmp/outside.html"},
    };
    for (const Case& c : cases) {
        // Puts a neutral load last, so that a row in which the engine loads nothing shows
        // about:blank and not the result of the row before.
        web->loadRequest(request("about:blank"));
        engine->loadRequest(request(c.url, 20));
        ASSERT_NE(web->lastLoad(), nullptr);
        EXPECT_EQ(web->lastLoad()->kind, SimWebView::LoadKind::Request) << c.url;
        EXPECT_EQ(web->lastLoad()->url, c.expected);
        // A plain request: the time-out is not carried over.
        EXPECT_EQ(web->lastLoad()->request.timeoutInterval, 60.0) << c.url;
    }

    // Other URLs go unchanged.
    engine->loadRequest(request("https://example.com/a?b#c", 20));
    EXPECT_EQ(web->lastLoad()->url, "https://example.com/a?b#c");
    // The request is passed on as it is, so its time-out of 20 stays, unlike for the mapped URLs
    // above.
    EXPECT_EQ(web->lastLoad()->request.timeoutInterval, 20.0);
}

// Closes the loop between mapping and handler: the URL that the engine produced is given back to
// the handler, which must find the file again.
TEST_F(WebViewEngineTest, MappedAppURLsAreServedByTheSchemeHandler) {
    start({{"scheme", "app"}});
    // One page of each mapped form: at the root of the host, and behind /_app_file_ with an
    // encoded space that the handler has to decode to find the file.
    for (const std::string page : {"/index.html", "/sub/level%202.html"}) {
        engine->loadRequest(request("file://" + www() + page));
        auto task = web->simulateSchemeRequest(web->lastLoad()->url);
        ASSERT_NE(task, nullptr) << page;
        ASSERT_TRUE(task->response()) << page;
        EXPECT_EQ(task->response()->statusCode, 200) << web->lastLoad()->url;
        EXPECT_TRUE(task->finished());
        // A status of 200 could come with an empty body, so the page's own text is looked for as
        // well.
        EXPECT_NE(task->dataAsString().find("<!doctype html>"), std::string::npos);
    }
}

// Looks for reference cycles through the scheme handler, which the web view's configuration keeps
// alive.
TEST_F(WebViewEngineTest, EngineGoesAwayWithItsHostAfterServingAppFiles) {
    start({{"scheme", "app"}});
    auto task = web->simulateSchemeRequest("app://localhost/index.html");
    ASSERT_NE(task, nullptr);
    // A stop for a request that has already been served must not leave anything behind that holds
    // the engine.
    web->simulateStopSchemeTask(task);
    std::weak_ptr<PDRWebViewEngine> weakEngine = engine;
    // Counted while host and engine are both alive, so the two observations that should end are
    // included.
    const std::size_t observers = NotificationCenter::defaultCenter().observerCount(
        UIApplicationWillEnterForegroundNotification);
    // The task above stays in scope during this, so the check also shows that a served task does
    // not keep the engine alive.
    engine.reset();
    web.reset();
    host.reset();
    EXPECT_TRUE(weakEngine.expired());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(
                  UIApplicationWillEnterForegroundNotification),
              observers - 2)
        << "the host's and the engine's observations end with them";
}

TEST_F(WebViewEngineTest, UnloadableFileURLShowsTheErrorPageWithTheURLEscaped) {
    start();
    // %FF stands for a byte that cannot occur in UTF-8, and the angle brackets are there to show
    // the escaping in the error page.
    const std::string url = "file:///www/%FF<b>.html";
    EXPECT_TRUE(engine->canLoadRequest(request("https://example.com/")));
    EXPECT_TRUE(engine->canLoadRequest(request("file://" + www() + "/index.html")));
    ASSERT_FALSE(engine->canLoadRequest(request(url)));
    // Zero tells the caller that its request did not start, although the error page is loaded in
    // its place.
    EXPECT_EQ(engine->loadRequest(request(url)), 0u);
    ASSERT_EQ(web->loads().size(), 1u);
    EXPECT_EQ(web->loads()[0].kind, SimWebView::LoadKind::HTMLString);
    EXPECT_EQ(web->loads()[0].url, "about:blank");
    EXPECT_EQ(web->loads()[0].baseURL, "");
    const std::string& html = web->loads()[0].html;
    // rfind with position 0 looks at the start of the string only, which makes this a test of the
    // beginning. The URL's <b> appears as &lt;b&gt; so that it shows as text, and %FF is left as
    // it was. The text after "iOS " is not checked, only how the page ends.
    EXPECT_EQ(html.rfind("<!doctype html><title>Error</title><div style='font-size:2em'>   <p>The "
                         "WebView engine 'PDRWebViewEngine' is unable to load the request: "
                         "file:///www/%FF&lt;b&gt;.html</p>   <p>Most likely the cause of the "
                         "error is that the loading of file urls is not supported in iOS ",
                         0),
              0u)
        << html;
    EXPECT_TRUE(html.ends_with(".</p></div>")) << html;
}

// Bridge messages -----------------------------------------------------------------------------

TEST_F(WebViewEngineTest, BridgeMessagesReachTheCommandQueue) {
    start();
    auto plugin = std::make_shared<test::EchoPlugin>(engine);
    plugin->setPluginClassName("TestEchoPlugin");
    host->registerPluginWithPluginName(plugin, "Echo");

    // The array holds callback id, service, action and arguments, in that order.
    EXPECT_TRUE(web->simulateScriptMessage("pendra", Array{"Echo1", "Echo", "echo", Array{"hi"}}));
    // The plug-in has been called before the run loop turns; only its answer to the page waits for
    // the loop.
    EXPECT_EQ(plugin->calls, std::vector<std::string>{"echo"});
    sim::runLoop().runUntilIdle();
    // The id from the message comes back in the callback, which is how the page finds the call
    // that is being answered.
    EXPECT_EQ(web->evaluatedScripts(),
              std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('Echo1',1,\"hi\",0, 0)"});

    // Only the "pendra" handler forwards to the engine.
    EXPECT_FALSE(web->simulateScriptMessage("pendra_iab", Array{"Echo2", "Echo", "echo", Array{}}));
    // The web view has no handler of this name and takes nothing, so the engine is called directly
    // to check its own test of the name.
    engine->didReceiveScriptMessage("pendra_iab", Array{"Echo2", "Echo", "echo", Array{}});
    EXPECT_EQ(plugin->calls.size(), 1u);
}

// A refused message must be logged with its reason and must not reach a plug-in.
TEST_F(WebViewEngineTest, MalformedBridgeMessagesAreRefusedWithALogLine) {
    start();
    auto plugin = std::make_shared<test::EchoPlugin>(engine);
    plugin->setPluginClassName("TestEchoPlugin");
    host->registerPluginWithPluginName(plugin, "Echo");
    // Both shorter and longer arrays are refused. JSON text of a valid command counts as a string,
    // not a list, because it is not parsed on this path.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(), "command entry is not a list"},
        {Value("[\"Echo1\",\"Echo\",\"echo\",[]]"), "command entry is not a list"},
        {Value(Dictionary{{"service", "Echo"}}), "command entry is not a list"},
        {Value(Array{}), "command entry does not have four elements"},
        {Value(Array{"Echo1", "Echo", "echo"}), "command entry does not have four elements"},
        {Value(Array{"Echo1", "Echo", "echo", Array{}, 5}),
         "command entry does not have four elements"},
        {Value(Array{"Echo1", 7, "echo", Array{}}), "service name is not a string"},
        {Value(Array{"Echo1", "Echo", "echo", "hi"}), "arguments are not a list"},
    };
    for (const auto& [body, why] : cases) {
        // Cleared for each row, because several rows expect the same reason and would otherwise
        // find the line of an earlier one.
        sim::log().clear();
        // True although the command is refused: the web view did find a handler to deliver to.
        EXPECT_TRUE(web->simulateScriptMessage("pendra", body));
        EXPECT_TRUE(sim::log().contains("ERROR: A bridge message was refused: " + why +
                                        " (expected [callbackId, service, action, arguments])."))
            << why;
    }
    // The plug-in is registered under the service that most rows name, so a command that slipped
    // through would show up here.
    EXPECT_TRUE(plugin->calls.empty());
}

// A WKUserContentController keeps its handlers alive. Registering the engine itself would tie its
// lifetime to the web view, so a wrapper with a weak reference stands between them.
TEST_F(WebViewEngineTest, WeakMessageHandlerDoesNotKeepTheEngine) {
    struct Recorder : platform::ScriptMessageHandler {
        void didReceiveScriptMessage(const std::string& name, const Value&) override {
            names.push_back(name);
        }
        std::vector<std::string> names;
    };
    auto recorder = std::make_shared<Recorder>();
    PDRWebViewWeakScriptMessageHandler wrapper(recorder);
    wrapper.didReceiveScriptMessage("pendra", Value());
    EXPECT_EQ(recorder->names, std::vector<std::string>{"pendra"});
    std::weak_ptr<Recorder> gone = recorder;
    recorder.reset();
    // The wrapper is still in scope, so this holds only if its own reference is weak.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(wrapper.scriptMessageHandler(), nullptr);
    wrapper.didReceiveScriptMessage("pendra", Value());  // nothing to forward to

    // The engine goes away with its host although its web view lives on.
    start();
    std::weak_ptr<PDRWebViewEngine> weakEngine = engine;
    // Keeps the web view, and with it the registered wrapper, alive beyond the engine.
    auto keptView = web;
    engine.reset();
    web.reset();
    host.reset();
    EXPECT_TRUE(weakEngine.expired());
    // The wrapper still takes the message, so the result is true, but there is no engine left to
    // pass it to.
    EXPECT_TRUE(keptView->simulateScriptMessage("pendra", Array{"E1", "Echo", "echo", Array{}}));
}

// Navigation ----------------------------------------------------------------------------------

TEST_F(WebViewEngineTest, NavigationPolicyAsksThePluginsInOrder) {
    using Answer = std::optional<bool>;
    // The field asked has one entry per plug-in, in order of registration. The field announced
    // tells whether the URL is posted for others to open.
    struct Case {
        const char* what;
        std::vector<Answer> plugins;
        std::string url;
        bool allowed;
        std::vector<bool> asked;
        bool announced;
    };
    const std::string file = "file://" + www() + "/index.html";
    // A refusal ends the loop, while an allowance goes on to the next plug-in, which can still
    // refuse. If no plug-in has an opinion the engine decides: a file URL is allowed, and another
    // URL is refused and announced. A refusal by a plug-in is not announced.
    const std::vector<Case> cases = {
        {"no plug-in, file URL", {}, file, true, {}, false},
        {"no plug-in, http link", {}, "http://example.com/", false, {}, true},
        {"none implements it", {std::nullopt}, "https://example.com/", false, {true}, true},
        {"one allows", {true}, "https://example.com/", true, {true}, false},
        {"one refuses a file URL", {false}, file, false, {true}, false},
        {"allow then refuse", {true, false}, "https://example.com/", false, {true, true}, false},
        {"refuse ends the loop",
         {false, true},
         "https://example.com/",
         false,
         {true, false},
         false},
        {"silent then allow",
         {std::nullopt, true},
         "https://example.com/",
         true,
         {true, true},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        start();
        std::vector<std::shared_ptr<PolicyPlugin>> plugins;
        for (std::size_t i = 0; i < c.plugins.size(); ++i) {
            plugins.push_back(std::make_shared<PolicyPlugin>(c.plugins[i]));
            // Each plug-in gets its own class name, so that the second does not take the place of
            // the first.
            host->registerPluginWithClassName(plugins.back(), "Policy" + std::to_string(i));
        }
        std::vector<Value> announced;
        // The token is held for the length of the row. It is declared after the vector that the
        // callback refers to, so it is destroyed before it.
        auto token = NotificationCenter::defaultCenter().addObserver(
            PDRPluginHandleOpenURLNotification, nullptr,
            [&](const Notification& n) { announced.push_back(n.object); });

        platform::NavigationAction action;
        action.request.url = c.url;
        action.navigationType = platform::NavigationType::FormSubmitted;
        EXPECT_EQ(web->simulateNavigation(action), std::optional<bool>(c.allowed));
        // WebKit requires the decision handler to be called exactly once, whichever way the
        // decision was reached.
        EXPECT_EQ(web->decisionCount(), 1);
        for (std::size_t i = 0; i < plugins.size(); ++i) {
            // Has to stop the test on failure, since the first entry is read below.
            ASSERT_EQ(plugins[i]->asked.size(), c.asked[i] ? 1u : 0u) << i;
            if (c.asked[i]) {
                EXPECT_EQ(plugins[i]->asked[0], (std::pair<std::string, int>{c.url, 1}));
            }
        }
        EXPECT_EQ(announced, c.announced ? std::vector<Value>{Value(c.url)} : std::vector<Value>{});
    }
}

TEST_F(WebViewEngineTest, PluginThatThrowsWhileDecidingCancelsTheNavigation) {
    start();
    // This plug-in would answer true, so the cancelled navigation can come only from the
    // exception.
    host->registerPluginWithClassName(std::make_shared<PolicyPlugin>(true, true), "BrokenFilter");
    auto after = std::make_shared<PolicyPlugin>(true);
    host->registerPluginWithClassName(after, "LaterFilter");
    EXPECT_EQ(web->simulateNavigation("https://example.com/"), std::optional<bool>(false));
    EXPECT_EQ(web->decisionCount(), 1);
    // A failure ends the loop just as a refusal does; a later plug-in that would allow the page is
    // not asked.
    EXPECT_TRUE(after->asked.empty());
    EXPECT_TRUE(
        sim::log().contains("ERROR: Plugin 'BrokenFilter' failed while deciding on a "
                            "navigation; the navigation is cancelled."));
}

TEST_F(WebViewEngineTest, PageStartAndFinishArePostedForTheWebView) {
    start();
    // A plug-in of this engine resets when its page starts loading.
    auto plugin = std::make_shared<test::EchoPlugin>(engine);
    host->registerPluginWithClassName(plugin, "TestEchoPlugin");
    std::vector<std::pair<std::string, const void*>> posted;
    auto& center = NotificationCenter::defaultCenter();
    // No sender is given, so notifications from other objects would be recorded too and would
    // break the comparison at the end.
    auto reset =
        center.addObserver(PDRPluginResetNotification, nullptr,
                           [&](const Notification& n) { posted.emplace_back(n.name, n.sender); });
    auto loaded =
        center.addObserver(PDRPageDidLoadNotification, nullptr,
                           [&](const Notification& n) { posted.emplace_back(n.name, n.sender); });

    web->simulateStart();
    // Checked before the finish is simulated, so the reset is known to come from the start of the
    // load.
    EXPECT_EQ(plugin->resets, 1);
    web->simulateFinish();
    // The sender is compared as an untyped address, and an object with several bases can have a
    // different address for each. The cast to View picks the one that is expected as sender.
    const void* sender = static_cast<const platform::View*>(web.get());
    EXPECT_EQ(posted,
              (std::vector<std::pair<std::string, const void*>>{
                  {PDRPluginResetNotification, sender}, {PDRPageDidLoadNotification, sender}}));
}

TEST_F(WebViewEngineTest, FailedLoadsGoToTheErrorURL) {
    const std::string message =
        "Failed to load webpage with error: The Internet connection appears to be offline.";
    // The message is the query value, with each space written as %20 and the colon left as it is.
    const std::string errorPage =
        "file://" + www() +
        "/error.html?error=Failed%20to%20load%20webpage%20with%20error:%20The%20Internet%20"
        "connection%20appears%20to%20be%20offline.";
    const platform::NavigationError offline{-1009,
                                            "The Internet connection appears to be offline."};
    // WebKit reports a failure before the page is committed and one after it through separate
    // callbacks; both have to end at the error page.
    for (bool provisional : {false, true}) {
        SCOPED_TRACE(provisional ? "provisional" : "committed");
        TearDown();
        SetUp();
        start({{"ErrorUrl", "error.html"}});
        // Loaded in the web view directly, and the navigation is kept so that the failure can be
        // reported for this very load.
        auto first = web->loadRequest(request("https://example.com/"));
        sim::log().clear();
        if (provisional) {
            web->simulateFailProvisional(offline, first);
        } else {
            web->simulateFail(offline, first);
        }
        // The whole log is compared, so the order counts: the error first, then the URL that is
        // loaded because of it.
        EXPECT_EQ(sim::log().lines(), (std::vector<std::string>{message, errorPage}));
        // Loaded directly in the web view, not mapped by the engine.
        ASSERT_EQ(web->loads().size(), 2u);
        EXPECT_EQ(web->loads()[1].kind, SimWebView::LoadKind::Request);
        EXPECT_EQ(web->loads()[1].url, errorPage);

        // The error page failing as well is not loaded again.
        sim::log().clear();
        // Reports the failure for the navigation of the error page itself. Without the guard, an
        // error page that cannot load would start itself again without end.
        web->simulateFail(offline, web->loads()[1].navigation);
        EXPECT_EQ(web->loads().size(), 2u);
        EXPECT_EQ(sim::log().lines(),
                  (std::vector<std::string>{
                      message, "The error page failed to load as well; it is not loaded again."}));
    }
}

TEST_F(WebViewEngineTest, FailedLoadWithoutErrorURLIsOnlyLogged) {
    start();
    sim::log().clear();
    web->simulateFail({-1003, "A server with the specified hostname could not be found."});
    EXPECT_EQ(sim::log().lines(),
              std::vector<std::string>{"Failed to load webpage with error: A server with the "
                                       "specified hostname could not be found."});
    // The failure is simulated without a load before it, so any entry here would have come from
    // the engine.
    EXPECT_TRUE(web->loads().empty());
}

TEST_F(WebViewEngineTest, CrashedContentProcessReloads) {
    start();
    // A WKWebView goes blank when its content process ends, and a reload brings the page back.
    web->simulateProcessTerminated();
    EXPECT_EQ(web->reloadCount(), 1);
}

// Returning to the foreground reloads a page that looks lost. A blank URL is enough for that, and
// so is a missing title, even if the other one looks normal.
TEST_F(WebViewEngineTest, ReloadsOnReturnWhenThePageIsEmpty) {
    struct Case {
        std::string url;
        std::optional<std::string> title;
        bool reloads;
    };
    const std::vector<Case> cases = {
        {"file:///www/index.html", "Space Pong", false},
        {"about:blank", "Space Pong", true},
        {"file:///www/index.html", std::nullopt, true},
        {"about:blank", std::nullopt, true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " / " + c.title.value_or("(no title)"));
        // The rule is checked directly first, then through the notification below, so a failure
        // shows whether the rule or its wiring is at fault.
        EXPECT_EQ(PDRWebViewEngine::shouldReloadWebView(c.url, c.title), c.reloads);
        TearDown();
        SetUp();
        // Without a start page the host leaves an empty web view to the engine.
        host->setStartPage("missing.html");
        start();
        // URL and title are set by hand after start(), since no page has really loaded in the
        // simulated view.
        web->setURL(c.url);
        web->setTitle(c.title);
        sim::log().clear();
        NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
        EXPECT_EQ(web->reloadCount(), c.reloads ? 1 : 0);
        EXPECT_EQ(sim::log().contains("PDRWebViewEngine reloading!"), c.reloads);
    }
}

// Plug-in interfaces --------------------------------------------------------------------------

TEST_F(WebViewEngineTest, BackForwardGesturesAction) {
    start();
    // Looks the action up by name in the engine's table and calls it from there, without going
    // through a bridge message.
    const ActionTable::Action* action =
        engine->actions().find("allowsBackForwardNavigationGestures");
    ASSERT_NE(action, nullptr);
    // A number counts as true unless it is zero, so 2.5 turns the gestures on. A string does not
    // count as true, not even "yes", and a missing argument means false.
    const std::vector<std::pair<Array, bool>> cases = {
        {Array{true}, true}, {Array{1}, true},      {Array{0}, false},
        {Array{2.5}, true},  {Array{"yes"}, false}, {Array{}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        // Starts from the opposite value, so an action that does nothing fails in every row.
        web->setAllowsBackForwardNavigationGestures(!expected);
        (*action)(*engine, PDRInvokedUrlCommand(arguments, "W1", "PDRWebViewEngine",
                                                "allowsBackForwardNavigationGestures"));
        EXPECT_EQ(web->allowsBackForwardNavigationGestures(), expected);
    }
}

// Covers both ways to update a running engine: a dictionary for plain values, and a struct for
// values that are objects.
TEST_F(WebViewEngineTest, UpdateWithInfoInstallsHandlersDelegatesAndPreferences) {
    start();
    sim::log().clear();
    // Preference names are given in lower case here, and they take effect on the web view that
    // already exists.
    engine->updateWithInfo(
        Dictionary{{kPDRWebViewEngineWebViewPreferences,
                    Dictionary{{"minimumfontsize", "20"}, {"disallowoverscroll", "true"}}},
                   {kPDRWebViewEngineWKNavigationDelegate, "not an object"}});
    EXPECT_EQ(web->minimumFontSize(), 20.0);
    EXPECT_FALSE(web->scrollView()->bounces);
    // The unusable value must leave the engine in place as delegate and not clear it.
    EXPECT_EQ(web->navigationDelegate(), engine);
    // The object key a dictionary cannot carry is named, not dropped silently.
    ASSERT_FALSE(sim::log().lines().empty());
    EXPECT_EQ(sim::log().lines().front(),
              "ERROR: updateWithInfo: 'kPDRWebViewEngineWKNavigationDelegate' takes objects, "
              "which a dictionary cannot carry; it was ignored. Pass them through "
              "PDRWebViewEngine::UpdateInfo.");

    struct Recorder : platform::ScriptMessageHandler {
        void didReceiveScriptMessage(const std::string&, const Value& body) override {
            bodies.push_back(body);
        }
        std::vector<Value> bodies;
    };
    auto recorder = std::make_shared<Recorder>();
    auto ui = std::make_shared<PDRWebViewUIDelegate>("Other");
    PDRWebViewEngine::UpdateInfo info;
    // The key is the handler name that a page posts to.
    info.scriptMessageHandlers["results"] = recorder;
    info.uiDelegate = ui;
    engine->updateWithInfo(info);
    // True shows that the new handler is registered with the web view, although the view was built
    // long before.
    EXPECT_TRUE(web->simulateScriptMessage("results", Value("done")));
    EXPECT_EQ(recorder->bodies, std::vector<Value>{Value("done")});
    EXPECT_EQ(web->uiDelegate(), ui);
}

}  // namespace
}  // namespace pendra
