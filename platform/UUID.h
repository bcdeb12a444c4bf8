#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pendra::platform {

// The canonical upper-case form of a UUID: 8-4-4-4-12 hexadecimal digits.
[[nodiscard]] std::string formatUUID(const std::array<std::uint8_t, 16>& bytes);

}  // namespace pendra::platform
