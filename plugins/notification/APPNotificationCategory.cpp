/*
 * Builds notification categories from action records sent by the web application. The category's
 * actions come from a tolerant parser: a bad record costs only itself, and the others keep their
 * order.
 */
#include "plugins/notification/APPNotificationCategory.h"

#include "bridge/Log.h"
#include "plugins/notification/APPNotificationOptions.h"

namespace pendra {

using namespace notification_values;

std::optional<platform::NotificationCategory> APPNotificationCategory::parse(
    const Value& actions, const Value& identifier) {
    if (!identifier.isString()) return std::nullopt;
    return platform::NotificationCategory{identifier.asString(),
                                          parseActions(actions),
                                          {},
                                          platform::kNotificationCategoryCustomDismissAction};
}

std::vector<platform::NotificationAction> APPNotificationCategory::parseActions(
    const Value& actions) {
    std::vector<platform::NotificationAction> list;
    // A group without an action array still becomes a category, just one without actions.
    if (!actions.isArray()) return list;
    for (const Value& record : actions.asArray()) {
        if (!record.isDictionary()) continue;
        auto id = readString(record.get("id"));
        auto title = readString(record.get("title"));
        const Value* typeValue = record.get("type");
        std::string type = readString(typeValue).value_or("");

        // The flags are independent bits, so one action can both open the app and need
        // authentication. A missing field leaves its bit off.
        unsigned options = 0;
        if (readBool(record.get("launch"))) options |= platform::kNotificationActionForeground;
        if (readString(record.get("ui")).value_or("") == "decline") {
            options |= platform::kNotificationActionDestructive;
        }
        if (readBool(record.get("needsAuth"))) {
            options |= platform::kNotificationActionAuthenticationRequired;
        }

        platform::NotificationAction action;
        if (type == "input") {
            action.textInput = true;
            action.textInputButtonTitle = readString(record.get("submitTitle")).value_or("");
            // Covers a missing title as well as an empty one, so that the input button has a
            // label.
            if (action.textInputButtonTitle.empty()) action.textInputButtonTitle = "Submit";
            action.textInputPlaceholder = readString(record.get("emptyText"));
        } else if (!type.empty() && type != "button") {
            logLine("Unknown action type: " + logExcerpt(type));
            continue;
        }
        // The platform builds no action without an identifier.
        if (!id) continue;
        action.identifier = *id;
        action.title = title.value_or("");
        action.options = options;
        list.push_back(std::move(action));
    }
    return list;
}

}  // namespace pendra
