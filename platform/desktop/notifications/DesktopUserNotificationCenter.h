#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserNotificationCenter.h"
#include "platform/desktop/notifications/DesktopNotificationService.h"

namespace pendra::desktop {

// The app's notification centre on the desktop. Its state lives in memory, indexed by
// identifier, and is written through to a DesktopNotificationStore in the data folder.
// Calls are queued to one worker thread of the centre's own, which changes the state, writes
// it and runs the completions in call order. One timer on the main loop waits for the
// earliest next fire date; when it fires, the requests that fell due are delivered and their
// presentation decided on the main thread. At start the stored requests are re-armed and
// those that fell due while the app was closed are delivered (a repeating one once).
class DesktopUserNotificationCenter final : public platform::UserNotificationCenter {
public:
    struct Setup {
        std::filesystem::path directory;
        // Shows and withdraws notifications, asks the user; used on the main thread only.
        std::unique_ptr<DesktopNotificationService> service;
        // Made on the main thread when the first region trigger is scheduled.
        std::function<std::unique_ptr<DesktopRegionMonitor>()> makeRegionMonitor;
        // The name the permission prompt shows.
        std::string appName;
        // Seconds since 1970; the system clock when empty.
        std::function<double()> clock;
    };

    explicit DesktopUserNotificationCenter(Setup setup);
    // Finishes the queued calls first.
    ~DesktopUserNotificationCenter() override;
    DesktopUserNotificationCenter(const DesktopUserNotificationCenter&) = delete;
    DesktopUserNotificationCenter& operator=(const DesktopUserNotificationCenter&) = delete;

    void setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) override;
    [[nodiscard]] std::shared_ptr<platform::UserNotificationCenterDelegate> delegate()
        const override;
    void requestAuthorization(
        unsigned options,
        std::function<void(bool granted, std::optional<std::string> error)> completion) override;
    void getNotificationSettings(
        std::function<void(platform::NotificationSettings)> completion) override;
    void setNotificationCategories(std::vector<platform::NotificationCategory> categories) override;
    void getNotificationCategories(
        std::function<void(std::vector<platform::NotificationCategory>)> completion) override;
    void addNotificationRequest(
        platform::NotificationRequest request,
        std::function<void(std::optional<std::string> error)> completion) override;
    void getPendingNotificationRequests(
        std::function<void(std::vector<platform::NotificationRequest>)> completion) override;
    void getDeliveredNotifications(
        std::function<void(std::vector<platform::DeliveredNotification>)> completion) override;
    void removeAllDeliveredNotifications() override;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers) override;
    void removeAllPendingNotificationRequests() override;
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override;

    // Blocks until every call queued so far (and what it queued for the worker) has run. Not on
    // the centre's own worker.
    void waitUntilIdle();
    // Delivers what is due now, as the timer does when it fires (for a clock that tests move).
    void deliverDueNotifications();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pendra::desktop
