#include "value/Utf.h"

#include <cstdint>
#include <cstring>

namespace pendra::utf {

namespace {

constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// For each byte of word, 0x01 when the byte starts a character (is not 10xxxxxx) plus 0x01
// when it leads a four-byte sequence (11110xxx), so per byte 0, 1 or 2.
inline std::uint64_t unitsPerByte(std::uint64_t word) {
    // bN has, at bit 7 of each byte, bit N of that byte: (word << (7 - N)) moves it there, and
    // the mask drops what shifted in from the byte below.
    const std::uint64_t b7 = word & kHighs;
    const std::uint64_t b6 = (word << 1) & kHighs;
    const std::uint64_t b5 = (word << 2) & kHighs;
    const std::uint64_t b4 = (word << 3) & kHighs;
    const std::uint64_t b3 = (word << 4) & kHighs;
    const std::uint64_t continuation = b7 & ~b6;
    const std::uint64_t lead4 = b7 & b6 & b5 & b4 & ~b3;
    return ((continuation ^ kHighs) >> 7) + (lead4 >> 7);
}

inline std::size_t unitsOfByte(unsigned char c) {
    return static_cast<std::size_t>((c & 0xC0) != 0x80) +
           static_cast<std::size_t>((c & 0xF8) == 0xF0);
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    std::size_t total = 0;
    // Per-byte counts (at most 2) are summed in byte lanes; 127 words keep each lane below 255.
    while (end - p >= 8) {
        std::uint64_t lanes = 0;
        const char* blockEnd = (end - p) / 8 > 127 ? p + 127 * 8 : p + (end - p) / 8 * 8;
        for (; p < blockEnd; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            lanes += unitsPerByte(word);
        }
        // Sum the eight byte lanes without overflow: pair them into 16-bit lanes first.
        const std::uint64_t pairs =
            (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
        total += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; p < end; ++p) total += unitsOfByte(static_cast<unsigned char>(*p));
    return total;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

}  // namespace pendra::utf
