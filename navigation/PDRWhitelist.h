#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "navigation/PDRWhitelistPattern.h"

namespace pendra {

class PDRURL;

// An ordered allow-list of URL patterns compiled from entry texts such as "*.alpha.test" or
// "https://alpha.test:444/app/*". Entries written with the scheme "pdr-default-scheme" apply to
// http, https, ftp and ftps alike.
class PDRWhitelist {
public:
    using Patterns = std::vector<PDRWhitelistPattern>;
    // Transparent comparison: schemes are looked up without copying them.
    using Schemes = std::set<std::string, std::less<>>;

    // Adds the entries in order; see addWhiteListEntry.
    explicit PDRWhitelist(const std::vector<std::string>& entries);

    // Every text is an entry: "*" alone means unlimited access, anything else compiles to one
    // pattern, or to an http and an https one when it names no scheme. Ignored once access is
    // unlimited.
    void addWhiteListEntry(std::string_view entry);

    // http, https, ftp and ftps always; other schemes when an entry named them exactly so.
    [[nodiscard]] bool schemeIsAllowed(std::string_view scheme) const;

    // Whether a pattern admits the URL; a refusal writes the rejection line to the system log
    // when logFailure is set.
    [[nodiscard]] bool URLIsAllowed(const PDRURL& url, bool logFailure = true) const;

    // The rejection format with its "%@" replaced by the URL's text ("%%" gives "%"; anything
    // else in the format is kept as written).
    [[nodiscard]] std::string errorStringForURL(const PDRURL& url) const;

    // Four dot-separated parts, each "*" or a decimal number from 0 to 255.
    [[nodiscard]] static bool isIPv4Address(std::string_view text);

    // None means unlimited access.
    [[nodiscard]] const std::optional<Patterns>& whitelist() const { return whitelist_; }
    void setWhitelist(std::optional<Patterns> whitelist) { whitelist_ = std::move(whitelist); }
    // Schemes exactly as the entries wrote them; none means every scheme.
    [[nodiscard]] const std::optional<Schemes>& permittedSchemes() const {
        return permittedSchemes_;
    }
    void setPermittedSchemes(std::optional<Schemes> schemes) {
        permittedSchemes_ = std::move(schemes);
    }
    [[nodiscard]] const std::string& whitelistRejectionFormatString() const {
        return whitelistRejectionFormatString_;
    }
    void setWhitelistRejectionFormatString(std::string format) {
        whitelistRejectionFormatString_ = std::move(format);
    }

private:
    [[nodiscard]] bool anyPatternMatches(std::optional<std::string_view> scheme,
                                         std::optional<std::string_view> host,
                                         std::optional<int> port,
                                         std::optional<std::string_view> path) const;

    std::optional<Patterns> whitelist_;
    std::optional<Schemes> permittedSchemes_;
    std::string whitelistRejectionFormatString_;
};

}  // namespace pendra
