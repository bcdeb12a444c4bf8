#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Resources.h"
#include "platform/StringsFile.h"
#include "platform/SystemLog.h"

namespace pendra::platform {

namespace {

constexpr const char* kDefaultLanguage = "en";
constexpr const char* kDefaultTable = "Localizable";

// A language names a folder: only letters, digits, '-' and '_' (en, pt-BR, zh_Hans).
bool isLanguageName(const std::string& language) {
    if (language.empty()) return false;
    for (char c : language) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string currentLanguage() {
    const char* fromEnvironment = std::getenv("PENDRA_LANG");
    if (!fromEnvironment || !*fromEnvironment) return kDefaultLanguage;
    std::string language(fromEnvironment);
    if (isLanguageName(language)) return language;
    systemLog().write("PENDRA_LANG \"" + language + "\" is not a language name; using \"" +
                      kDefaultLanguage + "\".");
    return kDefaultLanguage;
}

// The localisation folders to search, most specific first.
std::vector<std::string> localizationFolders() {
    std::vector<std::string> folders;
    for (const std::string& language :
         {currentLanguage(), std::string("Base"), std::string(kDefaultLanguage)}) {
        std::string folder = language + ".lproj";
        bool seen = false;
        for (const auto& known : folders) seen = seen || known == folder;
        if (!seen) folders.push_back(std::move(folder));
    }
    return folders;
}

// Tables are read once per version of their file; a broken table is reported once.
struct CachedTable {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    std::optional<StringsFile> table;
};

std::mutex cacheMutex;
std::map<std::string, CachedTable> cache;

std::optional<std::string> lookup(const std::string& path, const std::string& key) {
    std::error_code ec;
    auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;

    std::lock_guard lock(cacheMutex);
    auto it = cache.find(path);
    if (it == cache.end() || it->second.modified != modified || it->second.size != size) {
        std::string error;
        auto table = StringsFile::fromFile(path, &error);
        if (!table) systemLog().write("Failed to read the string table " + path + ": " + error);
        it = cache.insert_or_assign(path, CachedTable{modified, size, std::move(table)}).first;
    }
    if (!it->second.table) return std::nullopt;
    const std::string* value = it->second.table->find(key);
    return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

std::string localizedString(const std::string& key, const std::string& defaultValue,
                            const std::string& table) {
    const std::string tableName = table.empty() ? kDefaultTable : table;
    const Bundle& bundle = Bundle::main();
    for (const std::string& folder : localizationFolders()) {
        auto path = bundle.pathForResource(tableName, "strings", folder);
        if (!path) continue;
        if (auto value = lookup(*path, key)) return *value;
    }
    return defaultValue.empty() ? key : defaultValue;
}

}  // namespace pendra::platform
