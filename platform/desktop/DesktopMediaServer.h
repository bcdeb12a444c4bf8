#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/WebView.h"

namespace pendra::desktop {

// An HTTP origin on 127.0.0.1 for the media of app-scheme pages: WebKitGTK's media player
// loads only http(s), file, blob and data URLs, so an <audio> or <video> of the app scheme is
// pointed here instead. Each request is answered by the web view's own scheme handler, as the
// app-scheme request it stands for, so exactly the files the app scheme serves are served, with
// byte ranges, and a mapped media file goes out in pieces without a copy.
//
// Only loopback connections reach it; every URL starts with a secret made for this run, then a
// route (one per web view and scheme), the app URL's host and its path:
//   http://127.0.0.1:<port>/<secret>/<route>/<host>/<path>
// Requests are read up to a bounded size and never with a body; only GET and HEAD are answered,
// one per connection. Main thread only.
class DesktopMediaServer {
public:
    // The process-wide server, listening from its first use.
    static DesktopMediaServer& shared();

    DesktopMediaServer(const DesktopMediaServer&) = delete;
    DesktopMediaServer& operator=(const DesktopMediaServer&) = delete;

    // The URL prefix ("http://127.0.0.1:<port>/<secret>/<route>/") under which requests are
    // answered by handler for webView as URLs of scheme; empty when the server could not listen.
    [[nodiscard]] std::string addRoute(std::weak_ptr<platform::WebView> webView,
                                       std::weak_ptr<platform::URLSchemeHandler> handler,
                                       const std::string& scheme);
    void removeRoute(const std::string& prefix);

private:
    struct Native;
    DesktopMediaServer();
    ~DesktopMediaServer();

    std::unique_ptr<Native> native_;
};

// The script, run at the start of every document, that points the media elements of pages of
// scheme at the server prefix; empty prefix gives an empty script.
[[nodiscard]] std::string mediaSourceScript(const std::string& scheme, const std::string& prefix);

}  // namespace pendra::desktop
