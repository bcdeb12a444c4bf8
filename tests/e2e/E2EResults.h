#pragma once

#include <cstdint>
#include <string>

#include "bridge/PDRPlugin.h"

namespace pendra::e2e {

// Test-only plug-in of the end-to-end shell: pages report what they saw, and ask for answers
// that exercise the bridge (echoes, answers from a background thread, byte buffers).
class E2EResults : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // [name, value]: appends {"name": name, "value": value} as one line to the file named by
    // the environment variable PENDRA_E2E_RESULTS; answers OK.
    void report(const PDRInvokedUrlCommand& command);
    // [value]: answers OK with the value (bytes come back as bytes).
    void echo(const PDRInvokedUrlCommand& command);
    // [value]: the same answer, sent from a background thread.
    void echoFromBackground(const PDRInvokedUrlCommand& command);
    // [value, count]: answers count times on the same callback (kept), then once more unkept.
    void stream(const PDRInvokedUrlCommand& command);

    // []: counts the call; sends nothing (flood entries carry no callback).
    void count(const PDRInvokedUrlCommand& command);
    // []: answers how many calls count has seen.
    void total(const PDRInvokedUrlCommand& command);
    // [text]: answers the text's length in bytes, without echoing it.
    void size(const PDRInvokedUrlCommand& command);

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

private:
    std::int64_t counted_ = 0;
};

// Registers the plug-in the way an app registers a class of its own module.
void registerE2EPlugins(const std::string& executableName);

}  // namespace pendra::e2e
