#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/PDRPlugin.h"
#include "platform/WebView.h"
#include "value/Value.h"

namespace re2 {
class RE2;
}

namespace pendra {

namespace platform {
class Window;
}

class PDRInvokedUrlCommand;
class PDRPluginRegistry;
class PDRPluginResult;
class PDRWKInAppBrowserViewController;

// Opens URLs in the main web view, in the system, or in the in-app browser shown over the app,
// and reports what happens there to the web application. Main thread only.
class PDRWKInAppBrowser : public PDRPlugin {
  public:
    explicit PDRWKInAppBrowser(const std::shared_ptr<PDRWebViewEngineProtocol>& engine = nullptr);
    ~PDRWKInAppBrowser() override;

    void pluginInitialize() override;
    void onReset() override;

    // Actions.
    void open(const PDRInvokedUrlCommand& command);
    void close(const PDRInvokedUrlCommand& command);
    void show(const PDRInvokedUrlCommand& command);
    void hide(const PDRInvokedUrlCommand& command);
    void loadAfterBeforeload(const PDRInvokedUrlCommand& command);
    void injectScriptCode(const PDRInvokedUrlCommand& command);
    void injectScriptFile(const PDRInvokedUrlCommand& command);
    void injectStyleCode(const PDRInvokedUrlCommand& command);
    void injectStyleFile(const PDRInvokedUrlCommand& command);

    void openInPendraWebView(const std::string& url, const std::string& options);
    void openInSystem(const std::string& url);
    void openInInAppBrowser(const std::string& url, const std::string& options);
    // True when the URL's host is exactly the app store's web host.
    [[nodiscard]] bool isSystemUrl(const std::string& url) const;
    // command may be null (an open that shows the browser itself).
    void show(const PDRInvokedUrlCommand* command, bool noAnimate);

    // What the browser window forwards, after updating its own controls.
    void decidePolicyForNavigationAction(platform::WebView& webView,
                                         const platform::NavigationAction& action,
                                         std::function<void(bool allow)> decisionHandler);
    void didStartProvisionalNavigation(platform::WebView& webView);
    void didFinishNavigation(platform::WebView& webView);
    void didFailNavigation(platform::WebView& webView, const platform::NavigationError& error);
    // A message the page posted under "pendra_iab".
    void didReceiveScriptMessage(const std::string& name, const Value& body);
    // Tears the browser down and sends "exit".
    void browserExit();

    // Injection into the shown page. wrapper: a format whose "%@" takes the source as a
    // script string literal; none evaluates the source itself.
    void injectDeferredObject(const std::string& source, const std::optional<std::string>& wrapper);
    void evaluateJavaScript(const std::string& script);
    [[nodiscard]] bool isValidCallbackId(const std::string& callbackId);

    // State.
    [[nodiscard]] const std::optional<std::string>& callbackId() const { return callbackId_; }
    [[nodiscard]] const std::shared_ptr<PDRWKInAppBrowserViewController>&
    inAppBrowserViewController() const {
        return inAppBrowserViewController_;
    }
    [[nodiscard]] const std::shared_ptr<platform::Window>& tmpWindow() const { return tmpWindow_; }
    [[nodiscard]] int previousStatusBarStyle() const { return previousStatusBarStyle_; }
    [[nodiscard]] const std::string& beforeload() const { return beforeload_; }
    [[nodiscard]] bool waitForBeforeload() const { return waitForBeforeload_; }

    // The instance initialised last, or none.
    [[nodiscard]] static std::shared_ptr<PDRWKInAppBrowser> getInstance();

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

  private:
    // "close" and reset.
    void closeBrowser();
    void sendEvent(Dictionary event, unsigned status, bool keepCallback);
    void sendResult(const PDRPluginResult& result, const std::optional<std::string>& callbackId);
    // The page URL of a finished or failed navigation.
    [[nodiscard]] std::string pageURL(platform::WebView& webView) const;
    // The text resolved against the main web view's page, or none when it is no URL.
    [[nodiscard]] std::optional<std::string> resolveURL(const std::string& text) const;
    void inject(const PDRInvokedUrlCommand& command, const char* wrapperWithId,
                const char* plainWrapper);

    std::optional<std::string> callbackId_;
    std::shared_ptr<PDRWKInAppBrowserViewController> inAppBrowserViewController_;
    std::shared_ptr<platform::Window> tmpWindow_;
    int previousStatusBarStyle_ = -1;
    std::string beforeload_;
    bool waitForBeforeload_ = false;
    std::unique_ptr<re2::RE2> callbackIdPattern_;
};

// Registers the class "PDRWKInAppBrowser".
void registerInappbrowserPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
