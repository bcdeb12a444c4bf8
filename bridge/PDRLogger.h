#pragma once

#include "bridge/PDRPlugin.h"

namespace pendra {

// Writes log lines from the web application to the system log.
class PDRLogger : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // Arguments: level, message. Level "LOG" logs the message alone; others as "LEVEL: message".
    void logLevel(const PDRInvokedUrlCommand& command);

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

}  // namespace pendra
