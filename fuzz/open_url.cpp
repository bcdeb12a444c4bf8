// Text the app is opened with, handed to a loaded page. Whatever reaches the page must be the
// handoff script around the text unchanged, and only for text that cannot leave its quotes.

#include <algorithm>
#include <string>

#include "bridge/PDRNotifications.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimApp.h"

using namespace pendra;

namespace {

constexpr std::string_view kBefore =
    "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === "
    "'function') { handleOpenURL(\"";
constexpr std::string_view kAfter = "\");}});";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& app = fuzz::SimApp::shared();
    const std::string url(fuzz::text(data, size));
    NotificationCenter::defaultCenter().post(PDRPluginHandleOpenURLNotification, nullptr,
                                             Value(url));
    fuzz::SimApp::settle();
    const auto& scripts = app.web->evaluatedScripts();
    PENDRA_FUZZ_CHECK(scripts.size() <= 1);
    if (!scripts.empty()) {
        PENDRA_FUZZ_CHECK(scripts[0] == std::string(kBefore) + url + std::string(kAfter));
        PENDRA_FUZZ_CHECK(std::all_of(url.begin(), url.end(), [](char c) {
            return c > 0x20 && c < 0x7F && c != '"' && c != '\\';
        }));
    }
    app.forget();
    return 0;
}
