/*
 * Turns a command line into a running desktop app. Help and version are answered first, since they
 * need no bundle. The bundle folder, Info.plist and config.xml are then checked in that order, and
 * the first problem ends the program with a message and exit code 2. What the arguments and the
 * plist say is merged into one options record, which is set along with the main bundle and the
 * plug-ins before control passes to the platform's application main.
 */
#include "app/PendraProgram.h"


#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/AppDelegate.h"
#include "bridge/PDRXMLParser.h"
#include "host/PDRInfoPlist.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/desktop/DesktopOptions.h"
#include "plugins/device/PDRDevice.h"

namespace {

namespace fs = std::filesystem;
using pendra::desktop::CommandLine;

constexpr int kUsageError = 2;

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: pendra run BUNDLE [URL] [options]\n"
                 "       pendra --help | --version\n"
                 "\n"
                 "Runs the app bundle BUNDLE (a folder with www/, and optionally config.xml,\n"
                 "Info.plist and the app's resources) in a window. With URL, the app is opened\n"
                 "with that URL; when the app already runs, the running instance gets the URL.\n"
                 "\n"
                 "options:\n"
                 "  --screen WxH          window content size in points (default 390x844, or\n"
                 "                        844x390 when Info.plist allows landscape only)\n"
                 "  --data-dir DIR        keep stored state, documents and temporary files\n"
                 "                        under DIR (default: $XDG_DATA_HOME/pendra/<bundle id>)\n"
                 "  --inspector           open WebKit's web inspector\n"
                 "  --exit-after SECONDS  quit cleanly after SECONDS, as a quit by the user would\n"
                 "  --screenshot FILE     with --exit-after: save a PNG of the window just before\n"
                 "                        quitting\n"
                 "  --help                show this text\n"
                 "  --version             show the version\n");
}

// Hands back the exit code so that a caller can report and leave in one statement, as in "return
// fail(...)".
int fail(const std::string& message) {
    std::fprintf(stderr, "pendra: %s\n", message.c_str());
    return kUsageError;
}

// Reads config.xml the way the app will, so that a broken one stops the program before a
// window opens instead of leaving the app with part of its configuration. Returns why it is
// refused, or an empty string.
std::string checkConfigFile(const fs::path& file) {
    // No parser at all means the file could not be loaded; a parser whose parse fails gives its
    // own description, if it has one.
    auto parser = pendra::PDRXMLParser::initWithContentsOfURL(file);
    if (!parser) return "cannot read " + file.string();
    if (parser->parse()) return {};
    const auto& error = parser->parserError();
    return "cannot read " + file.string() + ": " +
           (error ? error->description() : std::string("unknown error"));
}

// Works on the text of the path without resolving symbolic links: from /home/a, "x/../Hello.app"
// becomes "/home/a/Hello.app". If the current folder cannot be determined, the path is only
// normalised, not made absolute.
std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? fs::path(path) : full).lexically_normal().string();
}

}  // namespace

namespace pendra {

int pendraMain(int argc, char** argv) {
    // The program's own name in argv[0] is left out.
    auto parsed = desktop::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.commandLine) {
        fail(parsed.error);
        std::fprintf(stderr, "Try 'pendra --help'.\n");
        return kUsageError;
    }
    const CommandLine& line = *parsed.commandLine;
    if (line.action == CommandLine::Action::Help) {
        usage(stdout);
        return 0;
    }
    if (line.action == CommandLine::Action::Version) {
        std::printf("pendra %s\n", PDRDevice::pendraVersion().c_str());
        return 0;
    }

    const fs::path bundle = absolute(line.bundle);
    std::error_code ec;
    auto status = fs::status(bundle, ec);
    // Tested apart from the folder check below so that a mistyped path gets its own message.
    if (status.type() == fs::file_type::not_found) {
        return fail("the app bundle " + bundle.string() + " does not exist");
    }
    if (!fs::is_directory(status)) {
        return fail(bundle.string() + " is not an app bundle: it is not a folder");
    }
    if (!fs::is_directory(bundle / "www", ec)) {
        return fail(bundle.string() + " is not an app bundle: it has no www folder");
    }
    // Without an Info.plist this default-constructed object stays in use, so the code below asks
    // it for values in either case.
    PDRInfoPlist infoPlist;
    const fs::path plistFile = bundle / "Info.plist";
    // symlink_status does not follow links, so a dangling link counts as present and is reported
    // as unreadable, rather than passing for a bundle that has no plist.
    if (fs::exists(fs::symlink_status(plistFile, ec))) {
        std::string error;
        auto read = PDRInfoPlist::fromFile(plistFile, error);
        if (!read) return fail("cannot read " + plistFile.string() + ": " + error);
        infoPlist = std::move(*read);
    }
    const fs::path configFile = bundle / "config.xml";
    // As with the plist, a dangling link leads to an error; only a config.xml that is really
    // absent skips the check.
    if (fs::exists(fs::symlink_status(configFile, ec))) {
        std::string error = checkConfigFile(configFile);
        if (!error.empty()) return fail(error);
    }

    desktop::DesktopOptions options;
    // Also names the default data and temporary folders below, so a changed bundle identifier can
    // make the app look for its stored state elsewhere.
    options.applicationId =
        desktop::applicationIdFromBundleIdentifier(infoPlist.bundleIdentifier());
    // The fallback is the folder's name without its extension: a path ending in Hello.app gives
    // "Hello".
    options.displayName =
        infoPlist.bundleDisplayName().value_or(bundle.filename().replace_extension().string());
    // A size given with --screen wins over the orientations in the plist.
    options.screen = line.screen.value_or(
        desktop::defaultScreenSize(infoPlist.supportedInterfaceOrientations()));
    if (line.dataDirectory) {
        // Temporary files go inside the chosen folder: --data-dir /srv/a gives /srv/a/tmp. Making
        // the path absolute keeps it valid if the working folder changes later.
        options.dataDirectory = absolute(*line.dataDirectory);
        options.temporaryDirectory = options.dataDirectory + "/tmp";
    } else {
        options.dataDirectory = desktop::defaultDataDirectory(options.applicationId);
        options.temporaryDirectory = desktop::defaultTemporaryDirectory(options.applicationId);
    }
    options.launchURL = line.url;
    options.inspector = line.inspector;
    options.exitAfterSeconds = line.exitAfterSeconds;
    if (line.screenshotFile) options.screenshotFile = absolute(*line.screenshotFile);
    // Must come before applicationMain, which takes no options record itself.
    desktop::setDesktopOptions(options);

    platform::Bundle::setMain(bundle);
    registerAppPlugins();
    return platform::applicationMain(argc, argv, std::make_shared<AppDelegate>());
}

}  // namespace pendra
