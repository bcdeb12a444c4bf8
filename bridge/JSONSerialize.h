#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra {

// JSON text of a list, compact; none (and a log line) when it cannot be written.
[[nodiscard]] std::optional<std::string> pdr_JSONString(const Array& list);
// JSON text of a dictionary, pretty-printed; none (and a log line) on error.
[[nodiscard]] std::optional<std::string> pdr_JSONString(const Dictionary& dictionary);
// Reads a JSON list or dictionary; none (and a log line quoting the text) otherwise.
[[nodiscard]] std::optional<Value> pdr_JSONObject(std::string_view text);
// Reads any JSON value, bare scalars included; none (and a log line) on error.
[[nodiscard]] std::optional<Value> pdr_JSONFragment(std::string_view text);

// First-in-first-out operations on a list; the front is index 0.
[[nodiscard]] std::optional<Value> pdr_queueHead(const Array& list);
std::optional<Value> pdr_dequeue(Array& list);
// Takes from the front, like pdr_dequeue.
std::optional<Value> pdr_pop(Array& list);
void pdr_enqueue(Array& list, Value element);

}  // namespace pendra
