#include "value/Base64.h"

#include <array>
#include <cstdint>

namespace pendra::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xFF;

// Letter to its six bits, kInvalid for every byte outside the alphabet (including '=').
constexpr std::array<std::uint8_t, 256> kDecode = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}();

}  // namespace

std::string encode(const Bytes& bytes) {
    const std::size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    const std::uint8_t* in = bytes.data();
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) |
                                    std::uint32_t{in[i + 2]};
        o[0] = kAlphabet[(group >> 18) & 0x3F];
        o[1] = kAlphabet[(group >> 12) & 0x3F];
        o[2] = kAlphabet[(group >> 6) & 0x3F];
        o[3] = kAlphabet[group & 0x3F];
        o += 4;
    }
    if (const std::size_t rest = n - i) {
        std::uint32_t group = std::uint32_t{in[i]} << 16;
        if (rest == 2) group |= std::uint32_t{in[i + 1]} << 8;
        o[0] = kAlphabet[(group >> 18) & 0x3F];
        o[1] = kAlphabet[(group >> 12) & 0x3F];
        o[2] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        o[3] = '=';
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0) return Bytes{};
    if (n % 4 != 0) return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Padding: only the last group may end in "=" or "==".
    std::size_t padding = 0;
    if (in[n - 1] == '=') padding = in[n - 2] == '=' ? 2 : 1;

    Bytes out(n / 4 * 3 - padding);
    std::uint8_t* o = out.data();
    const std::size_t fullGroups = n / 4 - (padding ? 1 : 0);

    // Every invalid letter maps to 0xFF, so one OR over the group catches any of them.
    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, o += 3) {
        const std::uint32_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]],
                            d = kDecode[in[3]];
        if ((a | b | c | d) & 0x80) return std::nullopt;
        const std::uint32_t group = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<std::uint8_t>(group >> 16);
        o[1] = static_cast<std::uint8_t>(group >> 8);
        o[2] = static_cast<std::uint8_t>(group);
    }

    if (padding) {
        const std::uint32_t a = kDecode[in[0]], b = kDecode[in[1]];
        if ((a | b) & 0x80) return std::nullopt;
        if (padding == 2) {
            // "xx==": one byte; the four low bits of the second letter are unused and must be 0.
            if (b & 0x0F) return std::nullopt;
            o[0] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
        } else {
            // "xxx=": two bytes; the two low bits of the third letter must be 0.
            const std::uint32_t c = kDecode[in[2]];
            if ((c & 0x80) || (c & 0x03)) return std::nullopt;
            const std::uint32_t group = (a << 18) | (b << 12) | (c << 6);
            o[0] = static_cast<std::uint8_t>(group >> 16);
            o[1] = static_cast<std::uint8_t>(group >> 8);
        }
    }
    return out;
}

}  // namespace pendra::base64
