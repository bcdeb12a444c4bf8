#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace pendra {

class PDRURL;

// One compiled allow-list entry: scheme, host, port and path, each matching the whole of the
// URL's part. A part that is none matches anything.
class PDRWhitelistPattern {
public:
    // Pattern source matching exactly `pattern`: every character is literal, except that with
    // wildcards "*" stands for any text and a final "/*" also matches nothing at all, so
    // "/app/*" takes "/app" as well as everything below it.
    [[nodiscard]] static std::string regexFromPattern(std::string_view pattern,
                                                      bool allowWildcards);

    // Scheme and host compare without regard to case, the path with regard to it; "*" (and
    // "/*" for the path) means any. A port that is not a decimal number in range matches no
    // URL, and so does a part whose text is not UTF-8.
    PDRWhitelistPattern(std::optional<std::string_view> scheme,
                        std::optional<std::string_view> host, std::optional<std::string_view> port,
                        std::optional<std::string_view> path);

    [[nodiscard]] bool matches(const PDRURL& url) const;
    // The same test on the parts of a URL, for URLs that exist only as parts.
    [[nodiscard]] bool matches(std::optional<std::string_view> scheme,
                               std::optional<std::string_view> host, std::optional<int> port,
                               std::optional<std::string_view> path) const;

    // The compiled parts; null (or no port) where the part matches anything.
    [[nodiscard]] const re2::RE2* scheme() const;
    [[nodiscard]] const re2::RE2* host() const;
    [[nodiscard]] std::optional<std::uint64_t> port() const { return port_; }
    [[nodiscard]] const re2::RE2* path() const;

private:
    struct Part;

    // Shared so that patterns, and lists of them, copy cheaply; matching never changes them.
    std::shared_ptr<const Part> scheme_;
    std::shared_ptr<const Part> host_;
    std::optional<std::uint64_t> port_;
    std::shared_ptr<const Part> path_;
};

}  // namespace pendra
