/*
 * Fulfils the platform's factory functions with the simulated classes, so code asking for a web
 * view or process pool gets objects that run no real page.
 */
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


}  // namespace pendra::platform
