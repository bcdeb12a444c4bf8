/*
 * Gives bridge tests a plug-in that leaves evidence of what reached it. The action table maps
 * action names to the methods, each of which notes its call in calls before doing anything else,
 * and the overridden event handlers count or store what they receive. Answers go back through the
 * command delegate under the callback id of the command, at once or from a background job.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginResult.h"
#include "platform/sim/SimPlatform.h"

namespace pendra::test {

// A plug-in whose actions exercise the bridge: answering, taking time, throwing, answering
// from another thread.
class EchoPlugin : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // Answers OK with the first argument.
    void echo(const PDRInvokedUrlCommand& command) {
        // Notes the name the command carried, or an empty string if it has none; the other actions
        // note a fixed word.
        calls.push_back(command.methodName().value_or(""));
        commandDelegate()->sendPluginResult(
            PDRPluginResult(PDRCommandStatus_OK, command.argumentAtIndex(0)), command.callbackId());
    }
    // Takes as many virtual milliseconds as its first argument says.
    void slow(const PDRInvokedUrlCommand& command) {
        calls.push_back("slow");
        // Moves the simulated clock instead of sleeping: an argument of 250 advances it by 0.25
        // seconds.
        sim::runLoop().advanceClock(command.argumentAtIndex(0).numberValue() / 1000.0);
    }
    void fail(const PDRInvokedUrlCommand&) {
        calls.push_back("fail");
        throw std::runtime_error("boom");
    }
    // Answers from a background thread.
    void later(const PDRInvokedUrlCommand& command) {
        calls.push_back("later");
        // The delegate and the id are copied into the job, so it needs neither the command nor
        // this plug-in once the method has returned.
        auto delegate = commandDelegate();
        auto id = command.callbackId();
        delegate->runInBackground([delegate, id] {
            delegate->sendPluginResult(
                PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_OK, "done"), id);
        });
    }

    static const ActionTable& actionTable() {
        static const ActionTable table = ActionTable::of<EchoPlugin>(
            {{"echo", &EchoPlugin::echo},
             {"slow", &EchoPlugin::slow},
             {"fail", &EchoPlugin::fail},
             {"later", &EchoPlugin::later}},
            &PDRPlugin::actionTable());
        return table;
    }
    const ActionTable& actions() const override { return actionTable(); }

    void onReset() override { ++resets; }
    void onAppTerminate() override { ++terminations; }
    void onMemoryWarning() override { ++memoryWarnings; }
    void handleOpenURL(const Notification& n) override { openedURLs.push_back(n.object); }
    void handleOpenURLWithApplicationSourceAndAnnotation(const Notification& n) override {
        openedWithSource.push_back(n.object);
    }

    std::vector<std::string> calls;
    int resets = 0, terminations = 0, memoryWarnings = 0;
    std::vector<Value> openedURLs, openedWithSource;
};

}  // namespace pendra::test
