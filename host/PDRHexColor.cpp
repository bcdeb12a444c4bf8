/*
 * Reads a colour from text by dropping its first character, scanning a hexadecimal number and
 * splitting that into three bytes.
 */
#include "host/PDRHexColor.h"

#include <cstdint>
#include <limits>

namespace pendra {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::uint32_t scanHexInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // The prefix is skipped only when a hex digit follows; "0xg" therefore reads as the digit 0
    // and stops at the x.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
        // Testing after each digit also keeps the 64-bit value from wrapping on long input.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::numeric_limits<std::uint32_t>::max();
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

platform::Color colorFromHexAfterFirstCharacter(std::string_view text) {
    // The first character is a whole character, not its first byte.
    if (!text.empty()) {
        text.remove_prefix(1);
        // UTF-8 continuation bytes have the form 10xxxxxx.
        while (!text.empty() && (static_cast<unsigned char>(text.front()) & 0xC0) == 0x80) {
            text.remove_prefix(1);
        }
    }
    const std::uint32_t rgb = scanHexInt(text);
    // "#FF8000" gives 1.0, 128/255 and 0. Short forms are not widened: "#F80" is 0x000F80, so red
    // is 0.
    return platform::Color{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                           (rgb & 0xFF) / 255.0, 1.0};
}

}  // namespace pendra
