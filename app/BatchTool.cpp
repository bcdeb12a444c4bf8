// pendra-batch: starts an app bundle on the simulated platform, lets its first page "load",
// then runs a command batch through the bridge as the page would send it, and prints every
// script the bridge evaluates in the web view, one per line. Log lines go to standard error.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "bridge/PDRCommandQueue.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: pendra-batch [--bundle DIR] [FILE]\n"
                 "Starts the app bundle DIR (default: examples/Hello.app) on the simulated\n"
                 "platform and runs the JSON command batch in FILE (standard input when FILE\n"
                 "is - or absent) through its bridge. Prints each script evaluated in the web\n"
                 "view; the system log goes to standard error.\n");
}

// Returns false only when the named file cannot be opened. The name "-" reads standard input to
// its end, and an empty input gives an empty text and true.
bool readAll(const std::string& file, std::string& text) {
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Work on one queue can post to the other, so both are drained in turn until a whole round runs
// nothing. A single pass could leave results behind.
void settle() {
    while (pendra::sim::background().runAll() + pendra::sim::runLoop().runUntilIdle() > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pendra;
    std::string bundle = "examples/Hello.app";
    std::string file = "-";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        // As the last argument, --bundle has no value to take, so it drops to the next branch and
        // ends with exit code 2 as an unknown option.
        if (arg == "--bundle" && i + 1 < argc) {
            bundle = argv[++i];
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "pendra-batch: unknown option '%s'\n", arg.c_str());
            usage(stderr);
            return 2;
        } else {
            // With several file names the last one wins.
            file = arg;
        }
    }
    std::error_code ec;
    // The error_code overload makes a missing path count as "not a folder" instead of throwing.
    if (!std::filesystem::is_directory(std::filesystem::path(bundle) / "www", ec)) {
        std::fprintf(stderr, "pendra-batch: '%s' is not an app bundle (no www folder)\n",
                     bundle.c_str());
        return 1;
    }
    std::string text;
    if (!readAll(file, text)) {
        std::fprintf(stderr, "pendra-batch: cannot read '%s'\n", file.c_str());
        return 1;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();

    // The order matters: a clean platform first, then the bundle and plug-ins, which must be set
    // before the launch that may use them.
    sim::reset();
    platform::Bundle::setMain(bundle);
    registerAppPlugins();
    auto app = std::make_shared<AppDelegate>();
    app->didFinishLaunching({});
    auto controller = app->viewController();
    // Null when the web view is not the simulated one; the page load and the printing of scripts
    // are then skipped.
    auto web = std::dynamic_pointer_cast<sim::SimWebView>(controller->webView());
    settle();
    if (web) {
        web->simulateStart();
        web->simulateFinish();
        // Drops what start-up has evaluated so far. Scripts that the next settle still produces
        // are kept and printed ahead of the batch's own.
        web->clearEvaluatedScripts();
    }
    settle();

    controller->commandQueue()->enqueueCommandBatch(text);
    controller->commandQueue()->executePending();
    // Plug-ins may answer later through either queue, so the output is read only after both are
    // empty.
    settle();

    for (const auto& line : sim::log().lines()) std::fprintf(stderr, "%s\n", line.c_str());
    if (web) {
        for (const auto& script : web->evaluatedScripts()) std::printf("%s\n", script.c_str());
    }
    app->willTerminate();
    return 0;
}
