// The URL helpers on any text. The first line is parsed and is the base, the second is the
// reference resolved against it; the whole input is percent-encoded and decoded again.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "navigation/PDRURL.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    const std::string_view input = fuzz::text(data, size);
    const auto parts = fuzz::lines(input);
    const std::string_view base = parts[0];
    const std::string_view reference = parts.size() > 1 ? parts[1] : std::string_view();

    if (const auto url = PDRURL::parse(base)) {
        PENDRA_FUZZ_CHECK(url->absoluteString() == base);
        if (url->port()) PENDRA_FUZZ_CHECK(*url->port() >= 0 && *url->port() <= 65535);
    }
    (void)PDRURL::parse(reference);
    if (const auto resolved = PDRURL::resolve(base, reference)) {
        PENDRA_FUZZ_CHECK(PDRURL::parse(*resolved).has_value());
    }

    const bool hasNul = input.find('\0') != std::string_view::npos;
    for (const auto allowed :
         {PDRURL::Allowed::Path, PDRURL::Allowed::Fragment, PDRURL::Allowed::Query}) {
        const std::string encoded = PDRURL::percentEncode(input, allowed);
        const auto decoded = PDRURL::percentDecode(encoded);
        PENDRA_FUZZ_CHECK(decoded.has_value() != hasNul);
        if (decoded) PENDRA_FUZZ_CHECK(*decoded == input);
    }
    (void)PDRURL::percentDecode(input);

    if (!hasNul) {
        const auto file = PDRURL::parse(PDRURL::fileURLWithPath("/" + std::string(input)));
        PENDRA_FUZZ_CHECK(file && file->scheme() == "file" && file->host() == "");
    }
    return 0;
}
