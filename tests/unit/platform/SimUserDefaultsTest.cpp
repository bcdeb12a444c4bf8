/*
 * Checks a key-value store that keeps changes in memory and writes them to a JSON file on
 * synchronize. Reloading drops the memory and reads the file again, which stands in for a restart
 * of the program. Most tests therefore set values, synchronize, reload and read back. Problems
 * show up in the return value of synchronize and as lines in the shared log, whose count and
 * opening words are checked.
 */
#include "platform/sim/SimUserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"
#include "value/Json.h"
#include "support/TemporaryFolder.h"

namespace pendra {
namespace {

namespace fs = std::filesystem;

// Points the shared store at a fresh folder for each test. Tests reach the file directly through
// its path to damage it or to compare its bytes.
class SimUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        sim::setUserDefaultsDirectory(folder);
        file = folder / sim::SimUserDefaults::kFileName;
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the store has left the temporary folder by the
        // time that folder goes away.
        sim::resetUserDefaults();
    }

    // Binary mode and stream iterators give the exact bytes, including line ends and invalid
    // UTF-8. A file that cannot be opened yields an empty string.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // A reference to the one store the whole process shares, so values would carry over between
    // tests without the resets.
    platform::UserDefaults& defaults = platform::standardUserDefaults();
    test::TemporaryFolder scratch{"pendra-defaults"};
    // Initialised from scratch, so it must stay declared after it. The file path is filled in by
    // SetUp.
    fs::path folder = scratch.path();
    fs::path file;
};

TEST_F(SimUserDefaultsTest, SynchronizedValuesSurviveARestartAndOthersDoNot) {
    // The integer is -(2^53 + 1), which a double cannot hold; a store that passed numbers through
    // double would return one ending in 992.
    const std::pair<const char*, Value> cases[] = {
        {"string", Value("a/b \"quoted\" caf\xC3\xA9")},
        {"integer", Value(-9007199254740993LL)},
        {"double", Value(0.25)},
        {"boolean", Value(true)},
        {"array", Value(Array{Value(1), Value("two"), Value(Array{})})},
        {"dictionary", Value(Dictionary{{"z", 1}, {"a", Dictionary{{"nested", false}}}})},
    };
    // The folder is made on first write.
    sim::setUserDefaultsDirectory(folder / "not" / "yet");
    for (const auto& [key, value] : cases) defaults.setObject(value, key);
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject(Value("never synchronized"), "late");
    // Overwrites a synchronized key in memory only, so the reload must bring the earlier text
    // back.
    defaults.setObject(Value("changed"), "string");

    sim::reloadUserDefaults();
    for (const auto& [key, value] : cases) EXPECT_EQ(defaults.objectForKey(key), value) << key;
    EXPECT_EQ(defaults.objectForKey("late"), std::nullopt);
    EXPECT_TRUE(sim::log().lines().empty());
}

TEST_F(SimUserDefaultsTest, NullRemovesAndValuesJSONCannotHoldAreRefused) {
    defaults.setObject(Value("kept"), "key");
    // Bytes and dates have no JSON form. Each refusal leaves the value already stored under the
    // key untouched and adds one log line.
    defaults.setObject(Value(Bytes{1, 2}), "key");
    defaults.setObject(Value(Date{12}), "key");
    EXPECT_EQ(defaults.objectForKey("key"), Value("kept"));
    ASSERT_EQ(sim::log().lines().size(), 2u);
    for (const auto& line : sim::log().lines()) {
        // rfind with position 0 matches only at the start of the line. The reason that follows is
        // left open.
        EXPECT_EQ(line.rfind("SimUserDefaults: refusing the value for key 'key': ", 0), 0u) << line;
    }
    defaults.setObject(Value(), "key");
    EXPECT_EQ(defaults.objectForKey("key"), std::nullopt);
    // Both refusals came before the accepted removal of the same key, and here they no longer make
    // synchronize fail.
    ASSERT_TRUE(defaults.synchronize());
    sim::reloadUserDefaults();
    EXPECT_EQ(defaults.objectForKey("key"), std::nullopt);
}

// A store answers what it keeps, not what it was given: the same before and after a restart,
// and the same as the desktop store, which keeps JSON text.
TEST_F(SimUserDefaultsTest, ValuesAreAnsweredInTheFormTheyAreKeptIn) {
    const std::pair<const char*, Value> cases[] = {
        {"whole double", Value(2.0)},
        {"negative zero", Value(-0.0)},
        {"nested", Value(Array{Value(3.0), Value(Dictionary{{"n", Value(nullptr)}})})},
    };
    for (const auto& [key, value] : cases) defaults.setObject(value, key);
    std::vector<std::string> before;
    for (const auto& [key, value] : cases) {
        // Compares written JSON rather than values, so that a change of form, such as 2.0 turning
        // into 2 only after a reload, shows up as different text.
        before.push_back(json::write(*defaults.objectForKey(key)).text.value_or("?"));
    }
    ASSERT_TRUE(defaults.synchronize());
    sim::reloadUserDefaults();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::optional<Value> after = defaults.objectForKey(cases[i].first);
        ASSERT_TRUE(after.has_value()) << cases[i].first;
        EXPECT_EQ(json::write(*after).text.value_or("?"), before[i]) << cases[i].first;
    }
    // The whole double 2.0 comes back as an integer, and the equal texts above mean it was already
    // written that way before the reload.
    EXPECT_TRUE(defaults.objectForKey("whole double")->isInteger());
}

TEST_F(SimUserDefaultsTest, ARefusedValueFailsTheNextSynchronize) {
    defaults.setObject(Value("kept"), "key");
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject(Value(Bytes{1}), "key");
    // The refusal itself returns nothing to the caller, so synchronize is where it is reported.
    // The next accepted value for the key clears the failure.
    EXPECT_FALSE(defaults.synchronize());
    defaults.setObject(Value("next"), "key");
    EXPECT_TRUE(defaults.synchronize());
}

TEST_F(SimUserDefaultsTest, AFailedWriteLeavesTheOldStoreWhole) {
    defaults.setObject(Value("old"), "key");
    ASSERT_TRUE(defaults.synchronize());
    // Kept as raw bytes, to show later that the failed write did not alter the file at all.
    const std::string before = contents(file);
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file);  // no temp file left behind

    // A folder where the temp file would go makes the write fail before the store is touched.
    fs::path temp = file;
    // Appends to the file name instead of adding a path component, giving the neighbour that the
    // store uses while writing. The test depends on this exact suffix.
    temp += ".tmp";
    fs::create_directory(temp);
    defaults.setObject(Value("new"), "key");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(contents(file), before);
    ASSERT_EQ(sim::log().lines().size(), 1u);
    // Only the start is compared, because the reason after it comes from the failed file operation
    // and may vary.
    EXPECT_EQ(sim::log().lines()[0].rfind(
                  "SimUserDefaults: could not write '" + file.string() + "': ", 0),
              0u)
        << sim::log().lines()[0];

    // The change is still pending and goes through once the way is clear.
    fs::remove(temp);
    // No value is set again before this call, so a store that forgot its pending change after the
    // failure would lose "new".
    EXPECT_TRUE(defaults.synchronize());
    sim::reloadUserDefaults();
    EXPECT_EQ(defaults.objectForKey("key"), Value("new"));
}

TEST_F(SimUserDefaultsTest, AFolderThatCannotBeMadeFailsTheWriteCleanly) {
    // A regular file in the middle of the path makes it impossible to create the folder below it.
    writeFile(folder / "plain", "x");
    sim::setUserDefaultsDirectory(folder / "plain" / "sub");
    defaults.setObject(Value(1), "key");
    EXPECT_FALSE(defaults.synchronize());
    // The failed write must not discard the value held in memory.
    EXPECT_EQ(defaults.objectForKey("key"), Value(1));
    ASSERT_EQ(sim::log().lines().size(), 1u);
    EXPECT_EQ(sim::log().lines()[0].rfind("SimUserDefaults: could not write '", 0), 0u);
}

TEST_F(SimUserDefaultsTest, AnUnreadableStoreIsLoggedTreatedAsEmptyAndKeptUntilAWrite) {
    // The last row's text is unused: the loop recognises that name and puts a folder where the
    // file should be.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "PDRUUID=abc"},
        {"empty", ""},
        {"truncated", "{\"PDRUUID\":\"ab"},
        {"not an object", "[\"PDRUUID\"]"},
        {"invalid UTF-8", "{\"PDRUUID\":\"\xFF\xFE\"}"},
        {"a folder", ""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Each case counts its own log lines, so those of the case before have to go first.
        sim::log().clear();
        fs::remove_all(file);
        if (std::string(name) == "a folder") {
            fs::create_directory(file);
        } else {
            writeFile(file, text);
        }
        sim::reloadUserDefaults();

        EXPECT_EQ(defaults.objectForKey("PDRUUID"), std::nullopt);
        // Exactly one line per reload, even though the store has been read by then.
        ASSERT_EQ(sim::log().lines().size(), 1u);
        const std::string line = sim::log().lines()[0];
        EXPECT_EQ(
            line.rfind("SimUserDefaults: ignoring unreadable store '" + file.string() + "': ", 0),
            0u)
            << line;
        // Reading, removing nothing and synchronizing do not replace the file.
        defaults.removeObject("PDRUUID");
        // Removing an absent key leaves nothing to write, so synchronize succeeds without touching
        // the file. Writing an empty store here would destroy content that someone might still
        // recover.
        EXPECT_TRUE(defaults.synchronize());
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(contents(file), text);
        } else {
            EXPECT_TRUE(fs::is_directory(file));
        }
    }

    // A new value replaces the unreadable file with a good one.
    fs::remove_all(file);
    writeFile(file, "garbage");
    sim::reloadUserDefaults();
    defaults.setObject(Value("fresh"), "PDRUUID");
    ASSERT_TRUE(defaults.synchronize());
    // The reload of the garbage has logged a line, which would spoil the final check that the
    // rewritten file loads without complaint.
    sim::log().clear();
    sim::reloadUserDefaults();
    EXPECT_EQ(defaults.objectForKey("PDRUUID"), Value("fresh"));
    EXPECT_TRUE(sim::log().lines().empty());
}

TEST_F(SimUserDefaultsTest, ResetEmptiesThePerProcessStoreAndLeavesOtherFoldersAlone) {
    defaults.setObject(Value("mine"), "key");
    ASSERT_TRUE(defaults.synchronize());
    sim::resetUserDefaults();
    // After a reset the store uses a different file from the one in the test's folder.
    EXPECT_NE(sim::userDefaults().file(), file);
    EXPECT_EQ(defaults.objectForKey("key"), std::nullopt);
    defaults.setObject(Value("process"), "key");
    ASSERT_TRUE(defaults.synchronize());
    sim::resetUserDefaults();
    // Reloading after the second reset shows that the value is gone from disk as well; clearing
    // only the memory would let "process" come back.
    sim::reloadUserDefaults();
    EXPECT_EQ(defaults.objectForKey("key"), std::nullopt);
    // The first file was written before the store moved away, and neither reset may delete it.
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace pendra
