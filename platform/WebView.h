#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/URLRequest.h"
#include "platform/View.h"
#include "value/Value.h"

namespace pendra::platform {

class WebView;

using NavigationId = std::uint64_t;

// The web view's own navigation type values.
enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

struct NavigationAction {
    URLRequest request;
    // The URL of the top-level document the request belongs to.
    std::string mainDocumentURL;
    NavigationType navigationType = NavigationType::Other;
    // False when the request targets a new window (no target frame).
    bool hasTargetFrame = true;
    bool targetFrameIsMainFrame = true;
};

struct NavigationError {
    int code = 0;
    std::string localizedDescription;
};

// One request of a custom scheme: one response, then data (in one or more pieces), then finish.
struct URLResponse {
    std::string url;
    std::string mimeType;
    // Plain (non-HTTP) responses state their length; HTTP ones carry a status and headers.
    bool isHTTP = true;
    int statusCode = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::int64_t expectedContentLength = -1;
};

class URLSchemeTask {
public:
    virtual ~URLSchemeTask() = default;
    [[nodiscard]] virtual const URLRequest& request() const = 0;
    virtual void didReceiveResponse(const URLResponse& response) = 0;
    // The bytes must stay valid only for the call.
    virtual void didReceiveData(const std::uint8_t* data, std::size_t size) = 0;
    // Bytes that stay valid as long as owner lives (a mapped file, say): a platform that can
    // pass them on without a copy keeps owner instead of copying.
    virtual void didReceiveSharedData(const std::shared_ptr<const void>& owner,
                                      const std::uint8_t* data, std::size_t size) {
        (void)owner;
        didReceiveData(data, size);
    }
    virtual void didFinish() = 0;
};

class URLSchemeHandler {
public:
    virtual ~URLSchemeHandler() = default;
    virtual void startURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
    virtual void stopURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) = 0;
    // True when the answers isolate their pages from other origins: the platform then gives
    // those pages what only such pages get (shared memory for threads).
    [[nodiscard]] virtual bool isolatesCrossOrigin() const { return false; }
};

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    // Main thread; body converted to lists, dictionaries, strings, numbers and null.
    virtual void didReceiveScriptMessage(const std::string& name, const Value& body) = 0;
};

struct UserScript {
    std::string source;
    bool injectAtDocumentStart = true;
    bool forMainFrameOnly = true;
};

// Handlers are kept strongly, as the platform's content controller does.
class UserContentController {
public:
    // A platform web view that mirrors the controller into a native one of its own is told of
    // every change, so handlers and scripts added after the view was made work too.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void userContentControllerDidChange(UserContentController& controller) = 0;
    };

    void addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler,
                                 const std::string& name) {
        handlers_[name] = handler;
        notifyObservers();
    }
    void removeScriptMessageHandler(const std::string& name) {
        handlers_.erase(name);
        notifyObservers();
    }
    void addUserScript(UserScript script) {
        scripts_.push_back(std::move(script));
        notifyObservers();
    }
    // Held weakly.
    void addObserver(const std::weak_ptr<Observer>& observer) { observers_.push_back(observer); }

    [[nodiscard]] const std::map<std::string, std::shared_ptr<ScriptMessageHandler>>& handlers()
        const {
        return handlers_;
    }
    [[nodiscard]] const std::vector<UserScript>& userScripts() const { return scripts_; }

private:
    void notifyObservers() {
        std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
        // An observer may add observers while it is told.
        const auto observers = observers_;
        for (const auto& weak : observers) {
            if (auto observer = weak.lock()) observer->userContentControllerDidChange(*this);
        }
    }

    std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
    std::vector<UserScript> scripts_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

// One pool of web content processes; web views made with the same pool share it.
class ProcessPool {
public:
    virtual ~ProcessPool() = default;
};

enum class MediaTypes { None, Audio, Video, All };
enum class ContentMode { Recommended, Mobile, Desktop };

struct WebViewConfiguration {
    bool allowsInlineMediaPlayback = false;
    MediaTypes mediaTypesRequiringUserActionForPlayback = MediaTypes::All;
    bool suppressesIncrementalRendering = false;
    bool allowsAirPlayForMediaPlayback = true;
    std::string applicationNameForUserAgent = "Mobile/15E148";
    ContentMode preferredContentMode = ContentMode::Recommended;
    std::shared_ptr<UserContentController> userContentController =
        std::make_shared<UserContentController>();
    std::shared_ptr<ProcessPool> processPool;
    std::map<std::string, std::shared_ptr<URLSchemeHandler>> urlSchemeHandlers;
    // The page may zoom past the scale limits its viewport sets.
    bool ignoresViewportScaleLimits = false;
    // The single switch of systems before 10.0 (later ones read the media types above).
    bool mediaPlaybackRequiresUserAction = true;

    void setURLSchemeHandler(const std::shared_ptr<URLSchemeHandler>& handler,
                             const std::string& scheme) {
        urlSchemeHandlers[scheme] = handler;
    }
};

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // decisionHandler must be called exactly once, with true to allow.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 std::function<void(bool allow)> decisionHandler) = 0;
    virtual void didStartProvisionalNavigation(WebView& webView, NavigationId navigation) = 0;
    virtual void didFinishNavigation(WebView& webView, NavigationId navigation) = 0;
    virtual void didFailProvisionalNavigation(WebView& webView, NavigationId navigation,
                                              const NavigationError& error) = 0;
    virtual void didFailNavigation(WebView& webView, NavigationId navigation,
                                   const NavigationError& error) = 0;
    virtual void webContentProcessDidTerminate(WebView& webView) = 0;
};

class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // Each completion is called exactly once.
    virtual void runJavaScriptAlertPanel(WebView& webView, const std::string& message,
                                         std::function<void()> completion) = 0;
    virtual void runJavaScriptConfirmPanel(WebView& webView, const std::string& message,
                                           std::function<void(bool)> completion) = 0;
    virtual void runJavaScriptTextInputPanel(
        WebView& webView, const std::string& prompt, const std::string& defaultText,
        std::function<void(std::optional<std::string>)> completion) = 0;
    // A new web view for a request that targets a new window, or none.
    virtual std::shared_ptr<WebView> createWebView(WebView& opener,
                                                   const WebViewConfiguration& configuration,
                                                   const NavigationAction& action) = 0;
    virtual void webViewDidClose(WebView& webView) = 0;
};

// The platform web view as the core drives it. Main thread only.
class WebView : public View {
public:
    // result is the script's completion value converted to a Value (null when it has none);
    // error is set when evaluation failed.
    using EvaluationCompletion =
        std::function<void(const Value& result, const std::optional<std::string>& error)>;

    // The completion runs once, on the main thread, on a later turn.
    virtual void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) = 0;

    // Loads start asynchronously; progress comes back through the navigation delegate.
    virtual NavigationId loadRequest(const URLRequest& request) = 0;
    virtual NavigationId loadFileURL(const std::string& fileURL,
                                     const std::string& readAccessURL) = 0;
    virtual NavigationId loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    [[nodiscard]] virtual std::string URL() const = 0;
    [[nodiscard]] virtual std::optional<std::string> title() const = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    [[nodiscard]] virtual bool canGoForward() const = 0;

    // Delegates are held weakly, as the platform does.
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
        navigationDelegate_ = std::move(delegate);
    }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<NavigationDelegate> navigationDelegate() const {
        return navigationDelegate_.lock();
    }
    [[nodiscard]] std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }

    [[nodiscard]] const WebViewConfiguration& configuration() const { return configuration_; }
    [[nodiscard]] UserContentController& userContentController() const {
        return *configuration_.userContentController;
    }

    // Settings applied after creation; platforms read them when they change.
    virtual void setCustomUserAgent(const std::optional<std::string>& userAgent) {
        customUserAgent_ = userAgent;
    }
    [[nodiscard]] const std::optional<std::string>& customUserAgent() const {
        return customUserAgent_;
    }
    virtual void setAllowsBackForwardNavigationGestures(bool allow) { backForwardGestures_ = allow; }
    [[nodiscard]] bool allowsBackForwardNavigationGestures() const { return backForwardGestures_; }
    virtual void setAllowsLinkPreview(bool allow) { linkPreview_ = allow; }
    [[nodiscard]] bool allowsLinkPreview() const { return linkPreview_; }
    virtual void setMinimumFontSize(double size) { minimumFontSize_ = size; }
    [[nodiscard]] double minimumFontSize() const { return minimumFontSize_; }

    // The scroll view is the web view's first subview; its first subview holds the content.
    ScrollView* scrollView() override { return scrollView_.get(); }

    ~WebView() override;

protected:
    // The scroll view was asked to show the page's top; a platform whose page scrolls itself
    // scrolls it there.
    virtual void scrollPageToTop() {}

    explicit WebView(WebViewConfiguration configuration)
        : configuration_(std::move(configuration)) {
        if (!configuration_.userContentController) {
            configuration_.userContentController = std::make_shared<UserContentController>();
        }
        scrollView_->addSubview(std::make_shared<View>());
        addSubview(scrollView_);
    }

private:
    WebViewConfiguration configuration_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::optional<std::string> customUserAgent_;
    bool backForwardGestures_ = false;
    bool linkPreview_ = true;
    double minimumFontSize_ = 0;
    // Passes scrolling to the top on to the page while the web view lives.
    class PageScrollView final : public ScrollView {
    public:
        explicit PageScrollView(WebView* owner) : owner_(owner) {}
        void scrollToTop() override {
            ScrollView::scrollToTop();
            if (owner_) owner_->scrollPageToTop();
        }
        WebView* owner_;
    };
    std::shared_ptr<PageScrollView> scrollView_ = std::make_shared<PageScrollView>(this);
};

// Chosen at link time.
std::shared_ptr<WebView> createWebView(const Rect& frame, const WebViewConfiguration& configuration);
std::shared_ptr<ProcessPool> createProcessPool();
// True for schemes the web view serves itself (http, https, file, ...), which cannot be taken
// over by a scheme handler. The same on every platform (any case).
bool webViewHandlesURLScheme(const std::string& scheme);

}  // namespace pendra::platform
