#pragma once

#include <cstddef>

#include "value/Value.h"

typedef struct _JSCValue JSCValue;

namespace pendra::desktop {

// Limits on what one script value may turn into: pages are outside input, and a value shared
// or nested many times over (even a cycle) must not exhaust the stack or memory.
inline constexpr int kMaxScriptValueDepth = 512;
inline constexpr std::size_t kMaxScriptValueCount = std::size_t{1} << 20;

// A script value as the bridge carries it: undefined and null become null; booleans; numbers
// become integers when integral and within +-2^53, doubles otherwise; strings; arrays; dates;
// plain objects as dictionaries in their key order. A value inside itself, values nested
// deeper than kMaxScriptValueDepth, functions, symbols and big integers become null; array
// buffers and typed arrays become empty dictionaries, as they do not survive a message; past
// kMaxScriptValueCount values the rest is left out. A cut-off is logged once per conversion.
[[nodiscard]] Value valueFromJSCValue(JSCValue* value);

}  // namespace pendra::desktop
