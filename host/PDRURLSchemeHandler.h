#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WebView.h"

namespace pendra {

class PDRPlugin;
class PDRViewControllerProtocol;

// Answers the main web view's requests for the app scheme with the app's files: those of the
// www folder of the main bundle, or an absolute path behind the "/_app_file_" path prefix.
// Plug-ins get the first chance to answer each request. A request for a byte range is answered
// with that range (206), or 416 when the file has none of it. The preference
// CrossOriginIsolation adds the headers that isolate the page from other origins to every
// answer. Main thread only.
class PDRURLSchemeHandler : public platform::URLSchemeHandler {
public:
    // The host is held weakly: it owns the engine, which owns this handler.
    explicit PDRURLSchemeHandler(const std::shared_ptr<PDRViewControllerProtocol>& viewController);

    void startURLSchemeTask(platform::WebView& webView,
                            const std::shared_ptr<platform::URLSchemeTask>& task) override;
    void stopURLSchemeTask(platform::WebView& webView,
                           const std::shared_ptr<platform::URLSchemeTask>& task) override;
    // The preference CrossOriginIsolation.
    [[nodiscard]] bool isolatesCrossOrigin() const override;

    // "text/html" for an empty extension, the registry's type otherwise, and
    // "application/octet-stream" when the registry knows none.
    [[nodiscard]] static std::string getMimeType(std::string_view extension);
    // Audio and video extensions (any case), whose files are mapped rather than read.
    [[nodiscard]] static bool isMediaExtension(std::string_view extension);

    // One byte range of a file, both ends included.
    struct ByteRange {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        [[nodiscard]] std::uint64_t length() const { return last - first + 1; }

        // The range a "Range" header asks of a file of that size. None for a header to
        // ignore (another unit, bad syntax, several ranges: the whole file is answered) and
        // for one no byte of the file satisfies, which sets unsatisfiable.
        [[nodiscard]] static std::optional<ByteRange> parse(std::string_view header,
                                                            std::uint64_t size,
                                                            bool& unsatisfiable);
    };

    [[nodiscard]] std::shared_ptr<PDRViewControllerProtocol> viewController() const {
        return viewController_.lock();
    }
    // The plug-in last offered a request; stops go to it.
    [[nodiscard]] std::shared_ptr<PDRPlugin> schemePlugin() const { return schemePlugin_.lock(); }

private:
    // True when a plug-in took the task over.
    bool offerToPlugins(const PDRViewControllerProtocol& host,
                        const std::shared_ptr<platform::URLSchemeTask>& task);

    std::weak_ptr<PDRViewControllerProtocol> viewController_;
    // Weak: the engine, the first plug-in offered every request, owns this handler.
    std::weak_ptr<PDRPlugin> schemePlugin_;
};

}  // namespace pendra
