#pragma once

#include <cstdint>
#include <memory>

#include "platform/WebView.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _GBytes GBytes;

namespace pendra::desktop {

// One request of a custom scheme: collects the handler's response and data and answers WebKit
// with them when the handler finishes. The request's header fields (Range) reach the handler. The request is held weakly: WebKit lets go of it when
// the page no longer wants the answer, and the handler is then told to stop the task.
class DesktopSchemeTask : public platform::URLSchemeTask,
                          public std::enable_shared_from_this<DesktopSchemeTask> {
public:
    [[nodiscard]] static std::shared_ptr<DesktopSchemeTask> create(
        WebKitURISchemeRequest* request, std::weak_ptr<platform::WebView> webView,
        std::weak_ptr<platform::URLSchemeHandler> handler);
    // A task dropped unanswered fails its request, so the page does not wait forever.
    ~DesktopSchemeTask() override;

    DesktopSchemeTask(const DesktopSchemeTask&) = delete;
    DesktopSchemeTask& operator=(const DesktopSchemeTask&) = delete;

    [[nodiscard]] const platform::URLRequest& request() const override;
    void didReceiveResponse(const platform::URLResponse& response) override;
    void didReceiveData(const std::uint8_t* data, std::size_t size) override;
    // Kept, not copied: the answer reads the owner's bytes when WebKit reads it.
    void didReceiveSharedData(const std::shared_ptr<const void>& owner, const std::uint8_t* data,
                              std::size_t size) override;
    void didFinish() override;

private:
    struct Native;
    DesktopSchemeTask();
    void append(GBytes* bytes);

    std::unique_ptr<Native> native_;
};

}  // namespace pendra::desktop
