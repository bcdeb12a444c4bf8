/*
 * Maps a file extension to its MIME type through a table fixed at compile time. A lookup lowers
 * the extension's ASCII letters and then binary-searches the table, so keys must be lower case,
 * without a dot, and in order.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/Resources.h"
#include "value/Utf.h"

namespace pendra::platform {

namespace {

// A fixed registry of the common web, image, audio, video and font types, sorted by extension
// so a lookup is a binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 66> kMimeTypes{{
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"ac3", "audio/ac3"},
    {"aif", "audio/aiff"},
    {"aiff", "audio/aiff"},
    {"atom", "application/atom+xml"},
    {"au", "audio/basic"},
    {"avif", "image/avif"},
    {"bin", "application/octet-stream"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"glb", "model/gltf-binary"},
    {"gltf", "model/gltf+json"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"jxl", "image/jxl"},
    {"m3u8", "application/vnd.apple.mpegurl"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/x-m4v"},
    {"md", "text/markdown"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mjs", "text/javascript"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"opus", "audio/opus"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"rss", "application/rss+xml"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ts", "video/mp2t"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"vtt", "text/vtt"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xml", "application/xml"},
    {"xsl", "application/xml"},
    {"zip", "application/zip"},
}};
// Stops the build when an entry is out of order, since the binary search would then miss keys. It
// also catches an array size set too large: the unfilled last entry has an empty key, which sorts
// before "zip".
static_assert(std::ranges::is_sorted(kMimeTypes, {},
                                     &std::pair<std::string_view, std::string_view>::first));

}  // namespace

// An unknown extension gives no value rather than a default type, leaving the fallback to the
// caller. A leading dot is not stripped, so ".png" finds nothing while "PNG" gives "image/png".
std::optional<std::string> mimeTypeForExtension(const std::string& extension) {
    const std::string key = utf::toLowerAscii(extension);
    const auto* it = std::lower_bound(
        kMimeTypes.begin(), kMimeTypes.end(), key,
        [](const auto& entry, const std::string& wanted) { return entry.first < wanted; });
    // lower_bound gives the first key not less than the wanted one, which need not be equal: "htz"
    // lands on "ico" and is rejected here. "zzz" lands on the end, which must be tested before it
    // is dereferenced.
    if (it == kMimeTypes.end() || it->first != key) return std::nullopt;
    return std::string(it->second);
}

}  // namespace pendra::platform
