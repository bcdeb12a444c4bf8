#include "host/PDRWebViewUIDelegate.h"

#include <algorithm>
#include <utility>

#include "platform/Presenter.h"
#include "platform/Resources.h"

namespace pendra {

namespace {

constexpr std::size_t kOKButton = 0;

std::string caption(const std::string& key) { return platform::localizedString(key, "", ""); }

// Wraps a completion so that it runs at most once, whatever the platform does with it.
template <class... Args>
std::function<void(Args...)> once(std::function<void(Args...)> completion) {
    auto pending = std::make_shared<std::function<void(Args...)>>(std::move(completion));
    return [pending](Args... args) {
        auto run = std::exchange(*pending, nullptr);
        if (run) run(std::forward<Args>(args)...);
    };
}

}  // namespace

void PDRWebViewUIDelegate::runJavaScriptAlertPanel(platform::WebView& webView,
                                                   const std::string& message,
                                                   std::function<void()> completion) {
    (void)webView;
    platform::Alert alert{title_, message, {caption("OK")}, std::nullopt};
    platform::presenter().presentAlert(
        alert,
        [done = once(std::move(completion))](std::size_t, std::optional<std::string>) { done(); });
}

void PDRWebViewUIDelegate::runJavaScriptConfirmPanel(platform::WebView& webView,
                                                     const std::string& message,
                                                     std::function<void(bool)> completion) {
    (void)webView;
    platform::Alert alert{title_, message, {caption("OK"), caption("Cancel")}, std::nullopt};
    platform::presenter().presentAlert(
        alert, [done = once(std::move(completion))](
                   std::size_t button, std::optional<std::string>) { done(button == kOKButton); });
}

void PDRWebViewUIDelegate::runJavaScriptTextInputPanel(
    platform::WebView& webView, const std::string& prompt, const std::string& defaultText,
    std::function<void(std::optional<std::string>)> completion) {
    (void)webView;
    platform::Alert alert{title_, prompt, {caption("OK"), caption("Cancel")}, defaultText};
    platform::presenter().presentAlert(
        alert,
        [done = once(std::move(completion))](std::size_t button, std::optional<std::string> text) {
            if (button == kOKButton) {
                done(std::move(text).value_or(std::string()));
            } else {
                done(std::nullopt);
            }
        });
}

std::shared_ptr<platform::WebView> PDRWebViewUIDelegate::createWebView(
    platform::WebView& opener, const platform::WebViewConfiguration& configuration,
    const platform::NavigationAction& action) {
    if (action.hasTargetFrame && action.targetFrameIsMainFrame) return nullptr;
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
    if (it == windows_.end()) return;
    // Keep the view alive until it is dismissed: the list may hold its last reference.
    auto window = *it;
    windows_.erase(it);
    platform::presenter().dismissView(window, true);
}

}  // namespace pendra
