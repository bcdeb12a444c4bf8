#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra::platform {

// What every user-defaults store keeps of a value, so that all platforms answer alike: the
// value is kept as its compact JSON text and read back from it. A null value removes the key;
// values JSON cannot hold (bytes, dates, non-finite numbers) are refused.
struct StoredDefault {
    std::optional<std::string> text;  // the text to keep; none when refused
    std::string error;                // why it was refused
};

[[nodiscard]] StoredDefault encodeDefault(const Value& value);
// The value of kept text; none when the text cannot be read (a damaged store).
[[nodiscard]] std::optional<Value> decodeDefault(std::string_view text);
// A value as a store answers it after setObject: the value of its kept text.
[[nodiscard]] std::optional<Value> storedForm(const Value& value, std::string& error);

}  // namespace pendra::platform
