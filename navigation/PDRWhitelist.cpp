#include "navigation/PDRWhitelist.h"

#include <re2/re2.h>

#include <charconv>

#include "navigation/PDRURL.h"
#include "platform/SystemLog.h"
#include "value/Utf.h"

namespace pendra {

namespace {

constexpr std::string_view kDefaultScheme = "pdr-default-scheme";

bool isCommonScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps";
}

// Read byte by byte: the grammar's separators are ASCII, so UTF-8 text splits exactly as it
// would read as characters, and a byte that is not UTF-8 stays inside its part instead of
// cutting the part short.
const re2::RE2& entryGrammar() {
    static const re2::RE2 grammar(
        R"(^((\*|[A-Za-z-]+):/?/?)?(((\*\.)?[^*/:]+)|\*)?(:(\d+))?(/.*)?)", re2::RE2::Latin1);
    return grammar;
}

std::optional<std::string_view> group(const re2::StringPiece& piece) {
    if (piece.data() == nullptr) return std::nullopt;
    return std::string_view(piece.data(), piece.size());
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

bool isOctetOrWildcard(std::string_view part) {
    if (part == "*") return true;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value <= 255;
}

}  // namespace

PDRWhitelist::PDRWhitelist(const std::vector<std::string>& entries)
    : whitelist_(Patterns{}),
      permittedSchemes_(Schemes{}),
      whitelistRejectionFormatString_("ERROR whitelist rejection: url='%@'") {
    for (const std::string& entry : entries) addWhiteListEntry(entry);
}

void PDRWhitelist::addWhiteListEntry(std::string_view entry) {
    if (!whitelist_) return;
    if (entry == "*") {
        platform::systemLog().write("Unlimited access to network resources");
        whitelist_.reset();
        permittedSchemes_.reset();
        return;
    }

    // Every part is optional, so every text matches, possibly with an empty prefix.
    re2::StringPiece groups[9];
    entryGrammar().Match(entry, 0, entry.size(), re2::RE2::ANCHOR_START, groups, 9);
    const std::optional<std::string_view> scheme = group(groups[2]);
    // No host matches any host, which is what entries such as "file://" mean.
    const std::optional<std::string_view> host = group(groups[3]);
    const std::optional<std::string_view> port = group(groups[7]);
    const std::optional<std::string_view> path = group(groups[8]);

    if (scheme) {
        whitelist_->emplace_back(scheme, host, port, path);
    } else {
        whitelist_->emplace_back("http", host, port, path);
        whitelist_->emplace_back("https", host, port, path);
    }

    if (permittedSchemes_ && scheme) {
        if (*scheme == "*") {
            permittedSchemes_.reset();
        } else {
            permittedSchemes_->emplace(*scheme);
        }
    }
}

bool PDRWhitelist::schemeIsAllowed(std::string_view scheme) const {
    if (isCommonScheme(scheme)) return true;
    return !permittedSchemes_ || permittedSchemes_->contains(scheme);
}

bool PDRWhitelist::URLIsAllowed(const PDRURL& url, bool logFailure) const {
    if (!whitelist_) return true;

    std::optional<std::string> scheme;
    if (url.scheme()) scheme = utf::toLowerAscii(*url.scheme());
    // A URL without a scheme names no scheme an entry could have permitted.
    const bool schemeAllowed = scheme ? schemeIsAllowed(*scheme) : !permittedSchemes_;
    if (!schemeAllowed) {
        if (logFailure) platform::systemLog().write(errorStringForURL(url));
        return false;
    }

    // The URL formed from the default scheme, the host and the path carries exactly that host
    // and path and no port, so those parts are matched as they are rather than through a
    // re-parsed text, which a host or path with encoded delimiters could shift. Without a host
    // or a decodable path there is no such URL.
    if (scheme && isCommonScheme(*scheme) && url.host() && url.path() &&
        schemeIsAllowed(kDefaultScheme) &&
        anyPatternMatches(kDefaultScheme, view(url.host()), std::nullopt, view(url.path()))) {
        return true;
    }

    for (const PDRWhitelistPattern& pattern : *whitelist_) {
        if (pattern.matches(url)) return true;
    }
    if (logFailure) platform::systemLog().write(errorStringForURL(url));
    return false;
}

bool PDRWhitelist::anyPatternMatches(std::optional<std::string_view> scheme,
                                     std::optional<std::string_view> host, std::optional<int> port,
                                     std::optional<std::string_view> path) const {
    for (const PDRWhitelistPattern& pattern : *whitelist_) {
        if (pattern.matches(scheme, host, port, path)) return true;
    }
    return false;
}

std::string PDRWhitelist::errorStringForURL(const PDRURL& url) const {
    // Filled by hand rather than by a printf-style call: the format is settable, and any other
    // conversion in it must not read arguments that are not there.
    const std::string& format = whitelistRejectionFormatString_;
    std::string line;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                line += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == '@' && !filled) {
                line += url.absoluteString();
                filled = true;
                ++i;
                continue;
            }
        }
        line += format[i];
    }
    return line;
}

bool PDRWhitelist::isIPv4Address(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        if (++parts > 4 || !isOctetOrWildcard(text.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace pendra
