/*
 * Writes each byte as two digits, high half first, with dashes before bytes 4, 6, 8 and 10: 32
 * digits and four dashes make 36 characters.
 */
#include "platform/UUID.h"

namespace pendra::platform {

std::string formatUUID(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace pendra::platform
