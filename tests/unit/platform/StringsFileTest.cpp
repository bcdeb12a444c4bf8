/*
 * Checks the parser for .strings tables and the localizedString() lookup built on such files. The
 * parser tests pass text or raw bytes to StringsFile::parse() and compare either the resulting
 * entries or the exact error. The lookup tests write .lproj folders into a temporary directory,
 * make it the main bundle and choose the language through PENDRA_LANG. Bundle and environment
 * belong to the whole process, so the fixture puts the old bundle back and clears the variable
 * after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Resources.h"
#include "platform/StringsFile.h"
#include "platform/sim/SimPlatform.h"

namespace pendra::platform {
namespace {

namespace fs = std::filesystem;

// find() returns null for an absent key; the marker turns that into a readable mismatch instead of
// a null dereference.
std::string lookup(const StringsFile& table, const std::string& key) {
    const std::string* value = table.find(key);
    return value ? *value : "<missing>";
}

TEST(StringsFileTest, ReadsEntriesEscapesAndComments) {
    const std::string text = R"(/* Dialog captions.
   Several lines. */
"OK" = "OK";  // trailing comment
"Cancel"="Abbrechen";
"quote" = "say \"hi\"";
"slash" = "a\\b";
"lines" = "one\ntwo\tthree";
"apostrophe" = "it\'s";
"e acute" = "caf\U00e9 \u00E9";
"emoji" = "\uD83D\uDE00";
"raw" = "Grüße";
"multi
line key" = "kept";
plain_word = /* between */ value.with-punctuation;
"self";
"twice" = "first";
"twice" = "second";
)";
    std::string error;
    auto table = StringsFile::parse(text, &error);
    ASSERT_TRUE(table) << error;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"OK", "OK"},
        {"Cancel", "Abbrechen"},
        {"quote", "say \"hi\""},
        {"slash", "a\\b"},
        {"lines", "one\ntwo\tthree"},
        {"apostrophe", "it's"},
        {"e acute", "caf\xC3\xA9 \xC3\xA9"},
        {"emoji", "\xF0\x9F\x98\x80"},
        {"raw", "Grüße"},
        {"multi\nline key", "kept"},
        {"plain_word", "value.with-punctuation"},
        {"self", "self"},
        {"twice", "second"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(lookup(*table, key), value) << key;
    // The text has 14 entries, but "twice" occurs two times and the later one wins, leaving 13.
    // The count also shows that no comment became an entry.
    EXPECT_EQ(table->size(), expected.size());
    EXPECT_EQ(table->find("missing"), nullptr);
}

TEST(StringsFileTest, EmptyTextAndCommentsOnlyGiveAnEmptyTable) {
    for (const char* text : {"", "  \n\t", "// nothing\n/* at all */"}) {
        // The error argument may be left out. An empty table still counts as success, unlike the
        // refusals tested next.
        auto table = StringsFile::parse(text);
        ASSERT_TRUE(table) << text;
        EXPECT_EQ(table->size(), 0u);
    }
}

TEST(StringsFileTest, MalformedTextIsRefusedWithTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"\"a\" = \"b\"", "line 1: expected ';' after the entry"},
        {"\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", "line 3: expected ';' after the entry"},
        {"\"a\" = ;", "line 1: expected a value"},
        {"= \"b\";", "line 1: expected a key"},
        {"\"a\" = \"b;\n", "line 1: unterminated string"},
        {"/* open\n\"a\" = \"b\";", "line 1: unterminated comment"},
        {"\"a\" = \"\\u12\";", "line 1: \\u must be followed by four hexadecimal digits"},
        {"\"a\" = \"\\uD83D\";", "line 1: unpaired surrogate in a \\u escape"},
        {"\"a\" = \"\\uDE00\";", "line 1: unpaired surrogate in a \\u escape"},
        {"\"a\" = \"\\u0000\";", "line 1: \\u0000 is not allowed"},
        {"\"a\" = \"\xC3\";", "the text is not UTF-8"},
        {"\"a\" = \"\xED\xA0\x80\";", "the text is not UTF-8"},
        {std::string("\"a\" = \"b\0c\";", 12), "the text holds a NUL character"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(StringsFile::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The text "K" = "é"; in UTF-16 of either byte order.
std::string utf16(bool littleEndian, const std::u16string& text) {
    // The byte order mark is U+FEFF in the chosen order. Each following unit is split the same
    // way, so U+00E9 becomes E9 00 in little endian and 00 E9 in big endian.
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

TEST(StringsFileTest, ReadsEveryByteOrderMark) {
    // Holds one character inside the 16-bit range and one outside it, which takes a surrogate pair
    // in UTF-16. The three encodings below must give the same UTF-8 value, with the mark left out
    // of the key.
    const std::u16string text = u"\"K\" = \"\u00E9\U0001F600\";";
    for (const std::string& bytes :
         {utf16(true, text), utf16(false, text),
          std::string("\xEF\xBB\xBF\"K\" = \"\xC3\xA9\xF0\x9F\x98\x80\";")}) {
        std::string error;
        auto table = StringsFile::parse(bytes, &error);
        ASSERT_TRUE(table) << error;
        EXPECT_EQ(lookup(*table, "K"), "\xC3\xA9\xF0\x9F\x98\x80");
    }
    std::string error;
    // Seven bytes are the mark and two and a half units.
    EXPECT_FALSE(StringsFile::parse(utf16(true, text).substr(0, 7), &error));
    EXPECT_EQ(error, "the UTF-16 text has an odd number of bytes");
    EXPECT_FALSE(StringsFile::parse(utf16(true, u"\"K\" = \"\xD83D\";"), &error));
    EXPECT_EQ(error, "the UTF-16 text has an unpaired surrogate");
}

TEST(StringsFileTest, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(StringsFile::fromFile("/nonexistent/Localizable.strings", &error));
    EXPECT_EQ(error, "cannot open /nonexistent/Localizable.strings");
}

// localizedString on the simulated platform: the main bundle's tables by language.
class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // Has to be read before setMain() replaces it, so that TearDown() can restore it.
        previousBundle_ = Bundle::main().bundlePath();
        // Process id and test name keep tests running side by side apart; the removal below clears
        // what an earlier run with the same id may have left.
        root_ = fs::temp_directory_path() /
                ("pendra-strings-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        Bundle::setMain(root_);
        // A language set in the caller's environment would otherwise decide the results.
        unsetenv("PENDRA_LANG");
    }
    void TearDown() override {
        unsetenv("PENDRA_LANG");
        Bundle::setMain(previousBundle_);
        fs::remove_all(root_);
    }

    void write(const std::string& relative, const std::string& contents) {
        fs::create_directories((root_ / relative).parent_path());
        // Binary mode writes the bytes as given, and the temporary stream closes at the end of the
        // statement, so a lookup that follows finds the whole file.
        std::ofstream(root_ / relative, std::ios::binary) << contents;
    }

    fs::path previousBundle_;
    fs::path root_;
};

TEST_F(LocalizedStringTest, LanguageTableThenBaseThenEnglishThenTheKey) {
    write("fr.lproj/Localizable.strings", "\"Cancel\" = \"Annuler\";");
    write("Base.lproj/Localizable.strings", "\"Cancel\" = \"Base cancel\"; \"Close\" = \"Shut\";");
    write("en.lproj/Localizable.strings",
          "\"Cancel\" = \"Dismiss\"; \"Close\" = \"Quit\"; \"Back\" = \"Go back\";");
    write("en.lproj/Menu.strings", "\"Cancel\" = \"Leave menu\";");

    // "Cancel" is in the French table, "Close" first turns up in Base and "Back" only in English.
    // "OK" is in none, so the key comes back, or the default value when one is passed. The Menu
    // table exists in English alone, and the French "Cancel" of the other table is not used for
    // it.
    setenv("PENDRA_LANG", "fr", 1);
    EXPECT_EQ(localizedString("Cancel", "", ""), "Annuler");
    EXPECT_EQ(localizedString("Close", "", ""), "Shut");
    EXPECT_EQ(localizedString("Back", "", ""), "Go back");
    EXPECT_EQ(localizedString("OK", "", ""), "OK");
    EXPECT_EQ(localizedString("OK", "Okay", ""), "Okay");
    EXPECT_EQ(localizedString("Cancel", "", "Menu"), "Leave menu");

    unsetenv("PENDRA_LANG");
    // With no language set English comes before Base, giving "Dismiss" and not "Base cancel". The
    // variable is read anew, since the same process answered in French just before.
    EXPECT_EQ(localizedString("Cancel", "", ""), "Dismiss");
    EXPECT_EQ(localizedString("Close", "", ""), "Quit");
}

TEST_F(LocalizedStringTest, LanguageThatIsNotANameIsNotUsedAsAFolder) {
    write("en.lproj/Localizable.strings", "\"Cancel\" = \"Dismiss\";");
    write("x/Localizable.strings", "\"Cancel\" = \"Escaped\";");
    // The value holds slashes and dots, so it is refused as a language name, English is used and
    // the log says so.
    setenv("PENDRA_LANG", "../x/..", 1);
    EXPECT_EQ(localizedString("Cancel", "", ""), "Dismiss");
    EXPECT_TRUE(
        sim::log().contains("PENDRA_LANG \"../x/..\" is not a language name; using \"en\"."));
}

TEST_F(LocalizedStringTest, BrokenTableIsReportedAndSkipped) {
    write("de.lproj/Localizable.strings", "\"Cancel\" = \"Abbrechen\"");
    write("en.lproj/Localizable.strings", "\"Cancel\" = \"Dismiss\";");
    setenv("PENDRA_LANG", "de", 1);
    // Asked twice, so the count below can show that the fault is logged only once while both
    // lookups fall through to English.
    EXPECT_EQ(localizedString("Cancel", "", ""), "Dismiss");
    EXPECT_EQ(localizedString("Cancel", "", ""), "Dismiss");
    const std::string line = "Failed to read the string table " +
                             (root_ / "de.lproj/Localizable.strings").string() +
                             ": line 1: expected ';' after the entry";
    auto lines = sim::log().lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << "reported once per version";

    // A fixed table is read again.
    write("de.lproj/Localizable.strings", "\"Cancel\" = \"Abbrechen\"; ");
    // The same process first met the broken file, so the failure is not remembered once the file
    // has changed.
    EXPECT_EQ(localizedString("Cancel", "", ""), "Abbrechen");
}

}  // namespace
}  // namespace pendra::platform
