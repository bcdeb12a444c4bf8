// A command batch, as the page's script side returns it, through the command queue and the
// command delegate of a running app on the simulated platform: decoding (on the background
// queue for large batches), plug-in lookup, actions and result delivery.

#include <string>

#include "bridge/PDRCommandQueue.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimApp.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& app = fuzz::SimApp::shared();
    const auto queue = app.controller->commandQueue();
    queue->enqueueCommandBatch(std::string(fuzz::text(data, size)));
    queue->executePending();
    fuzz::SimApp::settle();
    PENDRA_FUZZ_CHECK(!queue->currentlyExecuting());
    // Results come back as callback scripts only; nothing else reaches the page.
    for (const auto& script : app.web->evaluatedScripts()) {
        PENDRA_FUZZ_CHECK(script.starts_with("pendra."));
    }
    app.forget();
    return 0;
}
