#pragma once

// Shared pieces of the fuzz targets: splitting an input into parts, and stopping on a broken
// invariant in a way libFuzzer reports as a crash with the input saved.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pendra::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each newline; the last part runs to the end.
inline std::vector<std::string_view> lines(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto end = input.find('\n');
        parts.push_back(input.substr(0, end));
        if (end == std::string_view::npos) return parts;
        input.remove_prefix(end + 1);
    }
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

}  // namespace pendra::fuzz

#define PENDRA_FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::pendra::fuzz::fail(#condition))
