/*
 * Converts values to JSON text for keeping and back again, with storedForm chaining both
 * directions.
 */
#include "platform/UserDefaultsValue.h"

#include <utility>

#include "value/Json.h"

namespace pendra::platform {

StoredDefault encodeDefault(const Value& value) {
    auto written = json::write(value);
    return StoredDefault{std::move(written.text), std::move(written.error)};
}

std::optional<Value> decodeDefault(std::string_view text) {
    auto parsed = json::read(text, json::ReadMode::Fragments);
    return std::move(parsed.value);
}

// Sets error only when encoding is refused; if the text cannot be read back, the result is none
// and error stays as it was.
std::optional<Value> storedForm(const Value& value, std::string& error) {
    StoredDefault stored = encodeDefault(value);
    if (!stored.text) {
        error = std::move(stored.error);
        return std::nullopt;
    }
    return decodeDefault(*stored.text);
}

}  // namespace pendra::platform
