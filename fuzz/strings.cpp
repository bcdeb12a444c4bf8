// Localizable.strings from any bytes: a table or an error saying what is wrong.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/sim/SimPlatform.h"
#include "platform/StringsFile.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The simulated log keeps every line; an earlier input's lines only cost memory.
    sim::log().clear();
    std::string error;
    const auto table = platform::StringsFile::parse(fuzz::text(data, size), &error);
    PENDRA_FUZZ_CHECK(table.has_value() == error.empty());
    return 0;
}
