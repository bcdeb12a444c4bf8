// Info.plist from any bytes, XML or binary: either a clear error or a property list whose
// getters all answer.

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "host/PDRInfoPlist.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    std::string error;
    const auto plist = PDRInfoPlist::fromData(fuzz::text(data, size), error);
    if (!plist) {
        PENDRA_FUZZ_CHECK(!error.empty());
        return 0;
    }
    (void)plist->supportedInterfaceOrientations();
    (void)plist->launchStoryboardName();
    (void)plist->applicationExitsOnSuspend();
    (void)plist->bundleDisplayName();
    (void)plist->bundleExecutable();
    (void)plist->bundleIdentifier();
    (void)plist->firstURLScheme();
    (void)plist->viewControllerBasedStatusBarAppearance();
    return 0;
}
