#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserNotificationCenter.h"

namespace pendra::desktop {

// What the desktop notification centre needs from the session: showing and withdrawing
// notifications on the desktop's notification server, the user's answers to them, the
// permission prompt and notification sounds. Main thread only.
class DesktopNotificationService {
public:
    // The user opened (kNotificationDefaultActionIdentifier), dismissed
    // (kNotificationDismissActionIdentifier) or chose an action of the notification shown
    // under `identifier`; text holds what a text-input action's field was given.
    using ResponseHandler = std::function<void(const std::string& identifier,
                                               const std::string& actionIdentifier,
                                               std::optional<std::string> text)>;

    virtual ~DesktopNotificationService() = default;

    // Whether a notification server is on the session bus. Asked without blocking for long.
    [[nodiscard]] virtual bool available() = 0;
    // Shows the notification with the category's actions as buttons (a text-input action asks
    // for its text in a small native window when chosen), its first image attachment as the
    // image and its sound played. Showing an identifier again replaces the earlier one.
    virtual void show(const platform::DeliveredNotification& notification,
                      const platform::NotificationCategory* category) = 0;
    // Removes a shown notification; unknown identifiers are ignored.
    virtual void withdraw(const std::string& identifier) = 0;
    virtual void setResponseHandler(ResponseHandler handler) = 0;
    // Plays a notification's sound without showing it (a presentation with sound, no alert).
    virtual void playSound(const platform::NotificationSound& /*sound*/) {}
    // Asks the user whether the app may show notifications; answer gets the decision.
    virtual void askPermission(const std::string& appName, std::function<void(bool allowed)> answer) = 0;
};

// The real service: libnotify, a GTK prompt and text field, sounds through the sound theme.
[[nodiscard]] std::unique_ptr<DesktopNotificationService> makeDesktopNotificationService(
    std::string applicationId, std::string displayName, std::string bundleDirectory);

// The file a named notification sound plays: `name` is a path relative to the bundle
// directory; none when no regular file is there or the path (links resolved) leads out of
// the bundle.
[[nodiscard]] std::optional<std::string> notificationSoundFile(const std::string& bundleDirectory,
                                                               const std::string& name);

// Region events from the desktop's location service. Main thread only.
class DesktopRegionMonitor {
public:
    virtual ~DesktopRegionMonitor() = default;
    // Whether locations can be had at all (false: region triggers never fire).
    [[nodiscard]] virtual bool available() = 0;
    // Watches exactly these regions from now on; handler(identifier, entered) on each crossing.
    virtual void monitor(std::vector<platform::CircularRegion> regions,
                         std::function<void(const std::string& identifier, bool entered)> handler) = 0;
};

// GeoClue on the system bus when it is there.
[[nodiscard]] std::unique_ptr<DesktopRegionMonitor> makeDesktopRegionMonitor(std::string applicationId);

}  // namespace pendra::desktop
