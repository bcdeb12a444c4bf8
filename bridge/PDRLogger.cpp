/*
 * Lets the web application write log lines through a plug-in action that the command queue finds
 * by name in actionTable.
 */
#include "bridge/PDRLogger.h"

#include "bridge/Log.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "value/Json.h"

namespace pendra {

namespace {

// Strings stand as they are; anything else is shown as its JSON text.
std::string describe(const Value& value) {
    if (value.isString()) return value.asString();
    auto written = json::write(value);
    return written.text ? *written.text : std::string(typeName(value.type()));
}

}  // namespace

void PDRLogger::logLevel(const PDRInvokedUrlCommand& command) {
    // A missing or null level becomes an empty string, so the line then starts with ": ".
    std::string level = describe(command.argumentAtIndex(0, Value("")));
    std::string message = describe(command.argumentAtIndex(1, Value("")));
    if (level == "LOG") {
        logLine(message);
    } else {
        // Level "WARN" with the number 3 gives "WARN: 3".
        logLine(level + ": " + message);
    }
}

const ActionTable& PDRLogger::actionTable() {
    // Built on first use and shared by all instances; the base table is passed along as the
    // parent.
    static const ActionTable table = ActionTable::of<PDRLogger>(
        {{"logLevel", &PDRLogger::logLevel}}, &PDRPlugin::actionTable());
    return table;
}

}  // namespace pendra
