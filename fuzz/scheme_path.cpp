// Request URLs of the app scheme, mapped to files of a small bundle. The input is the URL, or
// the part after "app://localhost" when it names no scheme. Every request is answered exactly
// once; nothing outside the bundle is ever served, and nothing outside its www folder unless
// the path asks for it behind the absolute-file prefix.

#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "host/PDRURLSchemeHandler.h"
#include "host/PDRViewController.h"
#include "navigation/PDRURL.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

using namespace pendra;

namespace {

struct Host {
    std::shared_ptr<PDRViewController> controller;
    std::shared_ptr<PDRURLSchemeHandler> handler;
    sim::SimWebView webView;

    static Host& shared() {
        static Host* host = [] {
            sim::reset();
            platform::Bundle::setMain(PENDRA_FUZZ_SCHEME_DIR "/Scheme.app");
            auto* made = new Host;
            made->controller = PDRViewController::create();
            made->controller->setStartPage("index.html");
            made->controller->setAppScheme("app");
            made->handler = std::make_shared<PDRURLSchemeHandler>(made->controller);
            return made;
        }();
        return *host;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    auto& host = Host::shared();
    const std::string input(fuzz::text(data, size));
    platform::URLRequest request;
    request.url = input.find("://") == std::string::npos ? "app://localhost" + input : input;
    const auto task = std::make_shared<sim::SimURLSchemeTask>(request);
    host.handler->startURLSchemeTask(host.webView, task);

    PENDRA_FUZZ_CHECK(task->responseCount() == 1);
    PENDRA_FUZZ_CHECK(task->finishCount() == 1);
    PENDRA_FUZZ_CHECK(!task->usedAfterFinish());
    const std::string body = task->dataAsString();
    PENDRA_FUZZ_CHECK(body.find("SECRET-OUTSIDE-BUNDLE") == std::string::npos);
    if (body.find("HIDDEN-OUTSIDE-WWW") != std::string::npos) {
        const auto url = PDRURL::parse(request.url);
        PENDRA_FUZZ_CHECK(url && url->path() && url->path()->find("_app_file_") != std::string::npos);
    }
    return 0;
}
