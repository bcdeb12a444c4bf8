// A message the page in the in-app browser posts under "pendra_iab": the input read as JSON
// (any value) or, when it is not JSON, as the text the page posted. Nothing may crash, and a
// message leads to at most one result: an answer to the id the message names, or a "message"
// event on the browser's own callback.

#include <memory>
#include <string>

#include "bridge/PDRInvokedUrlCommand.h"
#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "tests/unit/support/TestHost.h"
#include "value/Json.h"

using namespace pendra;

namespace {

constexpr std::string_view kCallbackPrefix = "pendra.require('pendra/exec').nativeCallback('";

struct Browser {
    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PDRWKInAppBrowser> plugin;

    static Browser& shared() {
        static Browser instance = [] {
            Browser made;
            sim::reset();
            made.host = test::TestHost::create();
            made.plugin = made.host->add<PDRWKInAppBrowser>("InAppBrowser");
            made.plugin->open(PDRInvokedUrlCommand(
                Array{Value("https://example.com/"), Value("_blank"), Value("hidden=yes")},
                "InAppBrowser1", "InAppBrowser", "open"));
            sim::runLoop().runUntilIdle();
            made.host->engine()->view->clearEvaluatedScripts();
            return made;
        }();
        return instance;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& browser = Browser::shared();
    const auto input = fuzz::text(data, size);
    auto read = json::read(input, json::ReadMode::Fragments);
    const Value body = read.value ? std::move(*read.value) : Value(std::string(input));

    browser.plugin->didReceiveScriptMessage("pendra_iab", body);
    sim::runLoop().runUntilIdle();

    const auto& scripts = browser.host->scripts();
    PENDRA_FUZZ_CHECK(scripts.size() <= 1);
    if (!scripts.empty()) {
        const std::string& script = scripts[0];
        PENDRA_FUZZ_CHECK(script.starts_with(kCallbackPrefix));
        const Value* id = body.get("id");
        const std::string expected =
            body.isDictionary() && id && id->isString() ? id->asString() : "InAppBrowser1";
        PENDRA_FUZZ_CHECK(script.compare(kCallbackPrefix.size(), expected.size() + 2,
                                         expected + "',") == 0);
    }
    PENDRA_FUZZ_CHECK(browser.plugin->callbackId() == "InAppBrowser1");
    browser.host->engine()->view->clearEvaluatedScripts();
    sim::log().clear();
    return 0;
}
