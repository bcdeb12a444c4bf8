#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace pendra {

// Answers the script dialogs of the main web view with native alerts and, when allowed, opens
// new-window requests as child web views over the app. Main thread only.
class PDRWebViewUIDelegate : public platform::UIDelegate {
public:
    explicit PDRWebViewUIDelegate(std::string title) : title_(std::move(title)) {}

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

    [[nodiscard]] const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    [[nodiscard]] bool allowNewWindows() const { return allowNewWindows_; }
    void setAllowNewWindows(bool allow) { allowNewWindows_ = allow; }

    // The child windows shown now, in opening order.
    [[nodiscard]] const std::vector<std::shared_ptr<platform::View>>& windows() const {
        return windows_;
    }

private:
    std::string title_;
    bool allowNewWindows_ = false;
    std::vector<std::shared_ptr<platform::View>> windows_;
};

}  // namespace pendra
