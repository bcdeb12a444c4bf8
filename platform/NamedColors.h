#pragma once

#include <optional>
#include <string_view>

#include "platform/View.h"

namespace pendra::platform {

// The colour the platform's colour class gives for a class operation without arguments
// ("redColor", "clearColor", "systemBlueColor", ...), or none when it has no such
// operation. Names are matched exactly, case included. System colours are their light
// appearance.
[[nodiscard]] std::optional<Color> namedColor(std::string_view operation);

}  // namespace pendra::platform
