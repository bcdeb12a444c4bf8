#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra::json {

// Containers only: the top level must be an array or an object.
// Fragments: a bare string, number, boolean or null is accepted at the top level too.
enum class ReadMode { Containers, Fragments };

// Deeper documents are refused rather than risking the stack.
inline constexpr int kMaxDepth = 512;

struct ReadResult {
    std::optional<Value> value;  // set on success
    std::string error;           // a readable message on failure
};

// Reads UTF-8 JSON text. Invalid UTF-8, trailing text, nesting deeper than kMaxDepth and
// numbers beyond the double range are errors; numbers below it read as zero, and an escaped
// half of a surrogate pair standing alone reads as U+FFFD. Integers from -2^63 to 2^64 - 1
// become integers (unsigned above 2^63 - 1, see Value::isUnsigned), others doubles.
[[nodiscard]] ReadResult read(std::string_view text, ReadMode mode);

enum class WriteStyle { Compact, Pretty };

struct WriteResult {
    std::optional<std::string> text;  // set on success
    std::string error;                // a readable message on failure
};

// Writes JSON text exactly as the platform writer does: compact, "/" written as "\/", other
// characters outside ASCII as UTF-8, control characters escaped, booleans as true/false,
// dictionary keys in insertion order. Any value is accepted at the top level. Bytes, dates and
// non-finite doubles cannot be written and give an error.
[[nodiscard]] WriteResult write(const Value& value, WriteStyle style = WriteStyle::Compact);

// Appends the compact text of value to out; returns false (leaving out partly written) when
// the value cannot be written, with the reason in *error.
bool appendCompact(std::string& out, const Value& value, std::string* error);

}  // namespace pendra::json
