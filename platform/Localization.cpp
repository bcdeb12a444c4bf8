/*
 * Finds the text for a key by walking localisation folders in order and reading their string
 * tables through a process-wide cache. localizationFolders builds such a list, closest language
 * first, and lookUpLocalizedString stops at the first folder whose table holds the key. One mutex
 * guards the cache, and each lookup checks the file on disk, so a changed table is reread while
 * the app runs.
 */
#include "platform/Localization.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/Bundle.h"
#include "platform/StringsFile.h"
#include "platform/SystemLog.h"

namespace pendra::platform {

namespace {

constexpr const char* kDefaultLanguage = "en";
constexpr const char* kDefaultTable = "Localizable";

struct CachedTable {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    // None when the file could not be parsed; keeping that result stops a broken file from being
    // parsed and logged again until it changes.
    std::optional<StringsFile> table;
};

std::optional<std::string> lookup(const std::string& path, const std::string& key) {
    static std::mutex mutex;
    static std::map<std::string, CachedTable> cache;
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;

    std::lock_guard lock(mutex);
    auto it = cache.find(path);
    if (it == cache.end() || it->second.modified != modified || it->second.size != size) {
        std::string error;
        auto table = StringsFile::fromFile(path, &error);
        if (!table) systemLog().write("Failed to read the string table " + path + ": " + error);
        it = cache.insert_or_assign(path, CachedTable{modified, size, std::move(table)}).first;
    }
    if (!it->second.table) return std::nullopt;
    const std::string* value = it->second.table->find(key);
    // Copied while the lock is held, since another thread may replace the table that the pointer
    // leads into.
    return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

bool isLanguageName(std::string_view language) {
    if (language.empty()) return false;
    for (char c : language) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// "pt_BR" gives pt-BR, pt, Base, en; "en-US" gives en-US, en, Base, the second en being dropped.
std::vector<std::string> localizationFolders(std::string_view language) {
    std::vector<std::string> languages;
    if (isLanguageName(language)) {
        std::string name(language);
        for (char& c : name) {
            if (c == '_') c = '-';
        }
        languages.push_back(name);
        // Cuts at the first dash, so "zh-Hans-CN" falls back straight to "zh"; a leading dash
        // would leave an empty name.
        if (auto dash = name.find('-'); dash != std::string::npos && dash > 0) {
            languages.push_back(name.substr(0, dash));
        }
    }
    languages.insert(languages.end(), {"Base", kDefaultLanguage});
    std::vector<std::string> folders;
    for (const auto& name : languages) {
        std::string folder = name + ".lproj";
        bool seen = false;
        for (const auto& known : folders) seen = seen || known == folder;
        if (!seen) folders.push_back(std::move(folder));
    }
    return folders;
}

std::string lookUpLocalizedString(const std::vector<std::string>& folders, const std::string& key,
                                  const std::string& defaultValue, const std::string& table) {
    const std::string tableName = table.empty() ? kDefaultTable : table;
    const Bundle& bundle = Bundle::main();
    for (const std::string& folder : folders) {
        auto path = bundle.pathForResource(tableName, "strings", folder);
        if (!path) continue;
        // A translation that is present but empty still ends the search.
        if (auto value = lookup(*path, key)) return *value;
    }
    return defaultValue.empty() ? key : defaultValue;
}

}  // namespace pendra::platform
