#pragma once

#include <string>
#include <string_view>

namespace pendra {

// Naming rule for the whole bridge: an Objective-C style selector becomes a member named by
// its first keyword, the other keywords becoming parameters (`sendPluginResult:callbackId:`
// is `sendPluginResult(result, callbackId)`); where two selectors share a first keyword and
// overloads would be ambiguous, the distinguishing keyword is appended
// (`resultWithStatus:messageAsInt:` is `resultWithStatusMessageAsInt`).

// Writes one line to the system log.
void logLine(std::string_view line);

// printf-style formatting for the few log lines that carry numbers ("%f", "%d").
[[nodiscard]] std::string formatString(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

}  // namespace pendra
