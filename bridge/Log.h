#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pendra {

// Naming rule for the whole bridge: an Objective-C style selector becomes a member named by
// its first keyword, the other keywords becoming parameters (`sendPluginResult:callbackId:`
// is `sendPluginResult(result, callbackId)`); where two selectors share a first keyword and
// overloads would be ambiguous, the distinguishing keyword is appended
// (`resultWithStatus:messageAsInt:` is `resultWithStatusMessageAsInt`).

// Writes one line to the system log. Control characters in the line are written as escapes
// (\n, \t, \u0001, ...), so text from a page or a plug-in never splits or forges lines.
void logLine(std::string_view line);

// Outside text (names, exception texts, batch texts) longer than this many bytes is cut in
// log lines.
inline constexpr std::size_t kLogExcerptBytes = 300;

// The text as a log line should quote it: whole when short, otherwise its first
// kLogExcerptBytes bytes (never splitting a character) followed by "... (N bytes)".
[[nodiscard]] std::string logExcerpt(std::string_view text, std::size_t limit = kLogExcerptBytes);

// printf-style formatting for the few log lines that carry numbers ("%f", "%d").
[[nodiscard]] std::string formatString(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

}  // namespace pendra
