/*
 * Runs a DesktopUserDefaults store against a real folder on disk and checks what its callers see,
 * both at once and after the store is opened again. Persistence is tested by making a second store
 * on the same directory, not by looking inside the database. Failures are read through
 * synchronize(), which is false after a write that was refused or could not be kept. The later
 * tests upset the surroundings instead: garbage in the file, a folder without write permission, a
 * plain file in the folder's place, and four threads writing together.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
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
    // The fixture does not create this subfolder, so a test that opens a store straight away also
    // relies on the store to make it.
    fs::path directory() const { return folder.path() / "data"; }
};

std::vector<std::pair<std::string, Value>> sampleValues() {
    // Null is kept as an element of an array, although a bare null handed to setObject() removes
    // the key.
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
        // The inner scope destroys this store before the next one opens, so the values compared
        // afterwards come from the file and not from memory.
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
    // The key exists but holds a number: stringForKey() gives nothing for another type and does
    // not convert.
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
    // Removing an absent key is not a failure, so the synchronize() that follows still returns
    // true.
    store.removeObject("never there");
    EXPECT_TRUE(store.synchronize());
    EXPECT_FALSE(DesktopUserDefaults(directory()).objectForKey("j"));
}

TEST_F(DesktopUserDefaultsTest, ValuesJsonCannotHoldAreRefused) {
    DesktopUserDefaults store(directory());
    store.setObject(Value("kept"), "k");
    // A refused write leaves the earlier value in place and shows up as false from the next
    // synchronize().
    store.setObject(Value(Bytes{1, 2, 3}), "k");
    EXPECT_FALSE(store.synchronize());
    store.setObject(Value(std::numeric_limits<double>::quiet_NaN()), "k");
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(store.objectForKey("k"), Value("kept"));
    // A refusal does not stick: once a later write goes through, synchronize() is true again.
    store.setObject(Value("next"), "k");
    EXPECT_TRUE(store.synchronize());
}

TEST_F(DesktopUserDefaultsTest, BrokenDatabasesAreMovedAsideAndReplaced) {
    // Two breakages in a row, as fast as they come: both copies are kept, whatever the clock.
    const std::vector<std::string> garbage = {"this is not an SQLite database, just some text",
                                              "nor is this one"};
    for (const std::string& text : garbage) {
        fs::create_directories(directory());
        // The temporary stream is flushed and closed at the end of this statement, before the
        // store opens the file. On the second pass it truncates the good database left by the
        // first, so the file is broken again.
        std::ofstream(directory() / DesktopUserDefaults::kFileName) << text;
        DesktopUserDefaults store(directory());
        EXPECT_FALSE(store.objectForKey("k"));
        store.setObject(Value("fresh"), "k");
        EXPECT_TRUE(store.synchronize());
        EXPECT_EQ(DesktopUserDefaults(directory()).objectForKey("k"), Value("fresh"));
    }

    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(directory())) {
        if (entry.path().filename().string().starts_with("UserDefaults.sqlite.corrupt-")) {
            std::ifstream in(entry.path());
            aside.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Directory iteration has no fixed order, so both lists are sorted before they are compared.
    std::sort(aside.begin(), aside.end());
    std::vector<std::string> expected = garbage;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(aside, expected);
}

TEST_F(DesktopUserDefaultsTest, TheDatabaseAndItsJournalsAreThisUsersAlone) {
    DesktopUserDefaults store(directory());
    store.setObject(Value("v"), "k");
    ASSERT_TRUE(store.synchronize());
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(directory())) {
        // The mask keeps just the permission bits for owner, group and others: 0600 passes, 0644
        // does not.
        fs::perms mode = entry.status().permissions() & fs::perms::all;
        EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << entry.path();
        ++checked;
    }
    // The store is still open here, which matters because SQLite normally deletes the write-ahead
    // log when the last connection closes. The lower bound also keeps the loop from passing on an
    // empty folder.
    EXPECT_GE(checked, 2) << "the database and its write-ahead log";
}

TEST_F(DesktopUserDefaultsTest, AReadOnlyFolderStillGivesTheStoredValues) {
    {
        DesktopUserDefaults store(directory());
        store.setObject(Value("6F9619FF-8B86-4D11-B42D-00C04FC964FF"), "PDRUUID");
        ASSERT_TRUE(store.synchronize());
    }
    // Mode 0500 lets the owner list and enter the folder but not create files in it, journals
    // included.
    ASSERT_EQ(::chmod(directory().c_str(), 0500), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);  // so the child can reach it
    int status = test::inProcessThatCannotWrite(directory(), [this] {
        DesktopUserDefaults store(directory());
        // Each check has its own return code, so a failed comparison of the status names the step:
        // 3 means synchronize() claimed success.
        if (store.stringForKey("PDRUUID") != "6F9619FF-8B86-4D11-B42D-00C04FC964FF") return 1;
        if (store.objectForKey("missing")) return 2;
        store.setObject(Value("other"), "PDRUUID");
        if (store.synchronize()) return 3;  // a change that cannot be kept is not a success
        // The change that could not be kept must not show in memory either.
        if (store.stringForKey("PDRUUID") != "6F9619FF-8B86-4D11-B42D-00C04FC964FF") return 4;
        return 0;
    });
    ::chmod(directory().c_str(), 0700);
    EXPECT_EQ(status, 0);
    // Nothing was set aside or added: the folder holds the database alone.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{DesktopUserDefaults::kFileName});
}

TEST_F(DesktopUserDefaultsTest, AnUnusableFolderFailsQuietly) {
    fs::create_directories(folder.path());
    // A regular file now holds the name, so the directory cannot be created. Reads then find
    // nothing, and the failed write is reported by synchronize() alone.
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
        // The index is captured by value because the loop changes it while the threads run. Keys
        // such as "t2-7" differ between threads, so a thread reading back its key must find its
        // own value.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "t";
                key += std::to_string(t);
                key += '-';
                key += std::to_string(i);
                store.setObject(Value(std::int64_t{i}), key);
                EXPECT_EQ(store.objectForKey(key), Value(std::int64_t{i}));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // No synchronize() came before this and the first store is still open, so the writes must
    // already be visible to a second store.
    DesktopUserDefaults reopened(directory());
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(reopened.objectForKey(std::string("t") + std::to_string(t) + "-24"), Value(std::int64_t{24}));
    }
}

}  // namespace
}  // namespace pendra::desktop
