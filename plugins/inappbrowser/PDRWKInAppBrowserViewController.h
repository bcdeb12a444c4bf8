#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/PDRViewController.h"
#include "platform/Presenter.h"
#include "platform/View.h"
#include "platform/ViewController.h"
#include "platform/WebView.h"
#include "plugins/inappbrowser/PDRInAppBrowserOptions.h"
#include "value/Value.h"

namespace pendra {

class PDRWKInAppBrowser;
class PDRWKInAppBrowserUIDelegate;

// The in-app browser's screen: a web view with its own configuration, a toolbar with a close
// button and back and forward buttons, a one-line address label and an activity spinner, laid
// out by hand with fixed frames. Built once from the options of the first open and the app's
// settings; forwards every navigation and page message of its web view to the plug-in (its
// navigation delegate) after updating its own controls. Main thread only.
//
// Create with create(): the web view holds this controller weakly as its delegate.
class PDRWKInAppBrowserViewController : public platform::ViewController,
                                        public platform::NavigationDelegate,
                                        public platform::ScriptMessageHandler,
                                        public platform::PresentationControllerDelegate,
                                        public PDRScreenOrientationDelegate {
  public:
    static constexpr double kToolbarHeight = 44;
    static constexpr double kLocationBarHeight = 21;
    static constexpr double kFooterHeight = kToolbarHeight + kLocationBarHeight;
    static constexpr double kNavigationButtonSpacing = 20;
    static constexpr double kSpinnerSize = 20;
    static constexpr double kLocationBarInset = 5;
    static constexpr const char* kMessageHandlerName = "pendra_iab";

    // initWithBrowserOptions:andSettings: — stores both, makes the UI delegate with the app's
    // display name and builds the views.
    [[nodiscard]] static std::shared_ptr<PDRWKInAppBrowserViewController> create(
        const PDRInAppBrowserOptions& browserOptions, const Dictionary& settings);

    PDRWKInAppBrowserViewController(const PDRInAppBrowserOptions& browserOptions,
                                    const Dictionary& settings);
    ~PDRWKInAppBrowserViewController() override;

    void createViews();
    // The settings value under the name in lower case, or none.
    [[nodiscard]] const Value* settingForKey(const std::string& name) const;
    void setWebViewFrame(const platform::Rect& frame);
    // Replaces the toolbar item at index with a new close button.
    void setCloseButtonTitle(const std::optional<std::string>& title,
                             const std::optional<std::string>& colorString, int index);
    void showLocationBar(bool show);
    void showToolBar(bool show, const std::optional<std::string>& toolbarPosition);
    void navigateTo(const std::string& url);
    void goBack();
    void goForward();
    void close();
    void rePositionViews();
    [[nodiscard]] double getStatusBarOffset() const;
    [[nodiscard]] static platform::Color colorFromHexString(const std::string& text);

    // Platform overrides.
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillTransitionToSize(const platform::Size& size) override;
    void presentationControllerWillDismiss(platform::ViewController& presented) override;
    [[nodiscard]] int preferredStatusBarStyle() const override;
    [[nodiscard]] bool prefersStatusBarHidden() const override { return false; }
    // Asked of the orientation delegate when there is one; else autorotation, portrait only.
    [[nodiscard]] bool shouldAutorotate() const override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;
    [[nodiscard]] bool supportsOrientation(int orientation) const override;

    // The web view's navigation delegate and the "pendra_iab" handler.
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
    void didReceiveScriptMessage(const std::string& name, const Value& body) override;

    // Properties.
    [[nodiscard]] const PDRInAppBrowserOptions& browserOptions() const { return browserOptions_; }
    [[nodiscard]] const Dictionary& settings() const { return settings_; }
    [[nodiscard]] const std::optional<std::string>& currentURL() const { return currentURL_; }
    [[nodiscard]] const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    void setWebView(std::shared_ptr<platform::WebView> webView) { webView_ = std::move(webView); }
    // The configuration the web view was made with (kept separately: clearing it does not
    // touch the web view's own copy).
    [[nodiscard]] const std::shared_ptr<platform::WebViewConfiguration>& configuration() const {
        return configuration_;
    }
    void setConfiguration(std::shared_ptr<platform::WebViewConfiguration> configuration) {
        configuration_ = std::move(configuration);
    }
    [[nodiscard]] const std::shared_ptr<platform::BarButtonItem>& closeButton() const {
        return closeButton_;
    }
    [[nodiscard]] const std::shared_ptr<platform::BarButtonItem>& backButton() const {
        return backButton_;
    }
    [[nodiscard]] const std::shared_ptr<platform::BarButtonItem>& forwardButton() const {
        return forwardButton_;
    }
    [[nodiscard]] const std::shared_ptr<platform::Label>& addressLabel() const {
        return addressLabel_;
    }
    [[nodiscard]] const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const {
        return spinner_;
    }
    [[nodiscard]] const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    [[nodiscard]] const std::shared_ptr<PDRWKInAppBrowserUIDelegate>& webViewUIDelegate() const {
        return webViewUIDelegate_;
    }
    // Not owned.
    void setNavigationDelegate(std::weak_ptr<PDRWKInAppBrowser> delegate) {
        navigationDelegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<PDRWKInAppBrowser> navigationDelegate() const {
        return navigationDelegate_.lock();
    }
    void setOrientationDelegate(std::weak_ptr<PDRScreenOrientationDelegate> delegate) {
        orientationDelegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<PDRScreenOrientationDelegate> orientationDelegate() const {
        return orientationDelegate_.lock();
    }

    // Shared by every browser window of the process.
    [[nodiscard]] static bool exitPending();
    static void setExitPending(bool pending);
    [[nodiscard]] static double lastStatusBarOffset();
    static void setLastStatusBarOffset(double offset);

  private:
    // The window's part of a failed navigation, provisional (callback names which) or not.
    void failNavigation(platform::WebView& webView, const char* callback,
                        const platform::NavigationError& error);

    PDRInAppBrowserOptions browserOptions_;
    Dictionary settings_;
    std::optional<std::string> currentURL_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::WebViewConfiguration> configuration_;
    std::shared_ptr<platform::BarButtonItem> closeButton_;
    std::shared_ptr<platform::BarButtonItem> backButton_;
    std::shared_ptr<platform::BarButtonItem> forwardButton_;
    std::shared_ptr<platform::Label> addressLabel_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<PDRWKInAppBrowserUIDelegate> webViewUIDelegate_;
    std::weak_ptr<PDRWKInAppBrowser> navigationDelegate_;
    std::weak_ptr<PDRScreenOrientationDelegate> orientationDelegate_;
};

}  // namespace pendra
