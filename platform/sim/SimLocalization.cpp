#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Localization.h"
#include "platform/Resources.h"
#include "platform/SystemLog.h"

namespace pendra::platform {

namespace {

constexpr const char* kDefaultLanguage = "en";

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

}  // namespace

std::string localizedString(const std::string& key, const std::string& defaultValue,
                            const std::string& table) {
    return lookUpLocalizedString(localizationFolders(currentLanguage()), key, defaultValue, table);
}

std::string localizedStringInBundle(const std::string& bundleFolder, const std::string& key,
                                    const std::string& defaultValue, const std::string& table) {
    std::vector<std::string> folders = localizationFolders(currentLanguage());
    for (std::string& folder : folders) folder = bundleFolder + "/" + folder;
    return lookUpLocalizedString(folders, key, defaultValue, table);
}

}  // namespace pendra::platform
