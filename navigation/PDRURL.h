#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pendra {

// A parsed URL or relative reference (RFC 3986), read with GLib's URI parser. The parts are
// the ones the navigation policy relies on; "none" is an empty optional.
class PDRURL {
public:
    // The URL the text names, or none when the text is not a URL or relative reference
    // (invalid percent escapes, malformed IP literal, port out of range, embedded NUL).
    [[nodiscard]] static std::optional<PDRURL> parse(std::string_view text);

    // Which characters percentEncode leaves as they are, beside letters, digits and "-._~".
    enum class Allowed { Path, Fragment, Query };

    // The reference resolved against an absolute base URL (RFC 3986), or none when either
    // cannot be parsed.
    [[nodiscard]] static std::optional<std::string> resolve(std::string_view base,
                                                            std::string_view reference);
    // The file URL of an absolute path, its characters percent-encoded as needed.
    [[nodiscard]] static std::string fileURLWithPath(std::string_view absolutePath);
    // The text with every character outside the allowed set percent-encoded (UTF-8 bytes).
    [[nodiscard]] static std::string percentEncode(std::string_view text, Allowed allowed);
    // The text with percent escapes decoded, or none when they are malformed or decode to a NUL.
    [[nodiscard]] static std::optional<std::string> percentDecode(std::string_view text);

    // The text the URL was parsed from.
    [[nodiscard]] const std::string& absoluteString() const { return absoluteString_; }
    // As written, case kept; none for a relative reference.
    [[nodiscard]] const std::optional<std::string>& scheme() const { return scheme_; }
    // Percent escapes decoded, international names in their ASCII form, IPv6 literals without
    // brackets; empty when the authority is present but empty (file:///x); none without an
    // authority (tel:123).
    [[nodiscard]] const std::optional<std::string>& host() const { return host_; }
    // Only a port the text states; a scheme's default port is not implied.
    [[nodiscard]] std::optional<int> port() const { return port_; }
    // Percent escapes decoded, without query and fragment; empty for a hierarchical URL
    // without a path. None for an opaque URL (a scheme followed by neither "//" nor "/", as in
    // mailto:a@b) and when the decoded path would not be UTF-8 text or would hold a NUL.
    [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
    // Query and fragment stay percent-encoded.
    [[nodiscard]] const std::optional<std::string>& query() const { return query_; }
    [[nodiscard]] const std::optional<std::string>& fragment() const { return fragment_; }

    // about:blank or about:srcdoc, query and fragment aside: a document the page makes itself,
    // which loads nothing from outside.
    [[nodiscard]] bool isAboutBlankOrSrcdoc() const;

private:
    PDRURL() = default;

    std::string absoluteString_;
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::optional<std::string> path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace pendra
