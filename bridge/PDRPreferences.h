#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra {

// Typed reading of the preference dictionary. Every access lower-cases the name, so
// preference names are case-insensitive.

// The value under the lower-cased name, or nullptr.
[[nodiscard]] const Value* pendraSettingForKey(const Dictionary& settings, std::string_view name);
// The value under the lower-cased name when it is a string, or none.
[[nodiscard]] std::optional<std::string> pendraStringSettingForKey(const Dictionary& settings,
                                                                   std::string_view name);
// "true"/"1" and "false"/"0" in any case, or the numbers 1 and 0; the default otherwise. A
// missing name is logged.
[[nodiscard]] bool pendraBoolSettingForKey(const Dictionary& settings, std::string_view name,
                                           bool defaultValue);
// The same reading of a value already looked up, without the log line.
[[nodiscard]] bool pendraBoolSettingValue(const Value& value, bool defaultValue);
// The value read at single precision (a text not starting with a number reads as 0), widened
// back to double; the default when the name is missing.
[[nodiscard]] double pendraFloatSettingForKey(const Dictionary& settings, std::string_view name,
                                              double defaultValue);
// The platform's boolean reading of a text: after leading white space, an optional sign and
// zeros, true when it starts with Y, y, T, t or a digit 1 to 9.
[[nodiscard]] bool stringBoolValue(std::string_view text);
// A value read the same way: a text as above, a number when it is not 0; anything else false.
[[nodiscard]] bool platformBoolValue(const Value& value);
void setPendraSetting(Dictionary& settings, Value value, std::string_view name);

// The app store's web host when the "AppStoreHost" preference names none.
inline constexpr const char* kDefaultAppStoreHost = "itunes.apple.com";
// The app store's web host: the "AppStoreHost" preference when it is a non-empty text, else
// kDefaultAppStoreHost.
[[nodiscard]] std::string pendraAppStoreHost(const Dictionary& settings);

}  // namespace pendra
