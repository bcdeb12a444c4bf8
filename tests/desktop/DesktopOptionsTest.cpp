/*
 * Checks how the desktop program reads its command line and derives its defaults: window size,
 * D-Bus application id, and data and temporary folders. parseCommandLine() yields either a command
 * line or an error text, and the tests look at one or the other. Most cases are table rows, so a
 * new rule usually needs just another row. The folder test changes environment variables through
 * an override object before it asks for the paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {
namespace {

using Action = CommandLine::Action;

TEST(DesktopCommandLine, ReadsRunWithEveryOption) {
    // Mixes both ways of giving a value, "--screen 800x600" and "--data-dir=/tmp/d". The two
    // arguments without dashes are taken by position: first the bundle, then the URL.
    auto result = parseCommandLine({"run", "My.app", "myapp://open?x=1", "--screen", "800x600",
                                    "--data-dir=/tmp/d", "--inspector", "--exit-after", "2.5",
                                    "--screenshot", "shot.png"});
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(result.commandLine) << result.error;
    const CommandLine& line = *result.commandLine;
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.bundle, "My.app");
    EXPECT_EQ(line.url, "myapp://open?x=1");
    EXPECT_EQ(line.screen, (platform::Size{800, 600}));
    EXPECT_EQ(line.dataDirectory, "/tmp/d");
    EXPECT_TRUE(line.inspector);
    EXPECT_EQ(line.exitAfterSeconds, 2.5);
    EXPECT_EQ(line.screenshotFile, "shot.png");
}

TEST(DesktopCommandLine, ReadsTheShortForms) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string bundle;
    };
    // --help wins even after a complete run command, and the bundle is then left empty. After "--"
    // an argument is no longer read as an option, so "--odd.app" becomes the bundle.
    const Case cases[] = {
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"run", "A.app", "--help"}, Action::Help, ""},
        {{"run", "A.app"}, Action::Run, "A.app"},
        {{"run", "--", "--odd.app"}, Action::Run, "--odd.app"},
    };
    for (const auto& c : cases) {
        auto result = parseCommandLine(c.arguments);
        // front() needs a row with at least one argument. The table of refusals below has an empty
        // row and prints the expected error instead.
        ASSERT_TRUE(result.commandLine) << c.arguments.front() << ": " << result.error;
        EXPECT_EQ(result.commandLine->action, c.action);
        EXPECT_EQ(result.commandLine->bundle, c.bundle);
        EXPECT_FALSE(result.commandLine->url);
    }
}

TEST(DesktopCommandLine, RefusesWhatCannotBeUsedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // "nan" is text that common number parsers accept, so it has to be refused explicitly, as do
    // negative times. --inspector is a plain switch: with "=yes" attached it is reported as an
    // unknown option. --screenshot depends on --exit-after and is refused without it. "100x900" is
    // well formed but narrower than the 200 allowed.
    const Case cases[] = {
        {{}, "no command given"},
        {{"start", "A.app"}, "unknown command 'start'"},
        {{"run"}, "run needs the folder of an app bundle"},
        {{"run", "A.app", "x://y", "extra"}, "unexpected argument 'extra'"},
        {{"run", "A.app", "no url here"}, "'no url here' is not an absolute URL"},
        {{"run", "A.app", "relative/path"}, "'relative/path' is not an absolute URL"},
        {{"run", "A.app", "--screen"}, "--screen needs a size"},
        {{"run", "A.app", "--screen", "100x900"}, "not '100x900'"},
        {{"run", "A.app", "--exit-after", "-1"},
         "--exit-after wants a number of seconds, not '-1'"},
        {{"run", "A.app", "--exit-after", "soon"}, "not 'soon'"},
        {{"run", "A.app", "--exit-after", "nan"}, "not 'nan'"},
        {{"run", "A.app", "--screenshot", "x.png"}, "--screenshot needs --exit-after"},
        {{"run", "A.app", "--data-dir="}, "--data-dir needs a folder"},
        {{"run", "A.app", "--inspector=yes"}, "unknown option '--inspector=yes'"},
        {{"run", "A.app", "--fullscreen"}, "unknown option '--fullscreen'"},
    };
    for (const auto& c : cases) {
        auto result = parseCommandLine(c.arguments);
        EXPECT_FALSE(result.commandLine) << c.error;
        // The expected text need only occur somewhere in the message, so wording around it can
        // change without breaking a row.
        EXPECT_NE(result.error.find(c.error), std::string::npos)
            << "wanted \"" << c.error << "\", got \"" << result.error << "\"";
    }
}

TEST(DesktopCommandLine, ScreenSizesStayWithinBounds) {
    // Both limits are inclusive: 200 and 4000 pass, 199 and 4001 do not. The separator may be a
    // small or a capital X.
    EXPECT_EQ(parseScreenSize("390x844"), (platform::Size{390, 844}));
    EXPECT_EQ(parseScreenSize("200X4000"), (platform::Size{200, 4000}));
    // The whole text has to match, so a leading blank, a sign, a fraction or a third number is
    // refused, not skipped or cut off.
    for (const char* bad : {"199x844", "390x4001", "390", "x844", "390x", "390x844x1", " 390x844",
                            "390.5x844", "-390x844", "390x+844", ""}) {
        EXPECT_FALSE(parseScreenSize(bad)) << bad;
    }
}

TEST(DesktopOptions, ApplicationIdsAreValidDBusNames) {
    struct Case {
        std::optional<std::string> bundleIdentifier;
        std::string applicationId;
    };
    // Unusable characters become underscores byte by byte, which is why the two UTF-8 bytes of the
    // accented letter give two. A part that starts with a digit gets an underscore in front. Names
    // with a single part or an empty part fall back, and so does the last row: 12 + 300 = 312
    // characters, where D-Bus allows 255.
    const Case cases[] = {
        {"com.example.hello", "com.example.hello"},
        {"com.example.my game", "com.example.my_game"},
        {"com.3d.racer", "com._3d.racer"},
        {"org.example.h\xC3\xA9llo", "org.example.h__llo"},
        {"com.example-studio.app", "com.example-studio.app"},
        {"single", kFallbackApplicationId},
        {"a..b", kFallbackApplicationId},
        {"../../etc", kFallbackApplicationId},
        {".com.example", kFallbackApplicationId},
        {"", kFallbackApplicationId},
        {std::nullopt, kFallbackApplicationId},
        {"com.example." + std::string(300, 'a'), kFallbackApplicationId},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationIdFromBundleIdentifier(c.bundleIdentifier), c.applicationId)
            << c.bundleIdentifier.value_or("(none)");
    }
}

TEST(DesktopOptions, ScreenIsLandscapeOnlyWhenPortraitIsNotAllowed) {
    // Landscape is the portrait size with its sides swapped. An empty list or one with only
    // unknown names gives portrait, unknown names beside landscape ones are ignored, and a single
    // portrait entry, even upside down, is enough for portrait.
    const platform::Size portrait{390, 844}, landscape{844, 390};
    EXPECT_EQ(defaultScreenSize({}), portrait);
    EXPECT_EQ(defaultScreenSize({"Unknown"}), portrait);
    EXPECT_EQ(defaultScreenSize({"UIInterfaceOrientationLandscapeRight"}), landscape);
    EXPECT_EQ(defaultScreenSize({"UIInterfaceOrientationLandscapeLeft",
                                 "UIInterfaceOrientationLandscapeRight", "Unknown"}),
              landscape);
    EXPECT_EQ(defaultScreenSize({"UIInterfaceOrientationLandscapeLeft",
                                 "UIInterfaceOrientationPortraitUpsideDown"}),
              portrait);
}

TEST(DesktopOptions, FoldersFollowTheDesktopsBaseDirectories) {
    test::EnvironmentOverride environment;
    // HOME has to be fixed as well, because the data folder falls back to a path below it.
    environment.set("HOME", "/home/player");
    environment.set("XDG_DATA_HOME", "/data");
    environment.set("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(defaultDataDirectory("com.example.a"), "/data/pendra/com.example.a");
    EXPECT_EQ(defaultTemporaryDirectory("com.example.a"), "/run/user/7/pendra/com.example.a");

    // Relative values do not count, as the base directory rules say.
    environment.set("XDG_DATA_HOME", "relative");
    environment.set("XDG_RUNTIME_DIR", "relative");
    EXPECT_EQ(defaultDataDirectory("com.example.a"),
              "/home/player/.local/share/pendra/com.example.a");
    // Without a usable runtime folder the path lies in /tmp, which users share. The user id in the
    // name keeps their folders apart: user 1000 gets /tmp/pendra-1000/com.example.a.
    EXPECT_EQ(defaultTemporaryDirectory("com.example.a"),
              "/tmp/pendra-" + std::to_string(::getuid()) + "/com.example.a");

    // Missing variables must lead to the same two fallbacks as relative ones.
    environment.set("XDG_DATA_HOME", nullptr);
    environment.set("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(defaultDataDirectory("com.example.a"),
              "/home/player/.local/share/pendra/com.example.a");
    EXPECT_EQ(defaultTemporaryDirectory("com.example.a"),
              "/tmp/pendra-" + std::to_string(::getuid()) + "/com.example.a");
}

}  // namespace
}  // namespace pendra::desktop
