// The JSON reader on any text, in both modes. Whatever it accepts must write back, and the
// written text must read to a value that writes to the same text.

#include "fuzz/FuzzSupport.h"
#include "value/Json.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    const auto containers = json::read(input, json::ReadMode::Containers);
    auto fragments = json::read(input, json::ReadMode::Fragments);
    PENDRA_FUZZ_CHECK(containers.value.has_value() != !containers.error.empty());
    PENDRA_FUZZ_CHECK(fragments.value.has_value() != !fragments.error.empty());
    // A container document is a fragment too, and reads the same either way.
    if (containers.value) {
        PENDRA_FUZZ_CHECK(fragments.value && *fragments.value == *containers.value);
    }
    if (!fragments.value) return 0;
    PENDRA_FUZZ_CHECK(json::write(*fragments.value, json::WriteStyle::Pretty).text.has_value());

    // The first round may normalise: -0.0 is written "-0", which reads as the integer 0.
    // From then on the text must stay as it is.
    std::string written;
    for (int round = 0; round < 3; ++round) {
        const auto text = json::write(*fragments.value);
        PENDRA_FUZZ_CHECK(text.text.has_value());
        if (round == 2) PENDRA_FUZZ_CHECK(*text.text == written);
        written = *text.text;
        auto again = json::read(written, json::ReadMode::Fragments);
        PENDRA_FUZZ_CHECK(again.value.has_value());
        fragments.value = std::move(again.value);
    }
    return 0;
}
