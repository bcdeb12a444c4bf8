#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/View.h"

namespace pendra::desktop {

inline constexpr const char* kFallbackApplicationId = "org.pendra.App";
inline constexpr double kMinScreenSide = 200;
inline constexpr double kMaxScreenSide = 4000;

// How the program was asked to run; set once by the program entry before the application
// loop starts.
struct DesktopOptions {
    // The application id (the bundle identifier; a valid D-Bus name).
    std::string applicationId = kFallbackApplicationId;
    std::string displayName = "Pendra";
    // Window content size; the core lays its views out in these points.
    platform::Size screen{390, 844};
    // All stored state and documents live below this folder.
    std::string dataDirectory;
    std::string temporaryDirectory;
    // A URL the app is opened with at launch.
    std::optional<std::string> launchURL;
    bool inspector = false;
    // Quit cleanly after this many seconds (life-cycle events included).
    std::optional<double> exitAfterSeconds;
    // With exitAfterSeconds: a PNG of the window taken just before quitting.
    std::optional<std::string> screenshotFile;
};

void setDesktopOptions(const DesktopOptions& options);
[[nodiscard]] const DesktopOptions& desktopOptions();

// What the command line of `pendra` asks for.
struct CommandLine {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::string bundle;
    std::optional<std::string> url;
    std::optional<platform::Size> screen;
    std::optional<std::string> dataDirectory;
    bool inspector = false;
    std::optional<double> exitAfterSeconds;
    std::optional<std::string> screenshotFile;
};

struct CommandLineResult {
    std::optional<CommandLine> commandLine;  // set on success
    std::string error;                       // why the arguments cannot be used
};

// Reads the arguments after the program name:
//   run BUNDLE [URL] [--screen WxH] [--data-dir DIR] [--inspector] [--exit-after SECONDS]
//       [--screenshot FILE]
//   --help | --version
// Options may also be written as --name=value; "--" ends the options.
[[nodiscard]] CommandLineResult parseCommandLine(const std::vector<std::string>& arguments);

// "WxH" with both sides whole numbers from kMinScreenSide to kMaxScreenSide, or none.
[[nodiscard]] std::optional<platform::Size> parseScreenSize(std::string_view text);

// The application id for a bundle identifier: characters D-Bus does not allow become "_",
// an element starting with a digit gets a leading "_"; kFallbackApplicationId when nothing
// valid can be made of it (none, one element, empty elements, too long).
[[nodiscard]] std::string applicationIdFromBundleIdentifier(
    const std::optional<std::string>& bundleIdentifier);

// A phone held upright (390x844), or on its side (844x390) when the orientations of the
// information property list allow landscape only.
[[nodiscard]] platform::Size defaultScreenSize(const std::vector<std::string>& orientations);

// $XDG_DATA_HOME/pendra/<id>, with ~/.local/share when XDG_DATA_HOME is unset or relative.
[[nodiscard]] std::string defaultDataDirectory(const std::string& applicationId);
// The app's data folder: the one the command line names, else the default one.
[[nodiscard]] std::string appDataDirectory();
// $XDG_RUNTIME_DIR/pendra/<id>, or /tmp/pendra-<uid>/<id> without a runtime folder.
[[nodiscard]] std::string defaultTemporaryDirectory(const std::string& applicationId);

}  // namespace pendra::desktop
