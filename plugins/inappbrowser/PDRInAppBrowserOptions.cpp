#include "plugins/inappbrowser/PDRInAppBrowserOptions.h"

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "value/Utf.h"

namespace pendra {

namespace {

using BoolOption = bool PDRInAppBrowserOptions::*;
using TextOption = std::optional<std::string> PDRInAppBrowserOptions::*;

struct Option {
    std::string_view name;
    std::variant<BoolOption, TextOption> member;
};

constexpr std::array<Option, 22> kOptions = {{
    {"location", &PDRInAppBrowserOptions::location},
    {"toolbar", &PDRInAppBrowserOptions::toolbar},
    {"closebuttoncaption", &PDRInAppBrowserOptions::closebuttoncaption},
    {"closebuttoncolor", &PDRInAppBrowserOptions::closebuttoncolor},
    {"lefttoright", &PDRInAppBrowserOptions::lefttoright},
    {"toolbarposition", &PDRInAppBrowserOptions::toolbarposition},
    {"toolbarcolor", &PDRInAppBrowserOptions::toolbarcolor},
    {"toolbartranslucent", &PDRInAppBrowserOptions::toolbartranslucent},
    {"hidenavigationbuttons", &PDRInAppBrowserOptions::hidenavigationbuttons},
    {"navigationbuttoncolor", &PDRInAppBrowserOptions::navigationbuttoncolor},
    {"cleardata", &PDRInAppBrowserOptions::cleardata},
    {"clearcache", &PDRInAppBrowserOptions::clearcache},
    {"clearsessioncache", &PDRInAppBrowserOptions::clearsessioncache},
    {"hidespinner", &PDRInAppBrowserOptions::hidespinner},
    {"presentationstyle", &PDRInAppBrowserOptions::presentationstyle},
    {"transitionstyle", &PDRInAppBrowserOptions::transitionstyle},
    {"enableviewportscale", &PDRInAppBrowserOptions::enableviewportscale},
    {"mediaplaybackrequiresuseraction", &PDRInAppBrowserOptions::mediaplaybackrequiresuseraction},
    {"allowinlinemediaplayback", &PDRInAppBrowserOptions::allowinlinemediaplayback},
    {"hidden", &PDRInAppBrowserOptions::hidden},
    {"disallowoverscroll", &PDRInAppBrowserOptions::disallowoverscroll},
    {"beforeload", &PDRInAppBrowserOptions::beforeload},
}};

const Option* findOption(std::string_view key) {
    for (const Option& option : kOptions) {
        if (option.name == key) return &option;
    }
    return nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Numbers are read the same in every locale: an optional sign, decimal digits and at most one
// "." (0, 1, 20, 2.5, -3, .5). A page's option string is written for every user at once, so a
// reading that depended on the user's decimal separator would give different browsers.
bool isNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (isDigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// A number is zero when none of its digits is.
bool isNonZeroNumber(std::string_view number) {
    return number.find_first_of("123456789") != std::string_view::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The truth value of text: after leading white space, an optional sign and leading zeros, it
// begins with Y, y, T, t or a digit from 1 to 9.
bool truthValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

PDRInAppBrowserOptions PDRInAppBrowserOptions::parseOptions(const std::string& options) {
    PDRInAppBrowserOptions record;
    for (std::string_view piece : split(options, ',')) {
        const auto pair = split(piece, '=');
        if (pair.size() != 2) continue;
        const Option* option = findOption(utf::toLowerAscii(pair[0]));
        if (!option) continue;

        const std::string value(pair[1]);
        const std::string lowered = utf::toLowerAscii(value);
        const bool number = isNumber(lowered);
        const bool yesNo = lowered == "yes" || lowered == "no";

        if (const auto* flag = std::get_if<BoolOption>(&option->member)) {
            if (number) {
                record.*(*flag) = isNonZeroNumber(lowered);
            } else if (yesNo) {
                record.*(*flag) = lowered == "yes";
            } else {
                record.*(*flag) = truthValue(value);
            }
            continue;
        }
        const TextOption text = std::get<TextOption>(option->member);
        // The plug-in reads a before-load mode given as a number or yes/no word as "yes";
        // every other text option keeps such a value as written, so the window reads text.
        if ((number || yesNo) && text == &PDRInAppBrowserOptions::beforeload) {
            record.*text = std::nullopt;
        } else {
            record.*text = value;
        }
    }
    return record;
}

}  // namespace pendra
