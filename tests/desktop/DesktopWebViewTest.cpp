// The browser's web view on a display, against pages of a local server: cookies shared with
// the main web view and kept by the website data store, the page's messages, dialogs, frames,
// new-window links, failures, redirects and history steps as the core's delegates hear them.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/WebsiteDataStore.h"
#include "tests/desktop/DisplayTest.h"

namespace pendra::desktop::test {
namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><body style="margin:0">
<a id="blank" target="_blank" href="/popup" style="display:block;height:200px">new window</a>
<iframe src="/frame"></iframe>
<script>
window.webkit.messageHandlers.pendra_iab.postMessage({d: "[1]", id: "cb7"});
alert("hello");
</script></body></html>)HTML";

// Pages of a server on the loopback interface.
class Site {
public:
    Site() {
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server_, nullptr, &Site::onRequest, nullptr, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        GSList* uris = soup_server_get_uris(server_);
        gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        base_ = text;
        g_free(text);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        if (!base_.empty() && base_.back() == '/') base_.pop_back();
    }
    ~Site() { g_object_unref(server_); }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    [[nodiscard]] std::string url(const std::string& path) const { return base_ + path; }

private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer) {
        const std::string file = path;
        std::string body = "<!doctype html><p>" + file + "</p>";
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        // "/to/PATH" answers with a redirect to PATH.
        if (file.starts_with("/to/")) {
            soup_server_message_set_redirect(message, 302, file.substr(3).c_str());
            return;
        }
        if (file == "/framed") {
            body = "<!doctype html><iframe src=\"/to/inner\"></iframe>";
        } else if (file == "/cookies") {
            soup_message_headers_append(headers, "Set-Cookie", "keep=1; Max-Age=3600; Path=/");
            soup_message_headers_append(headers, "Set-Cookie", "session=2; Path=/");
        } else if (file == "/page") {
            body = kPage;
        } else if (file == "/link") {
            body =
                "<!doctype html><body style=\"margin:0\"><a href=\"/clicked\" "
                "style=\"display:block;height:200px\">same window</a>";
        } else if (file == "/framing") {
            body = "<!doctype html><iframe src=\"/frame\"></iframe>";
        }
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                         body.size());
        soup_server_message_set_status(message, 200, nullptr);
    }

    SoupServer* server_ = nullptr;
    std::string base_;
};

struct Decision {
    std::string url;
    std::string mainDocumentURL;
    bool hasTargetFrame = true;
    platform::NavigationType navigationType = platform::NavigationType::Other;
    [[nodiscard]] bool topLevel() const { return url == mainDocumentURL; }
};

// Records what the view tells, in order; allows every navigation but new windows (as the
// browser does) and top-level ones to the URLs in refusedTopLevel.
class Recorder : public platform::NavigationDelegate,
                 public platform::UIDelegate,
                 public platform::ScriptMessageHandler {
public:
    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& a,
                                         std::function<void(bool)> decide) override {
        decisions.push_back({a.request.url, a.mainDocumentURL, a.hasTargetFrame, a.navigationType});
        const bool refused = decisions.back().topLevel() && refusedTopLevel.contains(a.request.url);
        events.push_back((decisions.back().topLevel() ? "top " : "unknown ") + a.request.url +
                         (refused ? " refused" : ""));
        decide((a.hasTargetFrame || windowRecorder) && !refused);
    }
    void didStartProvisionalNavigation(platform::WebView&, platform::NavigationId) override {
        events.push_back("start");
    }
    void didFinishNavigation(platform::WebView& view, platform::NavigationId) override {
        ++finished;
        events.push_back("finish " + view.URL());
    }
    void didFailProvisionalNavigation(platform::WebView&, platform::NavigationId,
                                      const platform::NavigationError& error) override {
        failures.push_back(error);
        events.push_back("fail");
    }
    void didFailNavigation(platform::WebView&, platform::NavigationId,
                           const platform::NavigationError& error) override {
        failures.push_back(error);
        events.push_back("fail");
    }
    void webContentProcessDidTerminate(platform::WebView&) override {}

    void runJavaScriptAlertPanel(platform::WebView&, const std::string& message,
                                 std::function<void()> completion) override {
        alerts.push_back(message);
        completion();
    }
    void runJavaScriptConfirmPanel(platform::WebView&, const std::string&,
                                   std::function<void(bool)> completion) override {
        completion(false);
    }
    void runJavaScriptTextInputPanel(
        platform::WebView&, const std::string&, const std::string&,
        std::function<void(std::optional<std::string>)> completion) override {
        completion(std::nullopt);
    }
    // A new window's view when windowRecorder is set, told to it.
    std::shared_ptr<platform::WebView> createWebView(
        platform::WebView&, const platform::WebViewConfiguration& configuration,
        const platform::NavigationAction&) override {
        if (!windowRecorder) return nullptr;
        window = platform::createWebView({0, 0, 390, 600}, configuration);
        window->setNavigationDelegate(windowRecorder);
        return window;
    }
    void webViewDidClose(platform::WebView&) override {}

    void didReceiveScriptMessage(const std::string& name, const Value& body) override {
        messages.emplace_back(name, body);
    }

    // The first decision on the URL from `from` on.
    [[nodiscard]] const Decision* decisionFor(const std::string& url, std::size_t from = 0) const {
        for (std::size_t i = from; i < decisions.size(); ++i) {
            if (decisions[i].url == url) return &decisions[i];
        }
        return nullptr;
    }

    // The events from `from` on.
    [[nodiscard]] std::vector<std::string> eventsFrom(std::size_t from) const {
        return {events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())),
                events.end()};
    }

    std::set<std::string> refusedTopLevel;
    std::shared_ptr<Recorder> windowRecorder;
    std::shared_ptr<platform::WebView> window;
    std::vector<Decision> decisions;
    std::vector<std::string> events;
    std::vector<platform::NavigationError> failures;
    std::vector<std::string> alerts;
    std::vector<std::pair<std::string, Value>> messages;
    int finished = 0;
};

class DesktopWebViewOnADisplay : public DisplayTest {
protected:
    std::shared_ptr<platform::WebView> makeView(const std::shared_ptr<platform::ProcessPool>& pool,
                                                const std::shared_ptr<Recorder>& recorder) {
        platform::WebViewConfiguration configuration;
        configuration.processPool = pool;
        auto view = platform::createWebView({0, 0, 390, 600}, configuration);
        view->setNavigationDelegate(recorder);
        view->setUIDelegate(recorder);
        return view;
    }

    // The script's value as text, or the error.
    static std::string evaluate(platform::WebView& view, const std::string& script) {
        std::optional<std::string> answer;
        view.evaluateJavaScript(script, [&](const Value& value, const std::optional<std::string>& error) {
            answer = error ? "error: " + *error : value.isString() ? value.asString() : "?";
        });
        EXPECT_TRUE(turnUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    }

    static std::vector<platform::HTTPCookie> allCookies() {
        std::optional<std::vector<platform::HTTPCookie>> cookies;
        platform::defaultWebsiteDataStore().getAllCookies(
            [&](std::vector<platform::HTTPCookie> all) { cookies = std::move(all); });
        EXPECT_TRUE(turnUntil([&] { return cookies.has_value(); }));
        return cookies.value_or(std::vector<platform::HTTPCookie>{});
    }

    static const platform::HTTPCookie* named(const std::vector<platform::HTTPCookie>& cookies,
                                            const std::string& name) {
        for (const auto& cookie : cookies) {
            if (cookie.name == name) return &cookie;
        }
        return nullptr;
    }
};

TEST_F(DesktopWebViewOnADisplay, CookiesAreSharedAndTheDataStoreListsDeletesAndClearsThem) {
    Site site;
    auto pool = platform::createProcessPool();
    auto mainRecorder = std::make_shared<Recorder>();
    auto mainView = makeView(pool, mainRecorder);
    mainView->loadRequest(platform::URLRequest{site.url("/cookies")});
    ASSERT_TRUE(turnUntil([&] { return mainRecorder->finished == 1; }));

    // The browser's view, made with the same pool, sees the main view's cookies.
    auto browserRecorder = std::make_shared<Recorder>();
    auto browserView = makeView(pool, browserRecorder);
    browserView->loadRequest(platform::URLRequest{site.url("/other")});
    ASSERT_TRUE(turnUntil([&] { return browserRecorder->finished == 1; }));
    const std::string seen = evaluate(*browserView, "document.cookie");
    EXPECT_NE(seen.find("keep=1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("session=2"), std::string::npos) << seen;

    auto cookies = allCookies();
    const auto* keep = named(cookies, "keep");
    const auto* session = named(cookies, "session");
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(keep->isSessionOnly());
    EXPECT_GT(*keep->expiresDate, double(g_get_real_time()) / G_USEC_PER_SEC);
    EXPECT_TRUE(session->isSessionOnly());
    EXPECT_EQ(keep->value, "1");
    EXPECT_EQ(keep->path, "/");

    bool deleted = false;
    platform::defaultWebsiteDataStore().deleteCookie(*keep, [&] { deleted = true; });
    ASSERT_TRUE(turnUntil([&] { return deleted; }));
    cookies = allCookies();
    EXPECT_EQ(named(cookies, "keep"), nullptr);
    EXPECT_NE(named(cookies, "session"), nullptr);

    bool removed = false;
    platform::defaultWebsiteDataStore().removeAllDataModifiedSince(0, [&] { removed = true; });
    ASSERT_TRUE(turnUntil([&] { return removed; }));
    EXPECT_TRUE(allCookies().empty());
}

TEST_F(DesktopWebViewOnADisplay, BrowserViewTellsMessagesDialogsFramesNewWindowsAndFailures) {
    Site site;
    auto window = showAppWindow();
    auto recorder = std::make_shared<Recorder>();
    auto view = makeView(platform::createProcessPool(), recorder);
    // Added after the view was made, as the browser window does.
    view->userContentController().addScriptMessageHandler(recorder, "pendra_iab");
    view->frame = window->rootView()->bounds();
    window->rootView()->addSubview(view);
    window->setNeedsDisplay();

    view->loadRequest(platform::URLRequest{site.url("/page")});
    ASSERT_TRUE(turnUntil([&] { return recorder->finished >= 1 && !recorder->messages.empty(); }));
    const Decision* page = recorder->decisionFor(site.url("/page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mainDocumentURL, page->url);
    // The iframe's load is not taken for a top-level one.
    const Decision* frame = recorder->decisionFor(site.url("/frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->mainDocumentURL, frame->url);

    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0].first, "pendra_iab");
    const Value& body = recorder->messages[0].second;
    ASSERT_TRUE(body.isDictionary());
    const Value* d = body.get("d");
    const Value* id = body.get("id");
    ASSERT_TRUE(d && d->isString() && id && id->isString());
    EXPECT_EQ(d->asString(), "[1]");
    EXPECT_EQ(id->asString(), "cb7");
    EXPECT_EQ(recorder->alerts, std::vector<std::string>{"hello"});

    // A user's click on a link that asks for a new window: told without a target frame. A
    // pointer click needs the display's input extension, driven by xdotool.
    if (std::system("command -v xdotool >/dev/null") == 0) {
        graphene_point_t in, out;
        graphene_point_init(&in, 50, 50);
        ASSERT_TRUE(gtk_widget_compute_point(window->contentWidget(),
                                             GTK_WIDGET(window->gtkWindow()), &in, &out));
        // Without a window manager the window lies at the screen's origin.
        const std::string command = "xdotool mousemove --sync " + std::to_string(int(out.x)) +
                                    " " + std::to_string(int(out.y)) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(turnUntil([&] { return recorder->decisionFor(site.url("/popup")); }));
        const Decision* popup = recorder->decisionFor(site.url("/popup"));
        EXPECT_FALSE(popup->hasTargetFrame);

        // Allowed, the window's first load is its page's, top-level, decided on once. The
        // pointer stays where it is: a move to the same place would wait for a motion forever.
        recorder->windowRecorder = std::make_shared<Recorder>();
        ASSERT_EQ(std::system("xdotool click 1"), 0);
        ASSERT_TRUE(turnUntil([&] { return recorder->windowRecorder->finished == 1; }));
        EXPECT_EQ(recorder->windowRecorder->events,
                  (std::vector<std::string>{"top " + site.url("/popup"), "start",
                                            "finish " + site.url("/popup")}));

        // A link the user clicks in the top document is decided on once, before it starts.
        view->loadRequest(platform::URLRequest{site.url("/link")});
        ASSERT_TRUE(
            turnUntil([&] { return recorder->events.back() == "finish " + site.url("/link"); }));
        const std::size_t from = recorder->events.size();
        ASSERT_EQ(std::system("xdotool click 1"), 0);
        ASSERT_TRUE(
            turnUntil([&] { return recorder->events.back() == "finish " + site.url("/clicked"); }));
        EXPECT_EQ(recorder->eventsFrom(from),
                  (std::vector<std::string>{"top " + site.url("/clicked"), "start",
                                            "finish " + site.url("/clicked")}));
    }

    // A failed load carries WebKit's code and description: nothing listens on a closed
    // server's port.
    std::string closed = std::make_unique<Site>()->url("/gone");
    view->loadRequest(platform::URLRequest{closed});
    ASSERT_TRUE(turnUntil([&] { return !recorder->failures.empty(); }));
    EXPECT_NE(recorder->failures[0].code, 0);
    EXPECT_FALSE(recorder->failures[0].localizedDescription.empty());
    view->removeFromSuperview();
    window->setNeedsDisplay();
}

TEST_F(DesktopWebViewOnADisplay, RedirectsOfTheTopDocumentAndItsHistoryStepsAreTopLevel) {
    Site site;
    auto recorder = std::make_shared<Recorder>();
    auto view = makeView(platform::createProcessPool(), recorder);
    // Nothing to go back to and nothing to reload: no later load passes for these.
    view->goBack();
    view->reload();

    // A server redirect of the view's own load: the callback a login flow waits for.
    view->loadRequest(platform::URLRequest{site.url("/to/landing")});
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 1; }));
    const Decision* landing = recorder->decisionFor(site.url("/landing"));
    ASSERT_NE(landing, nullptr);
    EXPECT_EQ(landing->mainDocumentURL, landing->url);

    // A frame's load and its redirect, once the top document has committed, stay unknown.
    view->loadRequest(platform::URLRequest{site.url("/framed")});
    ASSERT_TRUE(turnUntil([&] { return recorder->decisionFor(site.url("/inner")); }));
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 2; }));
    EXPECT_EQ(recorder->decisionFor(site.url("/framed"))->mainDocumentURL, site.url("/framed"));
    EXPECT_EQ(recorder->decisionFor(site.url("/to/inner"))->mainDocumentURL, "");
    EXPECT_EQ(recorder->decisionFor(site.url("/inner"))->mainDocumentURL, "");

    // Back, forward and reload asked of the view: each decision names the main document.
    struct Step {
        const char* name;
        void (platform::WebView::*step)();
        std::string url;
    };
    const Step steps[] = {
        {"back", &platform::WebView::goBack, site.url("/landing")},
        {"forward", &platform::WebView::goForward, site.url("/framed")},
        {"reload", &platform::WebView::reload, site.url("/framed")},
    };
    for (const auto& step : steps) {
        const std::size_t from = recorder->decisions.size();
        const int finished = recorder->finished;
        (view.get()->*step.step)();
        ASSERT_TRUE(turnUntil([&] { return recorder->finished > finished; })) << step.name;
        const Decision* decision = recorder->decisionFor(step.url, from);
        ASSERT_NE(decision, nullptr) << step.name;
        EXPECT_EQ(decision->mainDocumentURL, step.url) << step.name;
        EXPECT_EQ(view->URL(), step.url) << step.name;
    }
}

// WebKit does not say at the navigation decision that a script's navigation is the top
// document's: the view asks again, as top-level, at its response, and tells of the load only
// once that is allowed.
TEST_F(DesktopWebViewOnADisplay, ScriptNavigationsOfTheTopDocumentAreDecidedAgainAtTheirResponse) {
    Site site;
    auto recorder = std::make_shared<Recorder>();
    auto view = makeView(platform::createProcessPool(), recorder);

    // The view's own load and its redirect are decided once, before they start.
    view->loadRequest(platform::URLRequest{site.url("/to/start")});
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 1; }));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"top " + site.url("/to/start"), "start",
                                                          "top " + site.url("/start"),
                                                          "finish " + site.url("/start")}));

    const auto scriptGoesTo = [&](const std::string& path) {
        const std::size_t from = recorder->events.size();
        EXPECT_EQ(evaluate(*view, "location.href = '" + path + "'; 'asked'"), "asked");
        return from;
    };

    // Allowed, the second decision comes before the load is told, which then finishes.
    std::size_t from = scriptGoesTo("/next");
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 2; }));
    EXPECT_EQ(recorder->eventsFrom(from),
              (std::vector<std::string>{"unknown " + site.url("/next"), "top " + site.url("/next"),
                                        "start", "finish " + site.url("/next")}));
    EXPECT_EQ(recorder->decisions.back().navigationType, platform::NavigationType::Other);

    // A redirect of the script's load is decided on at the response to where it led.
    from = scriptGoesTo("/to/landing");
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 3; }));
    EXPECT_EQ(recorder->eventsFrom(from),
              (std::vector<std::string>{
                  "unknown " + site.url("/to/landing"), "unknown " + site.url("/landing"),
                  "top " + site.url("/landing"), "start", "finish " + site.url("/landing")}));

    // Refused, the page stays and nothing of the load is told: the next load's events follow.
    recorder->refusedTopLevel = {site.url("/refused")};
    from = scriptGoesTo("/refused");
    ASSERT_TRUE(turnUntil([&] { return recorder->events.size() == from + 2; }));
    EXPECT_EQ(evaluate(*view, "document.body.textContent"), "/landing");
    scriptGoesTo("/after");
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 4; }));
    EXPECT_EQ(recorder->eventsFrom(from),
              (std::vector<std::string>{
                  "unknown " + site.url("/refused"), "top " + site.url("/refused") + " refused",
                  "unknown " + site.url("/after"), "top " + site.url("/after"), "start",
                  "finish " + site.url("/after")}));
    EXPECT_TRUE(recorder->failures.empty());

    // A frame's load is asked about once, unknown, and ends in no event of the view's.
    from = recorder->events.size();
    view->loadRequest(platform::URLRequest{site.url("/framing")});
    ASSERT_TRUE(turnUntil([&] { return recorder->finished == 5; }));
    EXPECT_EQ(evaluate(*view, "frames[0].document.body.textContent"), "/frame");
    EXPECT_EQ(recorder->eventsFrom(from),
              (std::vector<std::string>{"top " + site.url("/framing"), "start",
                                        "unknown " + site.url("/frame"),
                                        "finish " + site.url("/framing")}));
}

}  // namespace
}  // namespace pendra::desktop::test
