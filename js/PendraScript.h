#pragma once

#include <string_view>

namespace pendra {

// pendra.js as the build assembled it from js/ and the plug-in folders' js/ modules.
[[nodiscard]] std::string_view pendraScript();

}  // namespace pendra
