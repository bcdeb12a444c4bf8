#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Localization.h"
#include "platform/Resources.h"
#include "value/Utf.h"

namespace pendra::desktop {

namespace {

// The user's language as the locale environment names it ("de_DE.UTF-8" gives "de_DE"),
// or empty for the C locale and for names that cannot be a folder.
std::string environmentLanguage() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view name(value);
        name = name.substr(0, name.find(':'));  // LANGUAGE is a list, most wanted first
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") return {};
        for (char c : name) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
            if (!ok) return {};
        }
        return std::string(name);
    }
    return {};
}

// Web types the engine insists on that older shared-mime-info databases do not know.
std::optional<std::string> webTypeMissingFromRegistry(const std::string& extension) {
    if (extension == "wasm") return "application/wasm";
    if (extension == "webmanifest") return "application/manifest+json";
    return std::nullopt;
}

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

std::string localizedString(const std::string& key, const std::string& defaultValue,
                            const std::string& tableName) {
    return lookUpLocalizedString(localizationFolders(desktop::environmentLanguage()), key,
                                 defaultValue, tableName);
}

std::optional<std::string> mimeTypeForExtension(const std::string& extension) {
    const std::string lower = utf::toLowerAscii(extension);
    if (lower.empty() || lower.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    const std::string name = "x." + lower;
    // GIO reports name conflicts (text/html also matches other globs) as uncertain and still
    // answers the best-weighted type; without data, that guess is all the registry offers.
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::optional<std::string> result;
    if (mime && std::string_view(mime) != "application/octet-stream") result = mime;
    g_free(mime);
    g_free(type);
    return result ? result : desktop::webTypeMissingFromRegistry(lower);
}

std::string localizedStringInBundle(const std::string& bundleFolder, const std::string& key,
                                    const std::string& defaultValue, const std::string& table) {
    std::vector<std::string> folders = localizationFolders(desktop::environmentLanguage());
    for (std::string& folder : folders) folder = bundleFolder + "/" + folder;
    return lookUpLocalizedString(folders, key, defaultValue, table);
}

}  // namespace pendra::platform
