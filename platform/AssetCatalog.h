#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/View.h"

namespace pendra::platform {

// Reads what a bundle's asset catalogue and launch screen files hold; the same on every
// platform, since both are files in the bundle.

// The colour of the colour set `name` in Assets.xcassets (its universal, default-appearance
// entry), or none when there is no such set or it cannot be read.
[[nodiscard]] std::optional<Color> assetCatalogColor(const std::filesystem::path& bundleRoot,
                                                     const std::string& name);

// The image file standing for the launch screen `name`: "<name>.png", ".jpg", ".jpeg" or
// ".svg" in the bundle root, or none.
[[nodiscard]] std::optional<std::filesystem::path> launchScreenImage(
    const std::filesystem::path& bundleRoot, const std::string& name);

}  // namespace pendra::platform
