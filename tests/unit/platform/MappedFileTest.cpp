/*
 * Checks two ways to get at a file's bytes, a mapping object and a function that reads the whole
 * file, and expects both to accept and refuse the same paths. Each test writes its inputs into a
 * temporary folder of its own. A failed open is reported through the object's state and error
 * text, or through an empty optional, so callers have to ask before they use the bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/MappedFile.h"
#include "support/TemporaryFolder.h"

namespace pendra::platform {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running with an empty folder path.
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    std::string write(const std::string& name, const std::string& text) const {
        return folder_.write(name, text).string();
    }

    // Copies the bytes, so the string stays valid after the mapping is gone. The length is passed
    // along because mapped data has no terminating zero.
    static std::string text(const MappedFile& file) {
        return {reinterpret_cast<const char*>(file.data()), file.size()};
    }

    ::pendra::test::TemporaryFolder folder_{"pendra-mapped"};
    // Initialised from folder_, which therefore has to be declared first.
    fs::path dir_ = folder_.path();
};

TEST_F(MappedFileTest, MapsTheWholeRegularFile) {
    // 12305 bytes, not a multiple of 4096, so a size rounded to such pages would be noticed.
    const std::string content(3 * 4096 + 17, 'x');
    const MappedFile file(write("clip.mp4", content));
    ASSERT_TRUE(file.isOpen()) << file.error();
    EXPECT_TRUE(file.error().empty());
    EXPECT_EQ(text(file), content);

    const auto whole = readRegularFile(write("copy.bin", content));
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), content);
}

// POSIX mmap rejects a length of 0, so an empty file needs its own path. Success has to be judged
// by isOpen(), since data() is null here too.
TEST_F(MappedFileTest, EmptyFileIsOpenWithNoBytes) {
    const std::string path = write("empty.mp3", "");
    const MappedFile file(path);
    EXPECT_TRUE(file.isOpen()) << file.error();
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.data(), nullptr);

    const auto whole = readRegularFile(path);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->empty());
}

// None of these may be opened: a FIFO would block the caller, a device would be read.
TEST_F(MappedFileTest, RefusesWhatIsNotAReadableRegularFile) {
    const std::string fifo = (dir_ / "pipe.mp4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The explicit length 9 keeps the zero byte inside the last name. Passed on as a C string it
    // would end at "clip" and name another file.
    const std::string cases[] = {
        (dir_ / "missing.mp4").string(), dir_.string(), fifo, "/dev/zero", "",
        std::string("clip\0.mp4", 9),
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        const MappedFile file(path);
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.error().empty());
        EXPECT_EQ(file.data(), nullptr);
        EXPECT_EQ(file.size(), 0u);
        EXPECT_FALSE(readRegularFile(path));
    }
}

TEST_F(MappedFileTest, MovingHandsTheMappingOver) {
    MappedFile first(write("a.wav", "first"));
    MappedFile moved(std::move(first));
    EXPECT_EQ(text(moved), "first");
    EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move)

    // The target already holds a mapping of its own, which the assignment has to replace.
    MappedFile second(write("b.wav", "second"));
    second = std::move(moved);
    EXPECT_EQ(text(second), "first");
}

// Such files state a size of 0 but have content.
TEST_F(MappedFileTest, ReadingGoesToTheEndRatherThanTheStatedSize) {
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";
    // A reader that sized its buffer from the file status alone would return nothing here.
    const auto whole = readRegularFile("/proc/self/status");
    ASSERT_TRUE(whole);
    EXPECT_NE(std::string(whole->begin(), whole->end()).find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace pendra::platform
