#pragma once

#include <string_view>

#include "platform/View.h"

namespace pendra {

// The colour of a text such as "#FF8000": the hexadecimal number after the first character
// (whatever that is), read the way the platform's scanner reads one (leading white space
// skipped, an optional "0x", a value past 32 bits holding the largest one, no digits 0), with
// red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; opaque.
[[nodiscard]] platform::Color colorFromHexAfterFirstCharacter(std::string_view text);

}  // namespace pendra
