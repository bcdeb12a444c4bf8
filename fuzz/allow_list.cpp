// Allow-list entries and the navigation decision. Every line but the last is an entry: lines
// starting with "!" go to the allow-intent list, the others to the allow-navigation list. The
// last line is the URL decided on; the first also serves as a rejection format.

#include <re2/re2.h>

#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "navigation/PDRIntentAndNavigationFilter.h"
#include "navigation/PDRURL.h"
#include "navigation/PDRWhitelist.h"
#include "navigation/PDRWhitelistPattern.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    const auto parts = fuzz::lines(fuzz::text(data, size));
    const std::string_view urlText = parts.back();
    std::vector<std::string> intents, navigations;
    // A few entries show every interplay; compiling hundreds per input only slows the search.
    constexpr std::size_t kMaxEntries = 8;
    for (std::size_t i = 0; i + 1 < parts.size() && i < kMaxEntries; ++i) {
        if (parts[i].starts_with('!')) {
            intents.emplace_back(parts[i].substr(1));
        } else {
            navigations.emplace_back(parts[i]);
        }
    }
    PDRWhitelist intentList(intents);
    PDRWhitelist navigationList(navigations);
    navigationList.setWhitelistRejectionFormatString(std::string(parts.front()));

    // Entry text is never pattern syntax: without wildcards it matches itself and only that.
    const std::string entry(parts.front());
    const re2::RE2 literal(PDRWhitelistPattern::regexFromPattern(entry, false), re2::RE2::Quiet);
    if (literal.ok()) PENDRA_FUZZ_CHECK(re2::RE2::FullMatch(entry, literal));
    (void)PDRWhitelistPattern::regexFromPattern(entry, true);
    (void)PDRWhitelist::isIPv4Address(urlText);

    const auto url = PDRURL::parse(urlText);
    if (!url) return 0;
    const bool navigation = navigationList.URLIsAllowed(*url, false);
    const bool intent = intentList.URLIsAllowed(*url, false);
    if (url->scheme()) {
        (void)navigationList.schemeIsAllowed(*url->scheme());
    }
    (void)navigationList.errorStringForURL(*url);
    const auto decision =
        PDRIntentAndNavigationFilter::filterUrl(*url, &intentList, &navigationList);
    PENDRA_FUZZ_CHECK(decision == (navigation ? PDRUrlFilterValueNavigation
                                   : intent   ? PDRUrlFilterValueIntent
                                              : PDRUrlFilterValueNone));
    return 0;
}
