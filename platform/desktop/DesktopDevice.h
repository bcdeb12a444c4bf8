#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pendra::desktop {

// The pieces of the device facts that come from file contents, apart so they can be checked.

// VERSION_ID of an os-release text (quotes removed), or none.
[[nodiscard]] std::optional<std::string> osReleaseVersion(std::string_view osRelease);

// The name-based (version 5, SHA-1) UUID of name in the namespace given as 32 hexadecimal
// digits (hyphens allowed), upper-case; none when the namespace is not 128 bits of hex.
[[nodiscard]] std::optional<std::string> nameBasedUUID(std::string_view namespaceHex,
                                                       std::string_view name);

}  // namespace pendra::desktop
