#include <algorithm>
#include <array>
#include <string_view>

#include "platform/WebView.h"
#include "platform/desktop/DesktopProcessPool.h"
#include "platform/desktop/DesktopWebView.h"
#include "value/Utf.h"

namespace pendra::platform {

std::shared_ptr<WebView> createWebView(const Rect& frame,
                                       const WebViewConfiguration& configuration) {
    auto view = desktop::DesktopWebView::create(configuration);
    view->frame = frame;
    return view;
}

std::shared_ptr<ProcessPool> createProcessPool() {
    return std::make_shared<desktop::DesktopProcessPool>();
}

bool webViewHandlesURLScheme(const std::string& scheme) {
    // The schemes WebKitGTK loads itself; a handler cannot be registered for them.
    static constexpr std::array<std::string_view, 9> kBuiltIn = {
        "http", "https", "file", "about", "data", "blob", "ws", "wss", "javascript"};
    const std::string lowered = utf::toLowerAscii(scheme);
    return std::find(kBuiltIn.begin(), kBuiltIn.end(), lowered) != kBuiltIn.end();
}

}  // namespace pendra::platform
