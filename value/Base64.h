#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra::base64 {

// Standard alphabet, "=" padding, no line breaks.
[[nodiscard]] std::string encode(const Bytes& bytes);

// Strict: only the standard alphabet with correct "=" padding; anything else (white space,
// line breaks, URL-safe letters, a length that is not a multiple of four) gives no value.
[[nodiscard]] std::optional<Bytes> decode(std::string_view text);

}  // namespace pendra::base64
