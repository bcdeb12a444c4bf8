#include "bridge/PDRPreferences.h"

#include <charconv>
#include <cmath>

#include "bridge/Log.h"
#include "value/Utf.h"

namespace pendra {

namespace {

// Reads the leading number of a text the way a string's float reading does: leading white
// space skipped, an optional sign, then as many characters as form a number; 0 when none do.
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
        return (i < text.size() && text[i] == '-') ? -HUGE_VALF : HUGE_VALF;
    }
    return ec == std::errc() ? value : 0.0f;
}

}  // namespace

const Value* pendraSettingForKey(const Dictionary& settings, std::string_view name) {
    return settings.find(utf::toLowerAscii(name));
}

bool pendraBoolSettingForKey(const Dictionary& settings, std::string_view name, bool defaultValue) {
    const Value* value = pendraSettingForKey(settings, name);
    if (!value) {
        logLine("The preference key \"" + std::string(name) +
                "\" is not defined and will default to \"" + (defaultValue ? "TRUE" : "FALSE") +
                "\"");
        return defaultValue;
    }
    if (value->isString()) {
        std::string text = utf::toLowerAscii(value->asString());
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return defaultValue;
    }
    if (value->isNumber()) {
        double number = value->numberValue();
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

}  // namespace pendra
