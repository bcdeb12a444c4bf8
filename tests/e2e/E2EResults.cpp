/*
 * Gives test pages commands that record what they saw and that send answers back in different
 * ways. report writes a JSON line to a results file, while echo, echoFromBackground and stream
 * return the page's own value through answerFor, so bytes are treated alike in all three. count
 * and total share the counter counted_, which lives as long as the plug-in object. Apart from
 * count, each command answers on the callback id it came with.
 */
#include "tests/e2e/E2EResults.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "value/Json.h"

namespace pendra::e2e {

namespace {

// Bytes need the array buffer form of a result; other values go out as they are.
PDRPluginResult answerFor(const Value& value) {
    if (value.isBytes()) {
        return PDRPluginResult::resultWithStatusMessageAsArrayBuffer(PDRCommandStatus_OK,
                                                                     value.asBytes());
    }
    return PDRPluginResult(PDRCommandStatus_OK, value);
}

}  // namespace

void E2EResults::report(const PDRInvokedUrlCommand& command) {
    // Static, so all instances in the process share one lock and their lines can't interleave in
    // the file.
    static std::mutex mutex;
    Value name = command.argumentAtIndex(0, Value(""), ArgumentKind::String);
    Value value = command.argumentAtIndex(1);
    // Bytes are recorded by their length alone: a 3-byte buffer is written as 3.
    if (value.isBytes()) value = Value(static_cast<long long>(value.asBytes().size()));
    auto line = json::write(Value(Dictionary{{"name", name}, {"value", value}}));
    const char* path = std::getenv("PENDRA_E2E_RESULTS");
    // With the variable unset or the value not writable as JSON, no file is touched, yet the page
    // still gets OK.
    if (line.text && path) {
        std::lock_guard lock(mutex);
        // Opened and closed for each report, so the line has left the stdio buffer before the page
        // hears OK.
        if (std::FILE* out = std::fopen(path, "a")) {
            std::fprintf(out, "%s\n", line.text->c_str());
            std::fclose(out);
        }
    }
    logLine("E2E report " + (line.text ? *line.text : std::string("(unwritable)")));
    commandDelegate()->sendPluginResult(PDRPluginResult::resultWithStatus(PDRCommandStatus_OK),
                                        command.callbackId());
}

void E2EResults::echo(const PDRInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(answerFor(command.argumentAtIndex(0)),
                                        command.callbackId());
}

void E2EResults::echoFromBackground(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    Value value = command.argumentAtIndex(0);
    auto id = command.callbackId();
    // Captures copies, since the job may run after this call has returned and command is only a
    // reference.
    delegate->runInBackground([delegate, value, id] {
        delegate->sendPluginResult(answerFor(value), id);
    });
}

void E2EResults::stream(const PDRInvokedUrlCommand& command) {
    Value value = command.argumentAtIndex(0);
    auto count = command.argumentAtIndex(1, Value(1), ArgumentKind::Number).integerValue(1);
    // A count of 3 sends three kept answers and the closing one, four in all; zero or a negative
    // count sends just the closing one.
    for (std::int64_t i = 0; i < count; ++i) {
        auto result = answerFor(value);
        // Keeps the page's callback registered; without it the first answer would end the stream.
        result.setKeepCallbackAsBool(true);
        commandDelegate()->sendPluginResult(result, command.callbackId());
    }
    commandDelegate()->sendPluginResult(answerFor(value), command.callbackId());
}

void E2EResults::count(const PDRInvokedUrlCommand&) { ++counted_; }

void E2EResults::total(const PDRInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(
        PDRPluginResult::resultWithStatusMessageAsNSInteger(PDRCommandStatus_OK, counted_),
        command.callbackId());
}

void E2EResults::size(const PDRInvokedUrlCommand& command) {
    Value text = command.argumentAtIndex(0, Value(""), ArgumentKind::String);
    commandDelegate()->sendPluginResult(
        PDRPluginResult::resultWithStatusMessageAsNSInteger(
            PDRCommandStatus_OK, static_cast<std::int64_t>(text.asString().size())),
        command.callbackId());
}

const ActionTable& E2EResults::actionTable() {
    static const ActionTable table = ActionTable::of<E2EResults>(
        {{"report", &E2EResults::report},
         {"echo", &E2EResults::echo},
         {"echoFromBackground", &E2EResults::echoFromBackground},
         {"stream", &E2EResults::stream},
         {"count", &E2EResults::count},
         {"total", &E2EResults::total},
         {"size", &E2EResults::size}},
        &PDRPlugin::actionTable());
    return table;
}

void registerE2EPlugins(const std::string& executableName) {
    PDRPluginRegistry::shared().registerClass<E2EResults>(executableName + ".E2EResults");
}

}  // namespace pendra::e2e
