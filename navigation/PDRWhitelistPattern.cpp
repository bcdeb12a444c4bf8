#include "navigation/PDRWhitelistPattern.h"

#include <re2/re2.h>

#include <charconv>
#include <limits>

#include "navigation/PDRURL.h"

namespace pendra {

namespace {

// Stands for a port text that names no port: no URL port equals it.
constexpr std::uint64_t kNoPort = std::numeric_limits<std::uint64_t>::max();

std::uint64_t readPort(std::string_view text) {
    std::uint64_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return kNoPort;
    return port;
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

re2::RE2::Options partOptions(bool caseSensitive) {
    re2::RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    options.set_never_capture(true);
    // Sources are quoted text, so only text that is not UTF-8 fails to compile; such a part
    // stays unusable and matches nothing.
    options.set_log_errors(false);
    return options;
}

}  // namespace

// One compiled part, with the range of texts it can match: most texts are turned away by two
// comparisons instead of a regex run, whose fixed cost dominates texts this short.
struct PDRWhitelistPattern::Part {
    Part(const std::string& source, bool caseSensitive)
        : regex(source, partOptions(caseSensitive)) {
        ranged = regex.PossibleMatchRange(&min, &max, kRangeLength);
    }

    [[nodiscard]] bool inRange(std::optional<std::string_view> text) const {
        return text && (!ranged || (*text >= min && *text <= max));
    }

    [[nodiscard]] bool matches(std::string_view text) const {
        return regex.Match(text, 0, text.size(), re2::RE2::ANCHOR_BOTH, nullptr, 0);
    }

    static constexpr int kRangeLength = 32;

    re2::RE2 regex;
    std::string min;
    std::string max;
    bool ranged = false;
};

std::string PDRWhitelistPattern::regexFromPattern(std::string_view pattern, bool allowWildcards) {
    std::string source;
    if (!allowWildcards) {
        source = re2::RE2::QuoteMeta(pattern);
    } else {
        // Quoting the text between stars leaves no way for the entry to reach regex syntax.
        std::size_t start = 0;
        for (;;) {
            const std::size_t star = pattern.find('*', start);
            source += re2::RE2::QuoteMeta(pattern.substr(start, star - start));
            if (star == std::string_view::npos) break;
            source += ".*";
            start = star + 1;
        }
        constexpr std::string_view slashAnything = "\\/.*";
        if (source.ends_with(slashAnything)) {
            source.replace(source.size() - slashAnything.size(), slashAnything.size(), "(\\/.*)?");
        }
    }
    source += '$';
    return source;
}

PDRWhitelistPattern::PDRWhitelistPattern(std::optional<std::string_view> scheme,
                                         std::optional<std::string_view> host,
                                         std::optional<std::string_view> port,
                                         std::optional<std::string_view> path) {
    if (scheme && *scheme != "*") {
        scheme_ = std::make_shared<const Part>(regexFromPattern(*scheme, false), false);
    }
    if (host && *host != "*") {
        const std::string source =
            host->starts_with("*.") ? "([a-z0-9.-]*\\.)?" + regexFromPattern(host->substr(2), false)
                                    : regexFromPattern(*host, false);
        host_ = std::make_shared<const Part>(source, false);
    }
    if (port && *port != "*") port_ = readPort(*port);
    if (path && *path != "/*") {
        path_ = std::make_shared<const Part>(regexFromPattern(*path, true), true);
    }
}

bool PDRWhitelistPattern::matches(const PDRURL& url) const {
    return matches(view(url.scheme()), view(url.host()), url.port(), view(url.path()));
}

bool PDRWhitelistPattern::matches(std::optional<std::string_view> scheme,
                                  std::optional<std::string_view> host, std::optional<int> port,
                                  std::optional<std::string_view> path) const {
    // Every part has to match, so the cheap tests of all parts come before any regex run.
    if (scheme_ && !scheme_->inRange(scheme)) return false;
    if (host_ && !host_->inRange(host)) return false;
    if (port_ && !(port && *port >= 0 && static_cast<std::uint64_t>(*port) == *port_)) {
        return false;
    }
    if (path_ && !path_->inRange(path)) return false;
    return (!scheme_ || scheme_->matches(*scheme)) && (!host_ || host_->matches(*host)) &&
           (!path_ || path_->matches(*path));
}

const re2::RE2* PDRWhitelistPattern::scheme() const { return scheme_ ? &scheme_->regex : nullptr; }

const re2::RE2* PDRWhitelistPattern::host() const { return host_ ? &host_->regex : nullptr; }

const re2::RE2* PDRWhitelistPattern::path() const { return path_ ? &path_->regex : nullptr; }

}  // namespace pendra
