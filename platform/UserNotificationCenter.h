#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Calendar.h"
#include "value/Value.h"

// The system's notification centre for user-visible local notifications (not the in-process
// notification centre of bridge/NotificationCenter.h).
namespace pendra::platform {

struct NotificationSound {
    // True: the system's default notification sound; false: the named sound file.
    bool isDefault = false;
    // A file name or a path inside the app bundle; may be empty (a sound without a name).
    std::string name;
    bool operator==(const NotificationSound&) const = default;
};

struct NotificationAttachment {
    std::string identifier;
    // A file URL ("file:///...").
    std::string url;
    bool operator==(const NotificationAttachment&) const = default;
};

struct NotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    std::optional<NotificationSound> sound;
    // None leaves the app's icon badge as it is.
    std::optional<std::int64_t> badge;
    std::vector<NotificationAttachment> attachments;
    std::string categoryIdentifier;
    // The record the notification was scheduled with; comes back unchanged.
    Dictionary userInfo;
};

// Fires `interval` seconds after it was added; a repeating one every `interval` seconds
// (at least 60).
struct TimeIntervalTrigger {
    double interval = 0;
    bool repeats = false;
};

// Fires at the next moment matching the components (Calendar::nextDate in an ISO 8601
// calendar with Monday first).
struct CalendarTrigger {
    DateComponents dateComponents;
    bool repeats = false;
};

struct CircularRegion {
    double latitude = 0;
    double longitude = 0;
    // Metres.
    double radius = 0;
    std::string identifier;
    bool notifyOnEntry = false;
    bool notifyOnExit = false;
};

struct LocationTrigger {
    CircularRegion region;
    bool repeats = false;
};

// A notification sent from a server; never scheduled by the app, only delivered.
struct PushTrigger {};

using NotificationTrigger =
    std::variant<TimeIntervalTrigger, CalendarTrigger, LocationTrigger, PushTrigger>;

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    NotificationTrigger trigger;
};

// A notification shown by the system.
struct DeliveredNotification {
    // Seconds since 1970.
    double date = 0;
    NotificationRequest request;
};

// Option bits of an action.
enum NotificationActionOption : unsigned {
    kNotificationActionAuthenticationRequired = 1,
    kNotificationActionDestructive = 2,
    kNotificationActionForeground = 4,
};

struct NotificationAction {
    std::string identifier;
    std::string title;
    unsigned options = 0;
    // A text-input action opens a text field with a send button.
    bool textInput = false;
    std::string textInputButtonTitle;
    std::optional<std::string> textInputPlaceholder;
};

// Option bit of a category: dismissing a notification is reported to the delegate.
inline constexpr unsigned kNotificationCategoryCustomDismissAction = 1;

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
    std::vector<std::string> intentIdentifiers;
    unsigned options = 0;
};

// Authorisation option bits.
enum AuthorizationOption : unsigned {
    kAuthorizationOptionBadge = 1,
    kAuthorizationOptionSound = 2,
    kAuthorizationOptionAlert = 4,
};

enum class AuthorizationStatus : int { NotDetermined = 0, Denied = 1, Authorized = 2, Provisional = 3 };
enum class NotificationSetting : int { NotSupported = 0, Disabled = 1, Enabled = 2 };

struct NotificationSettings {
    AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
    NotificationSetting notificationCenterSetting = NotificationSetting::Disabled;
    NotificationSetting badgeSetting = NotificationSetting::Disabled;
    NotificationSetting soundSetting = NotificationSetting::Disabled;
    NotificationSetting alertSetting = NotificationSetting::Disabled;
};

// Foreground presentation option bits.
enum NotificationPresentationOption : unsigned {
    kPresentationOptionBadge = 1,
    kPresentationOptionSound = 2,
    kPresentationOptionAlert = 4,
};

// The action identifiers of opening a notification and of dismissing it.
inline constexpr const char* kNotificationDefaultActionIdentifier = "pendra.notification.default";
inline constexpr const char* kNotificationDismissActionIdentifier = "pendra.notification.dismiss";

struct NotificationResponse {
    DeliveredNotification notification;
    std::string actionIdentifier;
    // Set for a text-input action: what the user typed.
    std::optional<std::string> userText;
};

class UserNotificationCenter;

// Told about notifications; called on the main thread.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification is about to be shown while the app runs; completion gets the
    // presentation option bits (0: not shown).
    virtual void willPresentNotification(UserNotificationCenter& center,
                                         const DeliveredNotification& notification,
                                         std::function<void(unsigned options)> completion) = 0;
    // The user opened, dismissed or chose an action of a notification.
    virtual void didReceiveNotificationResponse(UserNotificationCenter& center,
                                                const NotificationResponse& response,
                                                std::function<void()> completion) = 0;
};

// The app's notification centre. Calls are accepted on any thread; every completion runs
// exactly once on a thread of the centre's own (never the caller's, never the main thread),
// so a worker may block on a completion.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
    [[nodiscard]] virtual std::shared_ptr<UserNotificationCenterDelegate> delegate() const = 0;

    // Asks the user once; later requests answer the stored decision. error is set when the
    // centre could not ask.
    virtual void requestAuthorization(
        unsigned options,
        std::function<void(bool granted, std::optional<std::string> error)> completion) = 0;
    virtual void getNotificationSettings(std::function<void(NotificationSettings)> completion) = 0;

    // Replaces the app's whole set of categories.
    virtual void setNotificationCategories(std::vector<NotificationCategory> categories) = 0;
    virtual void getNotificationCategories(
        std::function<void(std::vector<NotificationCategory>)> completion) = 0;

    // A request with the identifier of a pending one replaces it.
    virtual void addNotificationRequest(
        NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) = 0;
    virtual void getPendingNotificationRequests(
        std::function<void(std::vector<NotificationRequest>)> completion) = 0;
    virtual void getDeliveredNotifications(
        std::function<void(std::vector<DeliveredNotification>)> completion) = 0;

    virtual void removeAllDeliveredNotifications() = 0;
    virtual void removeDeliveredNotifications(const std::vector<std::string>& identifiers) = 0;
    virtual void removeAllPendingNotificationRequests() = 0;
    virtual void removePendingNotificationRequests(const std::vector<std::string>& identifiers) = 0;
};

// The next moment the trigger fires after `after` (seconds since 1970), for a request added at
// `added`; none when it never fires again (a one-shot trigger that has fired, a region or push
// trigger). Written once here so that both centres and the log agree.
[[nodiscard]] std::optional<double> nextTriggerDate(const NotificationTrigger& trigger,
                                                    double added, double after);

// Whether the request stays pending after it fires (a push trigger never does).
[[nodiscard]] bool triggerRepeats(const NotificationTrigger& trigger);

// Chosen at link time.
UserNotificationCenter& currentNotificationCenter();

// The number on the app's icon; main thread only. The number persists across launches.
[[nodiscard]] std::int64_t applicationIconBadgeNumber();
void setApplicationIconBadgeNumber(std::int64_t number);

}  // namespace pendra::platform
