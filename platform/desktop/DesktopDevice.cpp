/*
 * Collects the device facts from /etc/os-release, uname and /etc/machine-id, and makes random
 * UUIDs. currentDevice reads the files and passes their text to osReleaseVersion and
 * nameBasedUUID, which work on text alone and open no files. A source that cannot be read is not
 * reported: the version falls back to uname's release, and the identifier is left without a value.
 * Nothing is kept between calls, so currentDevice reads the files again each time.
 */
#include "platform/desktop/DesktopDevice.h"

#include <glib.h>
#include <sys/utsname.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/Device.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/UUID.h"

namespace pendra::desktop {

namespace {

// A file that cannot be opened gives the same empty text as an empty file, so callers handle one
// case.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string trim(std::string_view text) {
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

std::optional<std::string> osReleaseVersion(std::string_view osRelease) {
    constexpr std::string_view kKey = "VERSION_ID=";
    while (!osRelease.empty()) {
        auto end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        // Moves past the line before judging it, so the continue below cannot loop forever; a last
        // line without a newline uses up the rest.
        osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
        if (!line.starts_with(kKey)) continue;
        std::string value = trim(line.substr(kKey.size()));
        // Only a matching pair is removed, so "24.04" in quotes gives 24.04. The size test keeps a
        // lone quote mark from matching itself.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::string> nameBasedUUID(std::string_view namespaceHex, std::string_view name) {
    std::array<std::uint8_t, 16> space{};
    std::size_t digits = 0;
    for (char c : namespaceHex) {
        if (c == '-') continue;
        int value = hexDigit(c);
        if (value < 0 || digits >= 32) return std::nullopt;
        // The first digit of a pair moves up when the second arrives: for "a7" the byte is 0x0A,
        // then 0xA7. The check above keeps the index below 16.
        space[digits / 2] = static_cast<std::uint8_t>(space[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 32) return std::nullopt;

    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(checksum, space.data(), space.size());
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(name.data()),
                      static_cast<gssize>(name.size()));
    std::array<std::uint8_t, 20> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);

    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    // The upper four bits are replaced and the lower four kept, so 0x3C becomes 0x5C; in byte 8
    // only the top two bits change, so 0xF1 becomes 0xB1.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);  // version 5
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return platform::formatUUID(bytes);
}

}  // namespace pendra::desktop

namespace pendra::platform {

DeviceInfo currentDevice() {
    utsname names{};
    const bool haveNames = uname(&names) == 0;
    DeviceInfo info;
    if (auto version = desktop::osReleaseVersion(desktop::readFile("/etc/os-release"))) {
        info.systemVersion = *version;
    } else if (haveNames) {
        info.systemVersion = names.release;
    }
    if (haveNames) info.machine = names.machine;
    // The machine id itself is never handed out: only a hash of it with the app's id, so
    // apps cannot match their identifiers with each other's.
    std::string machineId = desktop::trim(desktop::readFile("/etc/machine-id"));
    info.identifierForVendor =
        desktop::nameBasedUUID(machineId, desktop::desktopOptions().applicationId);
    info.multitaskingSupported = true;
    info.isiOSAppOnMac = false;
    return info;
}

std::string makeUUID() {
    gchar* text = g_uuid_string_random();
    // GLib writes the digits in lower case; the identifiers made here are upper-case.
    gchar* upper = g_ascii_strup(text, -1);
    std::string uuid(upper);
    g_free(upper);
    g_free(text);
    return uuid;
}

}  // namespace pendra::platform
