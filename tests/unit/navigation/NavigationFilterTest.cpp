/*
 * Sends navigation requests through a simulated web view and checks, for each, whether it loads,
 * whether its URL is opened outside the app and what is logged. A test first starts a controller
 * from a bundle configuration, which provides the web view in `web`, and then passes a table of
 * requests to expectRows. Some configurations include the navigation filter and others leave it
 * out, so the tables cover both ways of deciding. The log and the list of opened URLs outlive a
 * single request, so the helper isolates each row from the ones before it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/MainViewController.h"
#include "bridge/PDRNotifications.h"
#include "navigation/PDRIntentAndNavigationFilter.h"
#include "support/AppFixture.h"

namespace pendra {
namespace {

using test::AppFixture;
using T = platform::NavigationType;
using Lines = std::vector<std::string>;

std::string internalLine(const std::string& url) {
    return "ERROR Internal navigation rejected - <allow-navigation> not set for url='" + url + "'";
}
// Expected only after the internal line, and in these tables only for a tapped link that matches
// neither list.
std::string externalLine(const std::string& url) {
    return "ERROR External navigation rejected - <allow-intent> not set for url='" + url + "'";
}

// One navigation the page asks for. Without a main document it is a top-level load; with one
// it is a frame's load in that document, and an empty one is a frame the platform cannot
// place.
struct Row {
    const char* what;
    std::string url;
    std::optional<std::string> mainDocument;
    T type;
    // `loads` and `opened` may both be false: the request is then blocked inside the app and not
    // handed to the system either.
    bool loads;
    bool opened;
    // The complete log of the request, in order. Empty means silence, which also holds for some
    // refusals, such as an intent loaded in a frame.
    Lines log;
};

class NavigationFilterTest : public AppFixture {
protected:
    // A controller loaded with one of the Game.app configuration variants.
    std::shared_ptr<MainViewController> loadVariant(const std::string& variant) {
        platform::Bundle::setMain(fixture("Game.app"));
        auto vc = PDRViewController::create<MainViewController>();
        // The file must be named before viewDidLoad, so that the web view fetched afterwards
        // belongs to this variant.
        vc->setConfigFile(fixture("Game.app/variants/" + variant));
        vc->viewDidLoad();
        web = std::dynamic_pointer_cast<sim::SimWebView>(vc->webView());
        // ASSERT_NE cannot be used here, because it returns without a value and this function
        // returns the controller.
        EXPECT_NE(web, nullptr);
        return vc;
    }

    void expectRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            // Drops lines from startup and from earlier rows, so that the comparison below sees
            // this request alone.
            sim::log().clear();
            // Opened URLs are counted rather than cleared: with 2 before the request, a row that
            // opens its URL must end at 3.
            const std::size_t opened = sim::openedURLs().size();
            // Tests whether a main document was given, not whether it has text, so "" still takes
            // the frame branch.
            auto decision = row.mainDocument
                                ? web->simulateFrameNavigation(row.url, *row.mainDocument, row.type)
                                : web->simulateNavigation(row.url, row.type);
            // Stops before an absent decision is dereferenced; the remaining rows of the table are
            // then skipped.
            ASSERT_TRUE(decision);
            EXPECT_EQ(*decision, row.loads);
            EXPECT_EQ(sim::openedURLs().size(), opened + (row.opened ? 1 : 0));
            EXPECT_EQ(sim::log().lines(), row.log);
        }
    }
};

TEST_F(NavigationFilterTest, DecisionTable) {
    launch();
    const std::string page = "file://" + platform::Bundle::main().bundlePath().string() +
                             "/www/index.html";
    // One URL with several outcomes: it opens when a script sets the top-level location, but not
    // in a frame, on a form submission or on a reload. The kind of request matters as much as the
    // list entry.
    const std::string store = "https://store.example.org/app";
    // Matches neither list. A tapped link is refused twice and logs both lines, while a reload is
    // never tried as an intent and logs only the first.
    const std::string evil = "https://evil.test/";
    expectRows({
        {"navigation, top level", "https://cdn.example.com/a.js", {}, T::Other, true, false, {}},
        {"navigation in a frame", "https://cdn.example.com/ad.html", page, T::Other, true, false, {}},
        {"intent, tapped link", "tel:123", {}, T::LinkActivated, false, true, {}},
        {"intent, link tapped in a frame", "tel:123", page, T::LinkActivated, false, true, {}},
        {"intent, script sets the location", store, {}, T::Other, false, true, {}},
        {"intent loaded in a frame", store, page, T::Other, false, false, {}},
        {"intent in a frame the platform cannot place", store, "", T::Other, false, false, {}},
        {"intent, form submitted", store, {}, T::FormSubmitted, false, false, {}},
        {"intent, reload", store, {}, T::Reload, false, false, {}},
        {"none, link", evil, {}, T::LinkActivated, false, false,
         {internalLine(evil), externalLine(evil)}},
        {"none, reload", evil, {}, T::Reload, false, false, {internalLine(evil)}},
        {"about:blank frame", "about:blank", page, T::Other, true, false, {}},
        {"about:srcdoc frame", "about:srcdoc", "", T::Other, true, false, {}},
        {"about:blank with a fragment", "about:blank#top", page, T::Other, true, false, {}},
        {"other about: pages are not inert", "about:blankx", page, T::Other, false, false,
         {internalLine("about:blankx")}},
    });
}

// The page a bundle without its start page shows, with and without the filter.
TEST_F(NavigationFilterTest, MissingStartPageMessageIsShown) {
    for (const std::string variant : {"missing-start-filter.xml", "missing-start-no-error.xml"}) {
        SCOPED_TRACE(variant);
        std::vector<Value> announced;
        // Registered before the controller loads, so an announcement made during startup would be
        // caught too. It is declared after `announced` and thus destroyed before the vector its
        // callback refers to.
        auto token = NotificationCenter::defaultCenter().addObserver(
            PDRPluginHandleOpenURLNotification, nullptr,
            [&](const Notification& n) { announced.push_back(n.object); });
        auto vc = loadVariant(variant);
        ASSERT_EQ(web->loads().size(), 1u);
        // The message is loaded as markup, not requested from a URL.
        ASSERT_EQ(web->loads()[0].kind, sim::SimWebView::LoadKind::HTMLString);
        // Markup without a base URL is the document about:blank.
        expectRows({{"the inline message", "about:blank", {}, T::Other, true, false, {}}});
        // Neither the startup nor the inline page may be announced to plugins as a URL to handle.
        EXPECT_TRUE(announced.empty());
    }
}

TEST_F(NavigationFilterTest, AppSchemePagesLoadWithoutAFilter) {
    std::vector<Value> announced;
    auto token = NotificationCenter::defaultCenter().addObserver(
        PDRPluginHandleOpenURLNotification, nullptr,
        [&](const Notification& n) { announced.push_back(n.object); });
    auto vc = loadVariant("scheme-no-filter.xml");
    ASSERT_EQ(web->loads().size(), 1u);
    EXPECT_EQ(web->loads()[0].url, "app://localhost/index.html");
    expectRows({
        {"the start page", "app://localhost/index.html", {}, T::Other, true, false, {}},
        {"a page of the app in a frame", "APP://localhost/level.html", "app://localhost/index.html",
         T::Other, true, false, {}},
        {"about:srcdoc frame", "about:srcdoc", "app://localhost/index.html", T::Other, true, false,
         {}},
        {"a file URL", "file:///tmp/x.html", {}, T::Other, true, false, {}},
        {"a web link", "https://example.com/", {}, T::LinkActivated, false, false, {}},
    });
    // Only the web link is handed on.
    EXPECT_EQ(announced, std::vector<Value>{Value("https://example.com/")});
}

// URLs arrive with the scheme in lower case; the built-in entry must match them.
TEST_F(NavigationFilterTest, AppSchemeWrittenInCapitalsPassesTheFilter) {
    auto vc = loadVariant("scheme-filter.xml");
    // The cast gives null if no such plugin is registered or if it has another type; the assertion
    // covers both.
    auto filter = std::dynamic_pointer_cast<PDRIntentAndNavigationFilter>(
        vc->pluginObject("PDRIntentAndNavigationFilter"));
    ASSERT_NE(filter, nullptr);
    // The list is optional, so its presence is checked before it is dereferenced.
    ASSERT_TRUE(filter->allowNavigations());
    EXPECT_EQ(*filter->allowNavigations(), (Lines{"file://", "mygame://"}));
    expectRows({
        {"the start page", "mygame://localhost/index.html", {}, T::Other, true, false, {}},
        {"a web page", "https://example.com/", {}, T::Other, false, false,
         {internalLine("https://example.com/")}},
    });
}

}  // namespace
}  // namespace pendra
