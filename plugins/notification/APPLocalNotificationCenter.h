#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserNotificationCenter.h"
#include "plugins/notification/APPNotificationOptions.h"
#include "value/Value.h"

namespace pendra {

// Kinds of notifications: pending requests are scheduled, delivered ones triggered.
enum APPNotificationType : unsigned {
    APPNotificationTypeAll = 0,
    APPNotificationTypeScheduled = 1,
    APPNotificationTypeTriggered = 2,
    APPNotificationTypeUnknown = 3,
};

// What the local notification plug-in needs from the system notification centre beyond its
// own calls: action groups, lists by kind, lookup by the web application's ids.
//
// The list operations block the calling thread until the centre has answered, so they belong
// on background workers; never call them on the main thread or on a thread of the centre's.
class APPLocalNotificationCenter {
public:
    explicit APPLocalNotificationCenter(platform::UserNotificationCenter& center)
        : center_(center) {}

    [[nodiscard]] platform::UserNotificationCenter& center() const { return center_; }

    // The app's categories become exactly "GENERAL" with no actions.
    void registerGeneralNotificationCategory();
    // Replace or add the category once the centre has told its current set; not waited for.
    void addActionGroup(const std::optional<platform::NotificationCategory>& category);
    void removeActionGroup(const std::string& identifier);
    [[nodiscard]] bool hasActionGroup(const std::string& identifier);

    // Pending, then delivered (a repeating request that has fired is in both).
    [[nodiscard]] std::vector<platform::NotificationRequest> getNotifications();
    [[nodiscard]] std::vector<platform::NotificationRequest> getPendingNotifications();
    [[nodiscard]] std::vector<platform::NotificationRequest> getDeliveredNotifications();
    // 1 pending, 2 delivered, anything else all.
    [[nodiscard]] std::vector<platform::NotificationRequest> getNotificationsByType(unsigned type);

    [[nodiscard]] std::vector<std::int64_t> getNotificationIds();
    [[nodiscard]] std::vector<std::int64_t> getNotificationIdsByType(unsigned type);

    // The first request whose id, as text, equals the text of the given id.
    [[nodiscard]] std::optional<platform::NotificationRequest> getNotificationWithId(
        const Value& id);
    // 2 when delivered, else 1 when pending, else 3; ids compare as numbers.
    [[nodiscard]] APPNotificationType getTypeOfNotificationWithId(const Value& id);

    [[nodiscard]] std::vector<Dictionary> getNotificationOptions();
    [[nodiscard]] std::vector<Dictionary> getNotificationOptionsByType(unsigned type);
    // The records of the requests whose ids are in the list, in the centre's order.
    [[nodiscard]] std::vector<Dictionary> getNotificationOptionsById(const Array& ids);

    void clearNotifications();
    void clearNotification(const platform::NotificationRequest& request);
    void cancelNotifications();
    void cancelNotification(const platform::NotificationRequest& request);

private:
    platform::UserNotificationCenter& center_;
};

// The request's options, over its content's user information.
[[nodiscard]] APPNotificationOptions options(const platform::NotificationRequest& request);
// True when the record carries "updatedAt".
[[nodiscard]] bool wasUpdated(const platform::NotificationRequest& request);
// The record without "updatedAt" as one line of pretty-printed JSON; none when nothing is left.
[[nodiscard]] std::optional<std::string> encodeToJSON(const platform::NotificationRequest& request);

// The text form of an id the way lookups compare it; none for no id.
[[nodiscard]] std::optional<std::string> idText(const Value& id);
// The id as an integer when it is a number equal to one; none otherwise (a string id, 1.5).
[[nodiscard]] std::optional<std::int64_t> numericId(const Value& id);

}  // namespace pendra
