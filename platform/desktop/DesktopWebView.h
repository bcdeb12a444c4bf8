#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/WebView.h"
#include "platform/desktop/DesktopNativeView.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace pendra::desktop {

// The platform web view on WebKitGTK. The window places nativeWidget() at the view's frame.
class DesktopWebView : public platform::WebView, public DesktopNativeView {
public:
    // A web view of the configuration's process pool, or of the ephemeral pool when it names
    // no desktop pool. While a page's request for a new window is being answered, a view made
    // with the opener's pool is related to the opener, as WebKit requires of the view it gets.
    [[nodiscard]] static std::shared_ptr<DesktopWebView> create(
        const platform::WebViewConfiguration& configuration);
    ~DesktopWebView() override;

    DesktopWebView(const DesktopWebView&) = delete;
    DesktopWebView& operator=(const DesktopWebView&) = delete;

    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;

    // Time-outs and methods other than GET have no WebKitGTK counterpart.
    platform::NavigationId loadRequest(const platform::URLRequest& request) override;
    // WebKitGTK confines no file load to a folder: the read access URL is not used.
    platform::NavigationId loadFileURL(const std::string& fileURL,
                                       const std::string& readAccessURL) override;
    platform::NavigationId loadHTMLString(const std::string& html,
                                          const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    void goBack() override;
    void goForward() override;
    [[nodiscard]] std::string URL() const override;
    // None before anything is shown and after the web content process ended.
    [[nodiscard]] std::optional<std::string> title() const override;
    [[nodiscard]] bool canGoBack() const override;
    [[nodiscard]] bool canGoForward() const override;

    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardNavigationGestures(bool allow) override;
    void setMinimumFontSize(double size) override;

    [[nodiscard]] GtkWidget* nativeWidget() override;

    // The view that owns a WebKit web view, or none.
    [[nodiscard]] static DesktopWebView* fromWebKitView(WebKitWebView* view);
    // Hands a request of a registered scheme to this view's handler for that scheme.
    void startURLSchemeRequest(WebKitURISchemeRequest* request);

protected:
    // Smoothly, as the phone scrolls to the top on a status bar tap.
    void scrollPageToTop() override;

private:
    struct Native;
    explicit DesktopWebView(const platform::WebViewConfiguration& configuration);

    std::shared_ptr<Native> native_;
};

}  // namespace pendra::desktop
