#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/desktop/DesktopUserDefaults.h"

namespace pendra::desktop {
namespace {

namespace fs = std::filesystem;

class DesktopUserDefaultsTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path directory() const { return folder.path() / "data"; }
};

std::vector<std::pair<std::string, Value>> sampleValues() {
    Array list{Value(1), Value("two"), Value(nullptr), Value(true)};
    Dictionary record{{"b", Value(2)}, {"a", Value("x/y")}, {"nested", Value(list)}};
    return {
        {"PDRUUID", Value("6F9619FF-8B86-4D11-B42D-00C04FC964FF")},
        {"empty", Value("")},
        {"text", Value("quotes \" and \\ and \xE2\x82\xAC")},
        {"integer", Value(std::int64_t{-9007199254740993})},
        {"double", Value(0.25)},
        {"flag", Value(false)},
        {"list", Value(list)},
        {"record", Value(record)},
        {"key'); DROP TABLE defaults; --", Value("still a key")},
    };
}

TEST_F(DesktopUserDefaultsTest, ValuesSurviveARestart) {
    {
        DesktopUserDefaults store(directory());
        for (const auto& [key, value] : sampleValues()) store.setObject(value, key);
        EXPECT_TRUE(store.synchronize());
        for (const auto& [key, value] : sampleValues())
            EXPECT_EQ(store.objectForKey(key), value) << key;
    }
    EXPECT_TRUE(fs::is_regular_file(directory() / DesktopUserDefaults::kFileName));
    DesktopUserDefaults reopened(directory());
    for (const auto& [key, value] : sampleValues()) {
        EXPECT_EQ(reopened.objectForKey(key), value) << key;
    }
    EXPECT_EQ(reopened.stringForKey("PDRUUID"), "6F9619FF-8B86-4D11-B42D-00C04FC964FF");
    EXPECT_FALSE(reopened.stringForKey("integer"));
    EXPECT_FALSE(reopened.objectForKey("missing"));
}

TEST_F(DesktopUserDefaultsTest, ReplacingAndRemovingKeys) {
    DesktopUserDefaults store(directory());
    store.setObject(Value("first"), "k");
    store.setObject(Value("second"), "k");
    EXPECT_EQ(store.objectForKey("k"), Value("second"));
    store.setObject(Value(nullptr), "k");
    EXPECT_FALSE(store.objectForKey("k"));
    store.setObject(Value(1), "j");
    store.removeObject("j");
    store.removeObject("never there");
    EXPECT_TRUE(store.synchronize());
    EXPECT_FALSE(DesktopUserDefaults(directory()).objectForKey("j"));
}

TEST_F(DesktopUserDefaultsTest, ValuesJsonCannotHoldAreRefused) {
    DesktopUserDefaults store(directory());
    store.setObject(Value("kept"), "k");
    store.setObject(Value(Bytes{1, 2, 3}), "k");
    EXPECT_FALSE(store.synchronize());
    store.setObject(Value(std::numeric_limits<double>::quiet_NaN()), "k");
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(store.objectForKey("k"), Value("kept"));
    store.setObject(Value("next"), "k");
    EXPECT_TRUE(store.synchronize());
}

TEST_F(DesktopUserDefaultsTest, ABrokenDatabaseIsMovedAsideAndReplaced) {
    fs::create_directories(directory());
    const std::string garbage = "this is not an SQLite database, just some text";
    std::ofstream(directory() / DesktopUserDefaults::kFileName) << garbage;

    DesktopUserDefaults store(directory());
    EXPECT_FALSE(store.objectForKey("k"));
    store.setObject(Value("fresh"), "k");
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(DesktopUserDefaults(directory()).objectForKey("k"), Value("fresh"));

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(directory())) {
        if (entry.path().filename().string().starts_with("UserDefaults.sqlite.corrupt-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside.front());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(DesktopUserDefaultsTest, AnUnusableFolderFailsQuietly) {
    fs::create_directories(folder.path());
    std::ofstream(directory()) << "a file where the folder should be";
    DesktopUserDefaults store(directory());
    EXPECT_FALSE(store.objectForKey("k"));
    store.setObject(Value("v"), "k");
    EXPECT_FALSE(store.synchronize());
}

TEST_F(DesktopUserDefaultsTest, ThreadsShareOneStore) {
    DesktopUserDefaults store(directory());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                store.setObject(Value(std::int64_t{i}), key);
                EXPECT_EQ(store.objectForKey(key), Value(std::int64_t{i}));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    DesktopUserDefaults reopened(directory());
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(reopened.objectForKey("t" + std::to_string(t) + "-24"), Value(std::int64_t{24}));
    }
}

}  // namespace
}  // namespace pendra::desktop
