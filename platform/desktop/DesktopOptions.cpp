/*
 * Keeps the one set of options the run uses and works out values that can go into it.
 * parseCommandLine checks the raw arguments in a single pass and gives either a CommandLine or an
 * error text. The other functions turn text, a bundle identifier or the environment into sizes,
 * ids and folder names; folders are named here, not created. appDataDirectory reads the stored
 * options, so setDesktopOptions has to run before it.
 */
#include "platform/desktop/DesktopOptions.h"

#include <gio/gio.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pendra::desktop {

namespace {

// Built on first use, so defaults can be read even before setDesktopOptions runs. Nothing locks
// the object, and setting options changes it under references handed out earlier.
DesktopOptions& storedOptions() {
    static DesktopOptions options;
    return options;
}

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

// Unsigned parsing takes no sign or space, and the end check refuses trailing text: "390px" stops
// at "p" and gives none. Empty text and numbers too big for unsigned fail through ec.
std::optional<double> parseSide(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < kMinScreenSide || value > kMaxScreenSide) return std::nullopt;
    return static_cast<double>(value);
}

std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan" as numbers, so these are ruled out here; 0 is
    // accepted.
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

bool isAbsoluteURL(const std::string& text) {
    return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

bool isValidIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

void setDesktopOptions(const DesktopOptions& options) { storedOptions() = options; }

const DesktopOptions& desktopOptions() { return storedOptions(); }

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments) {
    auto failure = [](std::string error) {
        return CommandLineResult{std::nullopt, std::move(error)};
    };
    if (arguments.empty()) return failure("no command given");
    CommandLine line;
    const std::string& command = arguments.front();
    if (command == "--help" || command == "-h") {
        line.action = CommandLine::Action::Help;
        return {line, {}};
    }
    if (command == "--version") {
        line.action = CommandLine::Action::Version;
        return {line, {}};
    }
    if (command != "run") return failure("unknown command '" + command + "'");

    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only two dashes mark an option, so "-" or "-x" counts as a positional argument, as does
        // everything after "--".
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        if (auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // Prefers the text after "=", else uses up the next argument by moving i, whatever that
        // argument looks like. An empty "--name=" counts as a value, which is why folder and file
        // names are also tested for emptiness.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        // Help wins at once: later arguments are not looked at, though an error in an earlier one
        // has already been returned.
        if (name == "--help") {
            line.action = CommandLine::Action::Help;
            return {line, {}};
        }
        if (name == "--inspector" && !value) {
            line.inspector = true;
        } else if (name == "--screen") {
            auto text = takeValue();
            if (!text) return failure("--screen needs a size, such as 390x844");
            line.screen = parseScreenSize(*text);
            if (!line.screen) {
                return failure("--screen wants WIDTHxHEIGHT with each side a whole number from " +
                               std::to_string(static_cast<int>(kMinScreenSide)) + " to " +
                               std::to_string(static_cast<int>(kMaxScreenSide)) + ", not '" +
                               *text + "'");
            }
        } else if (name == "--data-dir") {
            auto text = takeValue();
            if (!text || text->empty()) return failure("--data-dir needs a folder");
            line.dataDirectory = *text;
        } else if (name == "--exit-after") {
            auto text = takeValue();
            if (!text) return failure("--exit-after needs a number of seconds");
            line.exitAfterSeconds = parseSeconds(*text);
            if (!line.exitAfterSeconds) {
                return failure("--exit-after wants a number of seconds, not '" + *text + "'");
            }
        } else if (name == "--screenshot") {
            auto text = takeValue();
            if (!text || text->empty()) return failure("--screenshot needs a file name");
            line.screenshotFile = *text;
        } else {
            return failure("unknown option '" + argument + "'");
        }
    }
    if (positional.empty()) return failure("run needs the folder of an app bundle");
    if (positional.size() > 2) return failure("unexpected argument '" + positional[2] + "'");
    line.bundle = positional[0];
    if (line.bundle.empty()) return failure("the bundle folder name is empty");
    if (positional.size() == 2) {
        if (!isAbsoluteURL(positional[1])) {
            return failure("'" + positional[1] + "' is not an absolute URL");
        }
        line.url = positional[1];
    }
    // Checked after the loop so that the two options may come in either order. The picture is
    // taken just before the timed quit, so without that time there is no moment for it.
    if (line.screenshotFile && !line.exitAfterSeconds) {
        return failure("--screenshot needs --exit-after");
    }
    return {line, {}};
}

// For "390x844" the separator is at 3, which gives "390" and "844". Only the first x splits, so in
// "390x844x2" the second side is "844x2", which parseSide refuses.
std::optional<platform::Size> parseScreenSize(std::string_view text) {
    auto separator = text.find_first_of("xX");
    if (separator == std::string_view::npos) return std::nullopt;
    auto width = parseSide(text.substr(0, separator));
    auto height = parseSide(text.substr(separator + 1));
    if (!width || !height) return std::nullopt;
    return platform::Size{*width, *height};
}

std::string applicationIdFromBundleIdentifier(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier || bundleIdentifier->empty()) return kFallbackApplicationId;
    std::string id;
    bool elementStart = true;
    for (char c : *bundleIdentifier) {
        if (c == '.') {
            id += c;
            elementStart = true;
            continue;
        }
        // With "com.example.3d app" the last element becomes "_3d_app". A non-ASCII letter gives
        // one "_" for each of its UTF-8 bytes.
        if (elementStart && c >= '0' && c <= '9') id += '_';
        id += isValidIdCharacter(c) ? c : '_';
        elementStart = false;
    }
    // Empty elements and a missing dot pass through the loop unchanged, so this last check is what
    // sends them to the fallback.
    return g_application_id_is_valid(id.c_str()) ? id : kFallbackApplicationId;
}

platform::Size defaultScreenSize(const std::vector<std::string>& orientations) {
    bool portrait = false;
    bool landscape = false;
    for (const auto& orientation : orientations) {
        if (orientation == "UIInterfaceOrientationPortrait" ||
            orientation == "UIInterfaceOrientationPortraitUpsideDown") {
            portrait = true;
        } else if (orientation == "UIInterfaceOrientationLandscapeLeft" ||
                   orientation == "UIInterfaceOrientationLandscapeRight") {
            landscape = true;
        }
    }
    // An empty list, or one with no known names, leaves both flags false and gives the upright
    // size.
    return landscape && !portrait ? platform::Size{844, 390} : platform::Size{390, 844};
}

std::string defaultDataDirectory(const std::string& applicationId) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (isAbsolute(dataHome)) {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(isAbsolute(home) ? home : g_get_home_dir()) + "/.local/share";
    }
    return base + "/pendra/" + applicationId;
}

std::string appDataDirectory() {
    const auto& options = desktopOptions();
    // An empty stored folder means the default one here, whereas
    // DesktopProcessPool::sharedNetworkSession takes the same empty value to mean a session in
    // memory.
    return options.dataDirectory.empty() ? defaultDataDirectory(options.applicationId)
                                         : options.dataDirectory;
}

std::string defaultTemporaryDirectory(const std::string& applicationId) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime)) return std::string(runtime) + "/pendra/" + applicationId;
    // All users share /tmp, so the user id is part of the name: user 1000 gets a folder below
    // /tmp/pendra-1000.
    return "/tmp/pendra-" + std::to_string(::getuid()) + "/" + applicationId;
}

}  // namespace pendra::desktop
