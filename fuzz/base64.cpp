// Strict Base64: any text either decodes to bytes that encode back to exactly that text, or
// is refused; and any bytes encode to text that decodes back to them.

#include "fuzz/FuzzSupport.h"
#include "value/Base64.h"

using namespace pendra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::text(data, size);
    if (const auto decoded = base64::decode(input)) {
        PENDRA_FUZZ_CHECK(base64::encode(*decoded) == input);
    }
    const Bytes bytes(data, data + size);
    const std::string encoded = base64::encode(bytes);
    PENDRA_FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    const auto back = base64::decode(encoded);
    PENDRA_FUZZ_CHECK(back && *back == bytes);
    return 0;
}
