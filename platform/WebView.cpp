#include "platform/WebView.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "value/Utf.h"

namespace pendra::platform {

WebView::~WebView() { scrollView_->owner_ = nullptr; }

bool webViewHandlesURLScheme(const std::string& scheme) {
    // The schemes web views load themselves, on every platform; no handler can take them over.
    static constexpr std::array<std::string_view, 9> kBuiltIn = {
        "http", "https", "file", "about", "data", "blob", "ws", "wss", "javascript"};
    const std::string lowered = utf::toLowerAscii(scheme);
    return std::find(kBuiltIn.begin(), kBuiltIn.end(), lowered) != kBuiltIn.end();
}

}  // namespace pendra::platform
