/*
 * Answers a page's alert, confirm and prompt calls by passing them, with the stored title, to the
 * host's shared dialog functions, which take over the completion. Requests for a second web view
 * get a null pointer, and a page's request to close is ignored.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ViewController.h"
#include "platform/WebView.h"

namespace pendra {

// The in-app browser web view's script dialogs as native alerts titled with the app's display
// name. Each page completion runs exactly once.
class PDRWKInAppBrowserUIDelegate : public platform::UIDelegate {
public:
    explicit PDRWKInAppBrowserUIDelegate(std::string title) : title_(std::move(title)) {}

    // A reference to the stored title, so a later setTitle changes what the caller sees through
    // it.
    [[nodiscard]] const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The browser window presenting the dialogs (held weakly).
    void setViewController(std::weak_ptr<platform::ViewController> controller) {
        // The window owns this delegate through a shared pointer, so a strong pointer back would
        // keep both alive for good.
        viewController_ = std::move(controller);
    }
    [[nodiscard]] std::shared_ptr<platform::ViewController> getViewController() const {
        // Null once the window is gone, or before setViewController has been called.
        return viewController_.lock();
    }

    void runJavaScriptAlertPanel(platform::WebView& webView, const std::string& message,
                                 std::function<void()> completion) override;
    void runJavaScriptConfirmPanel(platform::WebView& webView, const std::string& message,
                                   std::function<void(bool)> completion) override;
    void runJavaScriptTextInputPanel(
        platform::WebView& webView, const std::string& prompt, const std::string& defaultText,
        std::function<void(std::optional<std::string>)> completion) override;
    std::shared_ptr<platform::WebView> createWebView(
        platform::WebView& opener, const platform::WebViewConfiguration& configuration,
        const platform::NavigationAction& action) override;
    void webViewDidClose(platform::WebView& webView) override;

private:
    std::string title_;
    std::weak_ptr<platform::ViewController> viewController_;
};

}  // namespace pendra
