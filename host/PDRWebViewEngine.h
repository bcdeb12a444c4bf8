#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "platform/WebView.h"

namespace pendra {

class PDRPluginRegistry;
class PDRURLSchemeHandler;
class PDRWebViewUIDelegate;

// Keys of updateWithInfo; each key's string is its own name.
inline constexpr const char* kPDRWebViewEngineScriptMessageHandlers =
    "kPDRWebViewEngineScriptMessageHandlers";
inline constexpr const char* kPDRWebViewEngineWebViewPreferences =
    "kPDRWebViewEngineWebViewPreferences";
inline constexpr const char* kPDRWebViewEngineWKNavigationDelegate =
    "kPDRWebViewEngineWKNavigationDelegate";
inline constexpr const char* kPDRWebViewEngineWKUIDelegate = "kPDRWebViewEngineWKUIDelegate";

// Owns the main web view: builds its configuration from the preferences, serves the web
// application from file URLs or through the app scheme, hands bridge messages to the command
// queue, offers navigations to the plug-ins and reports page loads and failures.
class PDRWebViewEngine : public PDRPlugin,
                         public PDRWebViewEngineProtocol,
                         public platform::ScriptMessageHandler,
                         public platform::NavigationDelegate {
public:
    // What a new configuration carries as the application name for the user agent.
    static constexpr const char* kDefaultApplicationNameForUserAgent = "Mobile/15E148";
    static constexpr const char* kScriptMessageHandlerName = "pendra";

    // What a plug-in can install through updateWithInfo. Objects cannot travel in a Dictionary,
    // so they come in this record; the Dictionary form carries the preferences only.
    struct UpdateInfo {
        std::map<std::string, std::shared_ptr<platform::ScriptMessageHandler>>
            scriptMessageHandlers;
        // Held weakly by the web view, as the platform does: the caller keeps it alive.
        std::shared_ptr<platform::NavigationDelegate> navigationDelegate;
        std::shared_ptr<platform::UIDelegate> uiDelegate;
        std::optional<Dictionary> webViewPreferences;
    };

    // A new engine with a placeholder web view of that frame, or none when the platform cannot
    // make a web view.
    [[nodiscard]] static std::shared_ptr<PDRWebViewEngine> create(const platform::Rect& frame);

    PDRWebViewEngine() : PDRPlugin(PlainInit{}) {}

    // Plug-in.
    void pluginInitialize() override;
    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
    // Action: the first argument, when a number, says whether back/forward swipes navigate.
    void allowsBackForwardNavigationGestures(const PDRInvokedUrlCommand& command);

    // Engine protocol.
    NavigationId loadRequest(const platform::URLRequest& request) override;
    NavigationId loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;
    [[nodiscard]] std::string URL() const override;
    bool canLoadRequest(const platform::URLRequest& request) override;
    void initWithFrame(const platform::Rect& frame) override;
    void updateWithInfo(const Dictionary& info) override;
    void updateWithInfo(const UpdateInfo& info);
    [[nodiscard]] std::shared_ptr<platform::View> engineWebView() const override {
        return engineWebView_;
    }
    // The engine's own web view, typed.
    [[nodiscard]] const std::shared_ptr<platform::WebView>& webView() const {
        return engineWebView_;
    }

    [[nodiscard]] platform::WebViewConfiguration createConfigurationFromSettings(
        const Dictionary& settings) const;
    void updateSettings(const Dictionary& settings);

    // Bridge messages.
    void didReceiveScriptMessage(const std::string& name, const Value& body) override;

    // Navigation delegate.
    void decidePolicyForNavigationAction(platform::WebView& webView,
                                         const platform::NavigationAction& action,
                                         std::function<void(bool allow)> decisionHandler) override;
    void didStartProvisionalNavigation(platform::WebView& webView,
                                       platform::NavigationId navigation) override;
    void didFinishNavigation(platform::WebView& webView,
                             platform::NavigationId navigation) override;
    void didFailProvisionalNavigation(platform::WebView& webView, platform::NavigationId navigation,
                                      const platform::NavigationError& error) override;
    void didFailNavigation(platform::WebView& webView, platform::NavigationId navigation,
                           const platform::NavigationError& error) override;
    void webContentProcessDidTerminate(platform::WebView& webView) override;

    // True for file URLs and for about:blank and about:srcdoc, which load nothing from outside.
    [[nodiscard]] static bool defaultResourcePolicyForURL(const std::string& url);

    // Reload on return to the foreground.
    void onAppWillEnterForeground();
    [[nodiscard]] bool shouldReloadWebView() const;
    [[nodiscard]] static bool shouldReloadWebView(const std::string& url,
                                                  const std::optional<std::string>& title);

    [[nodiscard]] const std::shared_ptr<PDRWebViewUIDelegate>& uiDelegate() const {
        return uiDelegate_;
    }
    [[nodiscard]] const std::shared_ptr<PDRURLSchemeHandler>& schemeHandler() const {
        return schemeHandler_;
    }
    // "scheme://host" in custom-scheme mode; none in file mode.
    [[nodiscard]] const std::optional<std::string>& PDR_ASSETS_URL() const {
        return PDR_ASSETS_URL_;
    }
    [[nodiscard]] bool pdrIsFileScheme() const { return pdrIsFileScheme_; }

private:
    // The app URL a file URL maps to in custom-scheme mode.
    [[nodiscard]] std::string appURLForFileURL(const std::string& fileURL) const;

    std::shared_ptr<platform::WebView> engineWebView_;
    std::shared_ptr<PDRWebViewUIDelegate> uiDelegate_;
    std::shared_ptr<PDRURLSchemeHandler> schemeHandler_;
    std::optional<std::string> PDR_ASSETS_URL_;
    bool pdrIsFileScheme_ = true;
    // The load of the error page, so that its own failure does not redirect again.
    NavigationId errorPageNavigation_ = 0;
    NotificationCenter::Token foregroundObservation_;
};

// Registers the host's web view engine classes ("PDRWebViewEngine").
void registerHostEngineClasses(PDRPluginRegistry& registry);

}  // namespace pendra
