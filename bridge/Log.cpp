/*
 * Prepares text for the system log and hands it over one line at a time. logLine escapes control
 * characters but does not shorten; logExcerpt shortens but does not escape, so callers quoting
 * long outside text use the two together.
 */
#include "bridge/Log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/SystemLog.h"

namespace pendra {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
}

}  // namespace

void logLine(std::string_view line) {
    // Finds the first control character; a line without one is written as it is, with no copy
    // made.
    std::size_t i = 0;
    while (i < line.size() && !isControl(static_cast<unsigned char>(line[i]))) ++i;
    if (i == line.size()) {
        platform::systemLog().write(line);
        return;
    }
    std::string escaped(line.substr(0, i));
    escaped.reserve(line.size() + 16);
    for (; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (isControl(c)) {
            appendEscaped(escaped, c);
        } else {
            escaped.push_back(static_cast<char>(c));
        }
    }
    platform::systemLog().write(escaped);
}

std::string logExcerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // text[cut] is in range because the text is longer than the limit. If a two-byte character
    // fills bytes 299 and 300, the cut moves from 300 back to 299.
    std::size_t cut = limit;
    // Back up over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so the first pass works on a copy and the second on the
    // original.
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A formatting error gives a negative length; that and zero both yield an empty string.
    if (needed > 0) {
        out.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace pendra
