#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pendra::utf {

// Number of UTF-16 code units the UTF-8 text would take (4-byte sequences count 2).
// Counted per byte: every byte that is not a continuation byte (0x80-0xBF) counts 1 and a
// four-byte lead (0xF0-0xF7) counts 2, so on invalid text the count is an estimate (a stray
// continuation byte counts 0, a truncated sequence counts as its lead).
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

// ASCII lower-casing; names of preferences and services are ASCII.
[[nodiscard]] std::string toLowerAscii(std::string_view text);

}  // namespace pendra::utf
