#pragma once

#include <optional>
#include <string>

#include "platform/View.h"

namespace pendra::desktop {

// How the program was asked to run; set once by the program entry before the application
// loop starts.
struct DesktopOptions {
    // The application id (the bundle identifier; a valid D-Bus name).
    std::string applicationId = "org.pendra.App";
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

}  // namespace pendra::desktop
