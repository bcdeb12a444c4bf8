#pragma once

#include <cstdint>

namespace pendra::desktop {

// Rumbles every connected controller that can (SDL's game-controller rumble): strengths 0 to 1
// of the low- and high-frequency motors, for `milliseconds`. Main thread. Returns how many
// controllers rumble.
int rumbleControllers(double lowFrequency, double highFrequency, std::uint32_t milliseconds);

// Whether any controller connected now can rumble.
[[nodiscard]] bool anyControllerCanRumble();

}  // namespace pendra::desktop
