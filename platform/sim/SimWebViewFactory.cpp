#include <algorithm>
#include <array>
#include <string_view>

#include "platform/WebView.h"
#include "platform/sim/SimWebView.h"
#include "value/Utf.h"

namespace pendra::platform {

std::shared_ptr<WebView> createWebView(const Rect& frame,
                                       const WebViewConfiguration& configuration) {
    auto view = std::make_shared<sim::SimWebView>(configuration);
    view->frame = frame;
    return view;
}

std::shared_ptr<ProcessPool> createProcessPool() { return std::make_shared<sim::SimProcessPool>(); }

bool webViewHandlesURLScheme(const std::string& scheme) {
    static constexpr std::array<std::string_view, 9> kBuiltIn = {
        "http", "https", "file", "about", "data", "blob", "ws", "wss", "javascript"};
    // Schemes are case-insensitive.
    const std::string lowered = utf::toLowerAscii(scheme);
    return std::find(kBuiltIn.begin(), kBuiltIn.end(), lowered) != kBuiltIn.end();
}

}  // namespace pendra::platform
