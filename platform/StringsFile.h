#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pendra::platform {

// A string table in the classic ".strings" format:
//
//     /* comment */
//     "key" = "value";   // comment
//
// Strings are quoted with the escapes \" \\ \n \t \r \' and \uXXXX (also \UXXXX; surrogate
// pairs combine), or unquoted words of letters, digits and _$+/:.-; an entry "key"; maps the
// key to itself. The text is UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order
// mark. A later entry for a key replaces an earlier one.
class StringsFile {
public:
    // The table the text holds, or none with `error` saying what is wrong and on which line.
    [[nodiscard]] static std::optional<StringsFile> parse(std::string_view text,
                                                          std::string* error = nullptr);
    // The same for the contents of a file.
    [[nodiscard]] static std::optional<StringsFile> fromFile(const std::filesystem::path& path,
                                                             std::string* error = nullptr);

    // The value for the key, or nullptr.
    [[nodiscard]] const std::string* find(std::string_view key) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::string> entries_;
};

}  // namespace pendra::platform
