#include "navigation/PDRURL.h"

#include <glib.h>

#include <memory>

namespace pendra {

namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

std::optional<std::string> optionalText(const GText& text) {
    if (!text) return std::nullopt;
    return std::string(text.get());
}

// The path is kept encoded by the parser so that a URL whose path decodes to something that is
// not text stays a URL; only its path is then unavailable.
std::optional<std::string> decodedPath(const gchar* encoded) {
    const GText decoded(g_uri_unescape_string(encoded, nullptr));
    if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return std::nullopt;
    return std::string(decoded.get());
}

}  // namespace

bool PDRURL::isAboutBlankOrSrcdoc() const {
    constexpr std::string_view kPrefix = "about:";
    std::string_view text = absoluteString_;
    if (text.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (g_ascii_tolower(text[i]) != kPrefix[i]) return false;
    }
    text.remove_prefix(kPrefix.size());
    text = text.substr(0, text.find_first_of("?#"));
    return text == "blank" || text == "srcdoc";
}

std::optional<PDRURL> PDRURL::parse(std::string_view text) {
    // The parser reads C strings: a NUL would silently cut the URL short.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string source(text);

    gchar* scheme = nullptr;
    gchar* host = nullptr;
    gint port = -1;
    gchar* path = nullptr;
    gchar* query = nullptr;
    gchar* fragment = nullptr;
    // Path, query and fragment stay encoded; the host is decoded and, for DNS names, put in its
    // ASCII form by the parser.
    const gboolean ok = g_uri_split(source.c_str(), G_URI_FLAGS_ENCODED, &scheme, nullptr, &host,
                                    &port, &path, &query, &fragment, nullptr);
    const GText schemeText(scheme), hostText(host), pathText(path), queryText(query),
        fragmentText(fragment);
    if (!ok) return std::nullopt;

    PDRURL url;
    url.absoluteString_ = source;
    // The parser lower-cases the scheme; it is always the text's own prefix.
    if (schemeText) url.scheme_ = source.substr(0, std::string_view(schemeText.get()).size());
    url.host_ = optionalText(hostText);
    if (port >= 0) url.port_ = port;
    const std::string_view encodedPath = pathText ? pathText.get() : "";
    const bool opaque = url.scheme_ && !url.host_ && !encodedPath.starts_with('/');
    if (!opaque) url.path_ = decodedPath(encodedPath.data());
    url.query_ = optionalText(queryText);
    url.fragment_ = optionalText(fragmentText);
    return url;
}

std::optional<std::string> PDRURL::resolve(std::string_view base, std::string_view reference) {
    if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string baseText(base), referenceText(reference);
    const GText resolved(g_uri_resolve_relative(baseText.c_str(), referenceText.c_str(),
                                                G_URI_FLAGS_ENCODED, nullptr));
    auto text = optionalText(resolved);
    // GLib writes an IPv6 zone ("%25eth0") back with a bare "%", which is no URL.
    if (text && !parse(*text)) return std::nullopt;
    return text;
}

std::string PDRURL::fileURLWithPath(std::string_view absolutePath) {
    return "file://" + percentEncode(absolutePath, Allowed::Path);
}

std::string PDRURL::percentEncode(std::string_view text, Allowed allowed) {
    // The sub-delimiters and the characters each part may carry unescaped.
    const char* reserved = nullptr;
    switch (allowed) {
        case Allowed::Path: reserved = "!$&'()*+,/:;=@"; break;
        case Allowed::Fragment: reserved = "!$&'()*+,/:;=?@"; break;
        case Allowed::Query: reserved = "!$&'()*+,/:;=?@"; break;
    }
    const std::string source(text);
    std::string out;
    out.reserve(source.size());
    // g_uri_escape_string stops at a NUL; escape piece by piece so no byte is lost.
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t nul = source.find('\0', start);
        std::string piece = source.substr(start, nul == std::string::npos ? std::string::npos
                                                                          : nul - start);
        const GText escaped(g_uri_escape_string(piece.c_str(), reserved, FALSE));
        out += escaped.get();
        if (nul == std::string::npos) break;
        out += "%00";
        start = nul + 1;
    }
    return out;
}

std::optional<std::string> PDRURL::percentDecode(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string source(text);
    const GText decoded(g_uri_unescape_string(source.c_str(), nullptr));
    return optionalText(decoded);
}

}  // namespace pendra
