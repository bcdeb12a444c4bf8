#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/UserNotificationCenter.h"
#include "value/Value.h"

namespace pendra {

// Turns an action group described by the web application into a notification category.
class APPNotificationCategory {
public:
    // The category with the group's actions and the custom dismiss option, so that dismissing
    // is reported; none when the identifier is not a string.
    [[nodiscard]] static std::optional<platform::NotificationCategory> parse(
        const Value& actions, const Value& identifier);
    // The actions of the records, in order; records of an unknown type are logged and left
    // out, records the platform could not build (no identifier) are left out.
    [[nodiscard]] static std::vector<platform::NotificationAction> parseActions(
        const Value& actions);
};

}  // namespace pendra
