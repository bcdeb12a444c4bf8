#include "plugins/inappbrowser/PDRWKInAppBrowserUIDelegate.h"

#include <utility>

#include "host/PDRScriptDialogs.h"

namespace pendra {

// The dialogs go over the key window: the browser's own while it is shown, the app's while it
// is hidden, so a page that asks while hidden still gets its answer.

void PDRWKInAppBrowserUIDelegate::runJavaScriptAlertPanel(platform::WebView& webView,
                                                          const std::string& message,
                                                          std::function<void()> completion) {
    (void)webView;
    runScriptAlertPanel(title_, message, std::move(completion));
}

void PDRWKInAppBrowserUIDelegate::runJavaScriptConfirmPanel(platform::WebView& webView,
                                                            const std::string& message,
                                                            std::function<void(bool)> completion) {
    (void)webView;
    runScriptConfirmPanel(title_, message, std::move(completion));
}

void PDRWKInAppBrowserUIDelegate::runJavaScriptTextInputPanel(
    platform::WebView& webView, const std::string& prompt, const std::string& defaultText,
    std::function<void(std::optional<std::string>)> completion) {
    (void)webView;
    runScriptTextInputPanel(title_, prompt, defaultText, std::move(completion));
}

// Links that ask for a new window load in the browser itself (the plug-in's navigation
// decision does that), so no second web view is made.
std::shared_ptr<platform::WebView> PDRWKInAppBrowserUIDelegate::createWebView(
    platform::WebView& opener, const platform::WebViewConfiguration& configuration,
    const platform::NavigationAction& action) {
    (void)opener;
    (void)configuration;
    (void)action;
    return nullptr;
}

// The browser has one window, which only the plug-in or the user closes.
void PDRWKInAppBrowserUIDelegate::webViewDidClose(platform::WebView& webView) { (void)webView; }

}  // namespace pendra
