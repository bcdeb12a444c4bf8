#pragma once

#include <string>

namespace pendra {

// The framework's native platform version: the one place it is written.
inline constexpr int kPendraVersionMajor = 6;
inline constexpr int kPendraVersionMinor = 2;
inline constexpr int kPendraVersionPatch = 0;

// "6.2.0"
[[nodiscard]] inline std::string pendraVersionText() {
    return std::to_string(kPendraVersionMajor) + "." + std::to_string(kPendraVersionMinor) + "." +
           std::to_string(kPendraVersionPatch);
}

}  // namespace pendra
