#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/PDRPlugin.h"

namespace pendra {

class PDRPluginRegistry;

namespace platform {
class UserDefaults;
}

// The number on the app icon: read, set and cleared on the main thread; the permission to
// show it asked of the notification centre; and one configuration record of the web
// application's own, kept in the user defaults across launches. Every answer has status OK.
class APPBadge : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // The user-defaults key of the stored configuration.
    static constexpr const char* kConfigKey = "APPBadgeConfigKey";

    // Answers the stored configuration, or no message when none is stored (worker).
    void load(const PDRInvokedUrlCommand& command);
    // Stores argument 0 unchecked; a missing one removes the record. Never answered (worker).
    void save(const PDRInvokedUrlCommand& command);
    // Sets the number to 0 and answers 0 (main thread, later turn).
    void clear(const PDRInvokedUrlCommand& command);
    // Sets argument 0, read at once as a 32-bit integer with the fraction dropped, and
    // answers it (main thread, later turn).
    void set(const PDRInvokedUrlCommand& command);
    // Answers the current number (main thread, later turn).
    void get(const PDRInvokedUrlCommand& command);
    // Answers whether notifications are authorized and badges enabled (worker, answered from
    // the centre's completion).
    void check(const PDRInvokedUrlCommand& command);
    // Asks for the badge permission and answers what the centre granted (worker, answered
    // from the centre's completion).
    void request(const PDRInvokedUrlCommand& command);

    // Answer with a boolean; status OK whatever `status` says.
    void sendPluginResultMessageAsBool(unsigned status, bool message,
                                       const std::optional<std::string>& callbackId);
    // Answer with the integer as a double; status OK whatever `status` says.
    void sendPluginResultMessageAsLong(unsigned status, std::int64_t message,
                                       const std::optional<std::string>& callbackId);

    // The store of the configuration record.
    [[nodiscard]] static platform::UserDefaults& settings();

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// What `set` makes of its argument: numbers and booleans truncated toward zero and held to
// the 32-bit range, anything else 0.
[[nodiscard]] std::int32_t badgeNumberFromArgument(const Value& argument);

// Registers the class "APPBadge".
void registerBadgePlugins(PDRPluginRegistry& registry);

}  // namespace pendra
