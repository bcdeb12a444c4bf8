#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/View.h"

namespace pendra::platform {

// The colour of that name in the main bundle's asset catalogue, or none.
[[nodiscard]] std::optional<Color> namedColor(const std::string& name);
// The view of the launch screen of that name in the main bundle, or none.
[[nodiscard]] std::shared_ptr<View> loadLaunchScreen(const std::string& name);
// The two above read the main bundle's files and are the same everywhere; the two below are
// chosen at link time.

// The translation of key in the main bundle's string table (default "Localizable"), or
// defaultValue when there is none; an empty defaultValue gives the key itself.
[[nodiscard]] std::string localizedString(const std::string& key, const std::string& defaultValue,
                                          const std::string& table = "");
// The same lookup in the string tables of a bundle inside the main bundle (a plug-in's
// resource bundle), named by its folder below the main bundle's root.
[[nodiscard]] std::string localizedStringInBundle(const std::string& bundleFolder,
                                                  const std::string& key,
                                                  const std::string& defaultValue,
                                                  const std::string& table = "");
// The MIME type the system registers for a file extension (no dot, any case), or none.
[[nodiscard]] std::optional<std::string> mimeTypeForExtension(const std::string& extension);

}  // namespace pendra::platform
