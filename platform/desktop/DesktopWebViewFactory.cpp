/*
 * Builds the desktop classes behind the platform's web view and process pool factories; callers
 * share ownership through the platform interfaces, and a web view's frame is set before it is
 * handed out.
 */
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


}  // namespace pendra::platform
