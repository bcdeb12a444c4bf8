#pragma once

#include <string>
#include <string_view>

namespace pendra {

// The text with the five characters that are markup in HTML (& < > " ') written as
// references, so it can stand in element content and in quoted attribute values.
[[nodiscard]] inline std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace pendra
