#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pendra::platform {

// The localisation folders to search for a language ("pt-BR", "pt_BR" or "pt"), closest
// match first: the language, the language without its region, then Base and en. A name that
// cannot be a folder (anything but letters, digits, '-' and '_') is left out.
[[nodiscard]] std::vector<std::string> localizationFolders(std::string_view language);

// Whether the text can name a localisation folder: letters, digits, '-' and '_' only.
[[nodiscard]] bool isLanguageName(std::string_view language);

// The translation of key in the string table (default "Localizable") of the first of
// `folders` of the main bundle that has one, or defaultValue; an empty defaultValue gives the
// key. Tables are read once per version of their file; a broken one is logged once.
[[nodiscard]] std::string lookUpLocalizedString(const std::vector<std::string>& folders,
                                                const std::string& key,
                                                const std::string& defaultValue,
                                                const std::string& table);

}  // namespace pendra::platform
