/*
 * Passes a page's alert, confirm and prompt calls, under the current title, to the native dialog
 * functions, and tracks the views opened for new-window requests. createWebView puts a child in
 * windows_ and presents it; webViewDidClose finds that child by address, drops it from the list
 * and dismisses it. A child gets its opener's delegates, so its own requests are answered in the
 * same way.
 */
#include "host/PDRWebViewUIDelegate.h"

#include <algorithm>
#include <utility>

#include "host/PDRScriptDialogs.h"
#include "platform/Presenter.h"

namespace pendra {

void PDRWebViewUIDelegate::runJavaScriptAlertPanel(platform::WebView& webView,
                                                   const std::string& message,
                                                   std::function<void()> completion) {
    (void)webView;
    runScriptAlertPanel(title_, message, std::move(completion));
}

void PDRWebViewUIDelegate::runJavaScriptConfirmPanel(platform::WebView& webView,
                                                     const std::string& message,
                                                     std::function<void(bool)> completion) {
    (void)webView;
    runScriptConfirmPanel(title_, message, std::move(completion));
}

void PDRWebViewUIDelegate::runJavaScriptTextInputPanel(
    platform::WebView& webView, const std::string& prompt, const std::string& defaultText,
    std::function<void(std::optional<std::string>)> completion) {
    (void)webView;
    runScriptTextInputPanel(title_, prompt, defaultText, std::move(completion));
}

std::shared_ptr<platform::WebView> PDRWebViewUIDelegate::createWebView(
    platform::WebView& opener, const platform::WebViewConfiguration& configuration,
    const platform::NavigationAction& action) {
    if (action.hasTargetFrame && action.targetFrameIsMainFrame) return nullptr;
    // While new windows are off, which is the default, the opener loads the request itself, so the
    // target replaces the current page instead of being dropped.
    if (!allowNewWindows_) {
        opener.loadRequest(action.request);
        return nullptr;
    }
    auto child = platform::createWebView(opener.frame, configuration);
    if (!child) return nullptr;
    child->setUIDelegate(opener.uiDelegate());
    child->setNavigationDelegate(opener.navigationDelegate());
    windows_.push_back(child);
    platform::presenter().presentView(child, true);
    return child;
}

void PDRWebViewUIDelegate::webViewDidClose(platform::WebView& webView) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& window) { return window.get() == &webView; });
    // A view that is not in the list is left alone, so a second close of the same child does
    // nothing.
    if (it == windows_.end()) return;
    // Keep the view alive until it is dismissed: the list may hold its last reference.
    auto window = *it;
    windows_.erase(it);
    platform::presenter().dismissView(window, true);
}

}  // namespace pendra
