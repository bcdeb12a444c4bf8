#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {
namespace {

namespace fs = std::filesystem;

// A temporary folder that cannot be made gives way to a private one of the run, and that one
// is gone once the program has ended.
TEST(DesktopFolders, TheFallbackTemporaryFolderGoesWithTheProgram) {
    test::TemporaryFolder scratch;
    const fs::path blocked = scratch.write("not-a-folder", "a file where the folder should be");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        DesktopOptions options;
        options.temporaryDirectory = (blocked / "tmp").string();
        setDesktopOptions(options);
        const std::string used = platform::temporaryDirectory();
        std::ofstream(fs::path(used) / "left.txt") << "a file the app left behind";
        if (::write(pipeEnds[1], used.data(), used.size()) < 0) std::_Exit(1);
        ::close(pipeEnds[1]);
        std::exit(0);  // an ordinary end of the program
    }
    ::close(pipeEnds[1]);
    std::string used;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) used.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_FALSE(used.empty());
    EXPECT_NE(used, (blocked / "tmp").string());
    EXPECT_FALSE(fs::exists(used)) << used;
}

}  // namespace
}  // namespace pendra::desktop
