/*
 * Checks the reading of Info.plist data, in XML and binary form, into typed values and the getters
 * built on them. Helpers make the input: the fixture converted by libplist, nested arrays built
 * through its API, and binary files put together byte by byte where an exact object layout
 * matters, as for cycles and shared objects. Data then goes through fromFile or fromData, which
 * give either a plist or an empty optional with a reason in the error string. The error tests look
 * for part of that reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/TemporaryFolder.h"
#include "host/PDRInfoPlist.h"

namespace pendra {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kInfoPlist = fs::path(PENDRA_FIXTURES_DIR) / "plist" / "Info.plist";

using ScratchDirectory = test::TemporaryFolder;

std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// unique_ptr skips the deleter for null, so a failed parse that leaves the root null needs no
// extra check. Freeing a root frees the whole tree below it.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::string toBinary(plist_t root) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The length is passed because binary data holds zero bytes, at which a plain char pointer
    // would end. libplist allocated the buffer, so it is copied before it is given back to be
    // freed.
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    return binary;
}

// The fixture in the binary form a build writes into an app bundle.
std::string binaryInfoPlist() {
    std::string xml = readFile(kInfoPlist);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    PlistPtr owner(root);
    EXPECT_NE(root, nullptr);
    return root ? toBinary(root) : std::string();
}

// A binary property list whose root dictionary holds arrays nested `depth` deep.
std::string nestedBinary(int depth) {
    plist_t inner = plist_new_array();
    // Starts at 1 because the innermost array already counts: depth 3 gives [[[]]].
    for (int i = 1; i < depth; ++i) {
        plist_t outer = plist_new_array();
        // The outer array takes over the inner one, so in the end the root alone has to be freed.
        plist_array_append_item(outer, inner);
        inner = outer;
    }
    PlistPtr root(plist_new_dict());
    plist_dict_set_item(root.get(), "deep", inner);
    return toBinary(root.get());
}

// A binary property list assembled object by object: `objects` are encoded objects that refer
// to one another by one-byte index; object 0 is the root.
std::string assembleBinary(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::size_t table = out.size();
    for (std::size_t offset : offsets) {
        // Two bytes, high one first: offset 300 becomes 1 and 44. That limits the objects to the
        // first 65,536 bytes.
        out += static_cast<char>(offset >> 8);
        out += static_cast<char>(offset & 0xFF);
    }
    std::string trailer(32, '\0');
    trailer[6] = 2;  // offset size
    trailer[7] = 1;  // reference size
    auto putNumber = [&](std::size_t at, std::uint64_t number) {
        // Fills eight bytes from the last to the first, so the number ends up big-endian: 3 at
        // position 8 sets byte 15 and leaves 8 to 14 zero.
        for (int i = 7; i >= 0; --i, number >>= 8) trailer[at + i] = static_cast<char>(number);
    };
    putNumber(8, objects.size());
    putNumber(16, 0);
    putNumber(24, table);
    return out + trailer;
}

// Builds from integers because values such as 0xD1 do not fit a signed char without narrowing, and
// a zero stays part of the string, where a literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
}

// { "a": date } with the date as seconds since 2001.
std::string binaryWithDate(double seconds) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    std::string date = bytes({0x33});
    for (int i = 7; i >= 0; --i) date += static_cast<char>(bits >> (8 * i));
    // The dictionary has one pair: key object 1, value object 2. The key literal is split because
    // in "\x51a" the a would be read as another hex digit.
    return assembleBinary({bytes({0xD1, 1, 2}), "\x51" "a", date});
}

// { "a": [[...]] } where each array holds the next one twice: a few hundred bytes that
// expand to 2^depth arrays.
std::string selfSharingBinary(int depth) {
    std::vector<std::string> objects = {bytes({0xD1, 1, 2}), "\x51" "a"};
    for (int level = 0; level < depth; ++level) {
        // The dictionary is object 0, the key 1 and the first array 2, so the array of level 0
        // points at 3. The empty array pushed after the loop has index 2 + depth and ends the
        // chain. One-byte references allow a depth of at most 253.
        int next = 3 + level;
        objects.push_back(bytes({0xA2, next, next}));
    }
    objects.push_back(bytes({0xA0}));
    return assembleBinary(objects);
}

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>\n";
}

// On failure the test is marked failed but goes on with an empty plist, so the getters can still
// be called.
PDRInfoPlist plistWith(const std::string& dictBody) {
    std::string error;
    std::optional<PDRInfoPlist> plist =
        PDRInfoPlist::fromData(xmlPlist("<dict>" + dictBody + "</dict>"), error);
    EXPECT_TRUE(plist.has_value()) << error << " for " << dictBody;
    return plist.value_or(PDRInfoPlist());
}

// Shared by the XML and the binary test, so both forms have to give the same values and the same
// types. A failed ASSERT leaves just this function.
void expectFixtureEntries(const PDRInfoPlist& plist) {
    EXPECT_EQ(plist.bundleDisplayName(), "Space Pong");
    EXPECT_EQ(plist.bundleExecutable(), "SpacePong");
    EXPECT_EQ(plist.bundleIdentifier(), "com.example.spacepong");
    EXPECT_EQ(plist.launchStoryboardName(), "LaunchScreen");
    EXPECT_EQ(plist.supportedInterfaceOrientations(),
              (std::vector<std::string>{"UIInterfaceOrientationLandscapeRight",
                                        "UIInterfaceOrientationLandscapeLeft"}));
    EXPECT_FALSE(plist.applicationExitsOnSuspend());
    EXPECT_FALSE(plist.viewControllerBasedStatusBarAppearance());
    EXPECT_EQ(plist.firstURLScheme(), "spacepong");

    const Dictionary& entries = plist.entries();
    EXPECT_EQ(entries.size(), 12u);
    const Value* requiresPhone = entries.find("LSRequiresIPhoneOS");
    ASSERT_NE(requiresPhone, nullptr);
    EXPECT_TRUE(requiresPhone->isBool() && requiresPhone->asBool());
    const Value* family = entries.find("UIDeviceFamily");
    ASSERT_NE(family, nullptr);
    ASSERT_TRUE(family->isArray());
    EXPECT_EQ(family->asArray(), (Array{1, 2}));
    EXPECT_TRUE(family->asArray()[0].isInteger());

    const Value* tuning = entries.find("SpacePongTuning");
    ASSERT_NE(tuning, nullptr);
    ASSERT_TRUE(tuning->isDictionary());
    EXPECT_EQ(tuning->asDictionary().keys(),
              (std::vector<std::string>{"gravity", "lifeBonus", "seasonStart", "seed", "levels"}));
    const Value& gravity = *tuning->get("gravity");
    EXPECT_TRUE(gravity.isDouble());
    EXPECT_DOUBLE_EQ(gravity.asDouble(), 9.81);
    const Value& lifeBonus = *tuning->get("lifeBonus");
    EXPECT_TRUE(lifeBonus.isInteger());
    EXPECT_EQ(lifeBonus.asInteger(), -7);
    const Value& seasonStart = *tuning->get("seasonStart");
    ASSERT_TRUE(seasonStart.isDate());
    // Binary lists count dates from 2001, 978,307,200 seconds after 1970, so the stored
    // 730,987,200 and the XML text must both come out as this number.
    EXPECT_DOUBLE_EQ(seasonStart.asDate().secondsSince1970, 1709294400.0);
    const Value& seed = *tuning->get("seed");
    ASSERT_TRUE(seed.isBytes());
    EXPECT_EQ(seed.asBytes(), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    const Value& levels = *tuning->get("levels");
    EXPECT_TRUE(levels.isArray() && levels.asArray().empty());
}

TEST(InfoPlistTest, ReadsAnXmlInfoPlist) {
    std::string error;
    std::optional<PDRInfoPlist> plist = PDRInfoPlist::fromFile(kInfoPlist, error);
    ASSERT_TRUE(plist.has_value()) << error;
    EXPECT_EQ(plist->entries().keyAt(0), "CFBundleDisplayName");
    expectFixtureEntries(*plist);
}

TEST(InfoPlistTest, ReadsABinaryInfoPlist) {
    ScratchDirectory directory;
    std::string binary = binaryInfoPlist();
    // Makes sure the input really is binary; an XML copy would pass the rest as well.
    ASSERT_EQ(binary.substr(0, 8), "bplist00");
    std::string error;
    std::optional<PDRInfoPlist> plist =
        PDRInfoPlist::fromFile(directory.write("Info.plist", binary), error);
    ASSERT_TRUE(plist.has_value()) << error;
    expectFixtureEntries(*plist);
}

// file is a function because the path depends on the folder made new for each case; reason is a
// part of the expected message.
struct BrokenCase {
    const char* what;
    std::function<fs::path(const ScratchDirectory&)> file;
    const char* reason;
};

TEST(InfoPlistTest, UnreadableFilesGiveErrors) {
    const std::string xml = readFile(kInfoPlist);
    const std::string binary = binaryInfoPlist();
    auto written = [](std::string data) {
        // Captures the data by value, as the inner lambda runs long after written has returned.
        return [data](const ScratchDirectory& d) { return d.write("Info.plist", data); };
    };
    std::string deepXml;
    for (int i = 0; i < 1000; ++i) deepXml += "<array>";
    for (int i = 0; i < 1000; ++i) deepXml += "</array>";

    // The two nested binary cases differ in which limit they meet: 600 arrays are few objects but
    // too deep, while 20,000 are refused for their number, although they are nested deeper still.
    const std::vector<BrokenCase> cases = {
        {"missing file", [](const ScratchDirectory& d) { return d.path() / "Info.plist"; },
         "no such file"},
        {"a directory", [](const ScratchDirectory& d) { return d.path(); }, "no such file"},
        {"empty file", written(""), "empty"},
        {"truncated XML", written(xml.substr(0, xml.size() / 2)), "not a property list"},
        {"truncated binary", written(binary.substr(0, binary.size() / 2)), "not a property list"},
        {"binary header only", written("bplist00"), "not a property list"},
        {"mismatched XML tags", written(xmlPlist("<dict><key>a</key><string>x</dict>")),
         "not a property list"},
        {"not a property list at all", written("CFBundleDisplayName = Game;"),
         "not a property list"},
        {"an XML root array", written(xmlPlist("<array><string>a</string></array>")),
         "not a dictionary"},
        {"an XML root string", written(xmlPlist("<string>a</string>")), "not a dictionary"},
        {"XML nested too deeply", written(xmlPlist("<dict><key>a</key>" + deepXml + "</dict>")),
         "nests too deeply"},
        {"binary nested too deeply", written(nestedBinary(600)), "nests too deeply"},
        {"binary with too many objects", written(nestedBinary(20000)), "too many objects"},
    };
    for (const BrokenCase& c : cases) {
        ScratchDirectory directory;
        fs::path file = c.file(directory);
        std::string error;
        EXPECT_FALSE(PDRInfoPlist::fromFile(file, error).has_value()) << c.what;
        EXPECT_THAT(error, HasSubstr(file.string())) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
}

TEST(InfoPlistTest, SharedObjectsThatExpandTooMuchAreRefused) {
    // 24 levels of doubling make 2^24 = 16,777,216 leaves from 172 bytes, so a limit on file size
    // or object count would not catch this.
    const std::string tiny = selfSharingBinary(24);
    ASSERT_LT(tiny.size(), 300u);
    std::string error;
    EXPECT_FALSE(PDRInfoPlist::fromData(tiny, error).has_value());
    EXPECT_THAT(error, HasSubstr("expands too much"));

    // Sharing on a small scale is ordinary and still read: 2^6 leaves.
    std::optional<PDRInfoPlist> shallow = PDRInfoPlist::fromData(selfSharingBinary(6), error);
    ASSERT_TRUE(shallow.has_value()) << error;
    const Value* level = shallow->entries().find("a");
    // Follows the second reference at each level, as the first and second name the same object;
    // after six steps it stands on the empty array.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(level != nullptr && level->isArray() && level->asArray().size() == 2u);
        level = &level->asArray()[1];
    }
    EXPECT_TRUE(level->isArray() && level->asArray().empty());
}

TEST(InfoPlistTest, MalformedObjectReferencesAreRefused) {
    // The first array refers to object 0, the dictionary that holds it, which makes a cycle. In
    // the second, index 9 is out of range as the objects end at 2. The string announces 255
    // characters and has one.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an array that holds its own dictionary", assembleBinary({bytes({0xD1, 1, 2}), "\x51" "a",
                                                             bytes({0xA1, 0})})},
        {"a reference past the last object",
         assembleBinary({bytes({0xD1, 1, 2}), "\x51" "a", bytes({0xA1, 9})})},
        {"a string longer than the file", assembleBinary({bytes({0xD1, 1, 2}), "\x51" "a",
                                                          bytes({0x5F, 0x10, 0xFF, 'x'})})},
        // libplist would abort on the key; a value may hold the character.
        {"a UTF-16 key holding U+0000", assembleBinary({bytes({0xD1, 1, 2}),
                                                        bytes({0x62, 0x00, 0xE9, 0x00, 0x00}),
                                                        "\x51" "x"})},
    };
    for (const auto& [what, data] : cases) {
        std::string error;
        EXPECT_FALSE(PDRInfoPlist::fromData(data, error).has_value()) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(InfoPlistTest, DatesFarFrom2001AreRefusedAndNearOnesRead) {
    constexpr double kYear = 365.25 * 86400;
    // 70 years on either side are refused, and 60 before 2001 is read further down. Any ordered
    // comparison with NaN is false, so a check for "too small or too large" alone would let it
    // through.
    for (double seconds : {1e12, -1e12, 70 * kYear, -70 * kYear, std::nan("")}) {
        std::string error;
        EXPECT_FALSE(PDRInfoPlist::fromData(binaryWithDate(seconds), error).has_value())
            << seconds;
        EXPECT_THAT(error, HasSubstr("date")) << seconds;
    }
    for (const char* text : {"9999-12-31T23:59:59Z", "1800-01-01T00:00:00Z", "2001-13-01T00:00:00Z",
                             "tomorrow"}) {
        std::string error;
        std::string xml = xmlPlist("<dict><key>a</key><date>" + std::string(text) +
                                   "</date></dict>");
        EXPECT_FALSE(PDRInfoPlist::fromData(xml, error).has_value()) << text;
        EXPECT_THAT(error, HasSubstr("date")) << text;
    }

    std::string error;
    std::optional<PDRInfoPlist> binary = PDRInfoPlist::fromData(binaryWithDate(-60 * kYear), error);
    ASSERT_TRUE(binary.has_value()) << error;
    ASSERT_TRUE(binary->entries().find("a")->isDate());
    // 60 years of 31,557,600 seconds before 2001 gives 978,307,200 - 1,893,456,000 = -915,148,800;
    // dates before 1970 are negative.
    EXPECT_NEAR(binary->entries().find("a")->asDate().secondsSince1970, 978307200 - 60 * kYear, 1);
    std::optional<PDRInfoPlist> xml = PDRInfoPlist::fromData(
        xmlPlist("<dict><key>a</key><date>2068-12-31T23:59:59Z</date></dict>"), error);
    ASSERT_TRUE(xml.has_value()) << error;
    // The end of 2068 lies 36,160 days after the start of 1970, and 36,160 x 86,400 less one
    // second is this value.
    EXPECT_DOUBLE_EQ(xml->entries().find("a")->asDate().secondsSince1970, 3124223999.0);
}

TEST(InfoPlistTest, BinaryRootThatIsNotADictionaryIsRefused) {
    PlistPtr root(plist_new_array());
    std::string error;
    EXPECT_FALSE(PDRInfoPlist::fromData(toBinary(root.get()), error).has_value());
    EXPECT_THAT(error, HasSubstr("not a dictionary"));
}

TEST(InfoPlistTest, GettersGiveTheirDefaultsForMissingOrMistypedKeys) {
    // The first plist lacks the keys, the second has them with the wrong type; both must give the
    // same answers. The strings YES and NO are not taken as booleans, so NO leaves the status bar
    // flag at its default of true.
    for (const PDRInfoPlist& plist :
         {plistWith(""),
          plistWith("<key>CFBundleDisplayName</key><integer>1</integer>"
                    "<key>CFBundleExecutable</key><array/>"
                    "<key>CFBundleIdentifier</key><true/>"
                    "<key>UILaunchStoryboardName</key><dict/>"
                    "<key>UISupportedInterfaceOrientations</key>"
                    "<string>UIInterfaceOrientationPortrait</string>"
                    "<key>UIApplicationExitsOnSuspend</key><string>YES</string>"
                    "<key>UIViewControllerBasedStatusBarAppearance</key><string>NO</string>"
                    "<key>CFBundleURLTypes</key><dict/>")}) {
        EXPECT_EQ(plist.bundleDisplayName(), std::nullopt);
        EXPECT_EQ(plist.bundleExecutable(), std::nullopt);
        EXPECT_EQ(plist.bundleIdentifier(), std::nullopt);
        EXPECT_EQ(plist.launchStoryboardName(), std::nullopt);
        EXPECT_TRUE(plist.supportedInterfaceOrientations().empty());
        EXPECT_FALSE(plist.applicationExitsOnSuspend());
        EXPECT_TRUE(plist.viewControllerBasedStatusBarAppearance());
        EXPECT_EQ(plist.firstURLScheme(), std::nullopt);
    }
    EXPECT_TRUE(PDRInfoPlist().viewControllerBasedStatusBarAppearance());
}

TEST(InfoPlistTest, OrientationsKeepOnlyStrings) {
    PDRInfoPlist plist = plistWith(
        "<key>UISupportedInterfaceOrientations</key><array><integer>3</integer>"
        "<string>UIInterfaceOrientationPortrait</string><string>Sideways</string></array>");
    // The integer is dropped, but an unknown name such as Sideways is kept: the strings are not
    // checked against a list.
    EXPECT_EQ(plist.supportedInterfaceOrientations(),
              (std::vector<std::string>{"UIInterfaceOrientationPortrait", "Sideways"}));
}

TEST(InfoPlistTest, NumericFlags) {
    const std::vector<std::tuple<const char*, bool, bool>> cases = {
        // value, exits on suspend, view-controller-based status bar appearance
        {"<true/>", true, true},
        {"<false/>", false, false},
        {"<integer>1</integer>", true, true},
        {"<integer>0</integer>", false, false},
        {"<real>0.5</real>", false, true},
    };
    // 0.5 parts the two getters: exits reads false while the status bar flag reads true.
    for (const auto& [value, exits, controllerBased] : cases) {
        PDRInfoPlist plist =
            plistWith(std::string("<key>UIApplicationExitsOnSuspend</key>") + value +
                      "<key>UIViewControllerBasedStatusBarAppearance</key>" + value);
        EXPECT_EQ(plist.applicationExitsOnSuspend(), exits) << value;
        EXPECT_EQ(plist.viewControllerBasedStatusBarAppearance(), controllerBased) << value;
    }
}

TEST(InfoPlistTest, FirstURLScheme) {
    // The first entry alone is looked at, so a scheme in the second dictionary is not found.
    // Within its schemes, values that are not strings are passed over: 1 is skipped and mygame
    // returned.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"<array/>", std::nullopt},
        {"<array><dict/><dict><key>CFBundleURLSchemes</key><array><string>b</string></array>"
         "</dict></array>",
         std::nullopt},
        {"<array><dict><key>CFBundleURLSchemes</key><array/></dict></array>", std::nullopt},
        {"<array><string>a</string></array>", std::nullopt},
        {"<array><dict><key>CFBundleURLSchemes</key><array><integer>1</integer>"
         "<string>mygame</string></array></dict></array>",
         "mygame"},
    };
    for (const auto& [types, scheme] : cases) {
        EXPECT_EQ(plistWith(std::string("<key>CFBundleURLTypes</key>") + types).firstURLScheme(),
                  scheme)
            << types;
    }
}

}  // namespace
}  // namespace pendra
