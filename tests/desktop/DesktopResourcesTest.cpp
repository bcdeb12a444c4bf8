/*
 * Checks two lookups: the MIME type for a file extension, and the localized text for a key. For
 * the second, the fixture builds a small app bundle with one strings table per language folder,
 * makes it the main bundle and clears the locale variables. The tests then set those variables and
 * see which table answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/Bundle.h"
#include "platform/Resources.h"

namespace pendra::platform {
namespace {

namespace fs = std::filesystem;

TEST(DesktopMimeTypes, ComeFromTheSystemRegistry) {
    struct Case {
        const char* extension;
        std::optional<std::string> mime;
    };
    // Capital letters make no difference. Where no useful type is known, the answer is no value
    // and not a generic type.
    const Case cases[] = {
        {"png", "image/png"},
        {"PNG", "image/png"},
        {"html", "text/html"},  // a name GIO calls uncertain: other types claim *.html too
        {"json", "application/json"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"mp3", "audio/mpeg"},
        {"wasm", "application/wasm"},
        {"bin", std::nullopt},  // application/octet-stream says nothing
        {"zzqqxx", std::nullopt},
        {"", std::nullopt},
        {"png/../x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mimeTypeForExtension(c.extension), c.mime) << c.extension;
    }
}

class DesktopLocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables overlap only in part, so a result shows where it came from: pt-BR has just
        // "OK" and pt just "Cancel", while "Loading..." exists only in Base.
        write("en.lproj",
              "\"OK\" = \"OK\";\n\"Cancel\" = \"Cancel\";\n\"Only English\" = \"Yes\";\n");
        write("Base.lproj", "\"Loading...\" = \"Loading (base)\";\n");
        write("de.lproj", "/* German */\n\"Cancel\" = \"Abbrechen\";\n");
        write("pt.lproj", "\"Cancel\" = \"Cancelar\";\n");
        write("pt-BR.lproj", "\"OK\" = \"Certo\";\n");
        write("fr.lproj", "this is not a strings file");
        Bundle::setMain(bundle.path());
        // Clears the settings of the machine running the tests, which would otherwise choose the
        // language.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            environment.set(name, nullptr);
        }
    }

    void write(const std::string& folder, const std::string& text) {
        fs::create_directories(bundle.path() / folder);
        std::ofstream(bundle.path() / folder / "Localizable.strings") << text;
    }

    desktop::test::TemporaryFolder bundle;
    desktop::test::EnvironmentOverride environment;
};

TEST_F(DesktopLocalizationTest, TheLocaleEnvironmentPicksTheTable) {
    struct Case {
        const char* variable;
        const char* value;
        const char* key;
        std::string expected;
    };
    // A key is looked up from the narrowest table outwards. For pt_BR.UTF-8 the encoding is
    // dropped, "Cancel" is not in pt-BR, and pt gives "Cancelar". With German set, "Loading..."
    // comes from Base and "Only English" from en. A key found nowhere is returned itself.
    const Case cases[] = {
        {"LANG", "de_DE.UTF-8", "Cancel", "Abbrechen"},
        {"LANG", "de_DE.UTF-8", "OK", "OK"},  // not in de: English
        {"LANG", "de_AT@euro", "Cancel", "Abbrechen"},
        {"LC_MESSAGES", "de_CH", "Cancel", "Abbrechen"},
        {"LC_ALL", "de_DE", "Cancel", "Abbrechen"},
        {"LANGUAGE", "de:en", "Cancel", "Abbrechen"},
        {"LANG", "pt_BR.UTF-8", "OK", "Certo"},
        {"LANG", "pt_BR.UTF-8", "Cancel", "Cancelar"},
        {"LANG", "C.UTF-8", "Cancel", "Cancel"},
        {"LANG", "../../de", "Cancel", "Cancel"},
        {"LANG", "fr_FR", "Cancel", "Cancel"},  // a broken table counts as none
        {"LANG", "de_DE", "Loading...", "Loading (base)"},
        {"LANG", "de_DE", "Only English", "Yes"},
        {"LANG", "de_DE", "Nowhere", "Nowhere"},
    };
    for (const auto& c : cases) {
        // Lives for one row, so a variable set here does not reach the next.
        desktop::test::EnvironmentOverride only;
        only.set(c.variable, c.value);
        EXPECT_EQ(localizedString(c.key, ""), c.expected) << c.variable << "=" << c.value;
    }
}

TEST_F(DesktopLocalizationTest, NarrowerVariablesWin) {
    environment.set("LANG", "pt_BR.UTF-8");
    environment.set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(localizedString("Cancel", ""), "Abbrechen");
    // LANGUAGE now outranks LC_ALL, which outranked LANG above.
    environment.set("LANGUAGE", "pt");
    EXPECT_EQ(localizedString("Cancel", ""), "Cancelar");
}

TEST_F(DesktopLocalizationTest, DefaultsAndOtherTables) {
    // A given default comes before the key itself; without one, the key is returned, also when the
    // named table does not exist.
    EXPECT_EQ(localizedString("Nowhere", "Fallback"), "Fallback");
    EXPECT_EQ(localizedString("Cancel", "", "Missing"), "Cancel");
}

}  // namespace
}  // namespace pendra::platform
