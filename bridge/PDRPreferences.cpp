#include "bridge/PDRPreferences.h"

#include <charconv>
#include <cmath>

#include "bridge/Log.h"
#include "value/Utf.h"

namespace pendra {

namespace {

// Whether the decimal number at the start of text lies below 1 in magnitude. Used only for a
// number outside the float range, to tell underflow (reads 0) from overflow (reads infinity).
bool magnitudeBelowOne(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long integerDigits = 0;
    long long leadingFractionZeros = 0;
    bool seenNonZero = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (text[i] != '0') seenNonZero = true;
        if (seenNonZero) ++integerDigits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (!seenNonZero && text[i] == '0') ++leadingFractionZeros;
            if (text[i] != '0') seenNonZero = true;
        }
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The value is d.ddd x 10^(position of its first digit + exponent).
    const long long position = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);
    return position + exponent < 0;
}

// Reads the leading number of a text the way a string's float reading does: leading white
// space skipped, an optional sign, then as many characters as form a number; 0 when none do.
// Numbers past the float range read as infinity, numbers too small for it as 0.
float leadingFloat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    if (i < text.size() && text[i] == '+') ++i;
    float value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        const bool negative = i < text.size() && text[i] == '-';
        if (magnitudeBelowOne(text.substr(i))) return negative ? -0.0f : 0.0f;
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    return ec == std::errc() ? value : 0.0f;
}

}  // namespace

const Value* pendraSettingForKey(const Dictionary& settings, std::string_view name) {
    return settings.find(utf::toLowerAscii(name));
}

std::optional<std::string> pendraStringSettingForKey(const Dictionary& settings,
                                                     std::string_view name) {
    const Value* value = pendraSettingForKey(settings, name);
    if (value && value->isString()) return value->asString();
    return std::nullopt;
}

bool pendraBoolSettingForKey(const Dictionary& settings, std::string_view name, bool defaultValue) {
    const Value* value = pendraSettingForKey(settings, name);
    if (!value) {
        logLine("The preference key \"" + std::string(name) +
                "\" is not defined and will default to \"" + (defaultValue ? "TRUE" : "FALSE") +
                "\"");
        return defaultValue;
    }
    return pendraBoolSettingValue(*value, defaultValue);
}

bool pendraBoolSettingValue(const Value& value, bool defaultValue) {
    if (value.isString()) {
        std::string text = utf::toLowerAscii(value.asString());
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return defaultValue;
    }
    if (value.isNumber()) {
        double number = value.numberValue();
        if (number == 1) return true;
        if (number == 0) return false;
    }
    return defaultValue;
}

double pendraFloatSettingForKey(const Dictionary& settings, std::string_view name,
                                double defaultValue) {
    const Value* value = pendraSettingForKey(settings, name);
    if (!value) return defaultValue;
    if (value->isString()) return static_cast<double>(leadingFloat(value->asString()));
    if (value->isNumber()) return static_cast<double>(static_cast<float>(value->numberValue()));
    return 0.0;
}

void setPendraSetting(Dictionary& settings, Value value, std::string_view name) {
    settings.set(utf::toLowerAscii(name), std::move(value));
}

std::string pendraAppStoreHost(const Dictionary& settings) {
    // An empty host would make store pages hostless and match every file:/// URL.
    auto host = pendraStringSettingForKey(settings, "AppStoreHost");
    return host && !host->empty() ? *host : kDefaultAppStoreHost;
}

bool stringBoolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool platformBoolValue(const Value& value) {
    if (value.isString()) return stringBoolValue(value.asString());
    return value.isNumber() && value.numberValue() != 0;
}

}  // namespace pendra
