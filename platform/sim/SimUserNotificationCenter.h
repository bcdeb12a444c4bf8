#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UserNotificationCenter.h"

namespace pendra::sim {

// An in-memory notification centre. Completions run on the centre's own worker thread, in the
// order the calls were made; triggers fire on the simulated run loop's virtual clock: when the
// test advances the clock past a request's next fire date, the request is delivered (a
// repeating one stays pending and is re-armed), the delegate's willPresentNotification runs on
// the main thread, and the options it answers are recorded. A request is refused (with an
// error) only for what a real centre refuses: a time interval that is not positive, a repeating
// one under 60 seconds, a push trigger. A request whose trigger has no next date stays pending
// without firing.
class SimUserNotificationCenter final : public platform::UserNotificationCenter {
public:
    SimUserNotificationCenter();
    ~SimUserNotificationCenter() override;
    SimUserNotificationCenter(const SimUserNotificationCenter&) = delete;
    SimUserNotificationCenter& operator=(const SimUserNotificationCenter&) = delete;

    void setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) override;
    [[nodiscard]] std::shared_ptr<platform::UserNotificationCenterDelegate> delegate() const override;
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

    // --- Test controls ---

    // Waits until every completion handed to the centre's thread so far has run (and those they
    // queued).
    void waitUntilIdle();
    // The settings getNotificationSettings answers (default: not determined, all disabled).
    void setSettings(const platform::NotificationSettings& settings);
    [[nodiscard]] platform::NotificationSettings settings() const;
    // What the user answers when requestAuthorization asks (default: allow). Allowing sets the
    // authorisation to authorized and enables the settings of the asked options and the
    // notification centre; refusing sets it to denied. Once decided, requests answer granted for
    // authorized or provisional without asking again.
    void setUserAnswer(bool allow);
    // The options of every requestAuthorization call, oldest first.
    [[nodiscard]] std::vector<unsigned> authorizationRequests() const;

    [[nodiscard]] std::vector<platform::NotificationCategory> categories() const;
    [[nodiscard]] std::vector<platform::NotificationRequest> pending() const;
    [[nodiscard]] std::vector<platform::DeliveredNotification> delivered() const;
    // The presentation options the delegate answered, one per presented notification.
    [[nodiscard]] std::vector<unsigned> presentedOptions() const;

    // Delivers the pending request with that identifier now (as if its trigger fired); the
    // delegate is asked at once when called on the main thread. A repeating request keeps its
    // schedule. Unknown identifiers are ignored.
    void simulateTrigger(const std::string& identifier);
    // Delivers a notification that came from a server (a push trigger).
    void simulatePushNotification(platform::NotificationRequest request);
    // Entering (or leaving) the region of a location trigger, by region identifier.
    void simulateRegionEvent(const std::string& regionIdentifier, bool entered);
    // The user acted on a delivered notification: the delegate's didReceiveNotificationResponse
    // runs on the next main run-loop turn. The notification leaves the delivered list, as the
    // system takes away what the user acted on. Unknown identifiers are ignored.
    void simulateResponse(const std::string& identifier, const std::string& actionIdentifier,
                          std::optional<std::string> userText = std::nullopt);
    // How many response completions the delegate has called.
    [[nodiscard]] int completedResponses() const;

    // Back to an empty centre with default settings and no delegate, once the completions
    // handed out so far have run. Main thread; sim::reset() calls it.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The process-wide simulated centre behind platform::currentNotificationCenter().
SimUserNotificationCenter& notificationCenter();

}  // namespace pendra::sim
