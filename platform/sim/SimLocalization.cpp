/*
 * Looks up localized strings for a language taken from the PENDRA_LANG environment variable. Both
 * lookups turn that language into a list of folders and hand the list on. The variable is read
 * again on each lookup, so a change to it shows at the next one, and a bad value is logged each
 * time.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Localization.h"
#include "platform/Resources.h"
#include "platform/SystemLog.h"

namespace pendra::platform {

namespace {

constexpr const char* kDefaultLanguage = "en";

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
    // Prefixing in place keeps the folders' order: bundle "Kit" and folder "x" give "Kit/x".
    for (std::string& folder : folders) folder = bundleFolder + "/" + folder;
    return lookUpLocalizedString(folders, key, defaultValue, table);
}

}  // namespace pendra::platform
