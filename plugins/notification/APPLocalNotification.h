#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRPlugin.h"
#include "platform/UserNotificationCenter.h"
#include "plugins/notification/APPLocalNotificationCenter.h"
#include "plugins/notification/APPNotificationContent.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;
class PDRPluginResult;

// Schedules, updates, clears, cancels and lists local notifications for the web application,
// and tells it what happens to them as "pendra.plugins.notification.local.fireEvent(...)"
// scripts. It is the system notification centre's delegate; the delegate found at start is
// kept and still told everything.
class APPLocalNotification : public PDRPlugin, public platform::UserNotificationCenterDelegate {
public:
    using PDRPlugin::PDRPlugin;

    void pluginInitialize() override;

    // Actions.
    void launch(const PDRInvokedUrlCommand& command);
    void ready(const PDRInvokedUrlCommand& command);
    void schedule(const PDRInvokedUrlCommand& command);
    void update(const PDRInvokedUrlCommand& command);
    void clear(const PDRInvokedUrlCommand& command);
    void clearAll(const PDRInvokedUrlCommand& command);
    void cancel(const PDRInvokedUrlCommand& command);
    void cancelAll(const PDRInvokedUrlCommand& command);
    void type(const PDRInvokedUrlCommand& command);
    void ids(const PDRInvokedUrlCommand& command);
    void notification(const PDRInvokedUrlCommand& command);
    void notifications(const PDRInvokedUrlCommand& command);
    void check(const PDRInvokedUrlCommand& command);
    void request(const PDRInvokedUrlCommand& command);
    void actions(const PDRInvokedUrlCommand& command);

    // Adds the content's request (returned); "add" or "update" fires once the centre has
    // taken it.
    platform::NotificationRequest scheduleNotification(const APPNotificationContent& content);
    // The old record with the given entries on top and "updatedAt" set, scheduled anew.
    platform::NotificationRequest updateNotification(const platform::NotificationRequest& request,
                                                     const Dictionary& options);

    void fireEvent(const std::string& event);
    void fireEvent(const std::string& event, const platform::NotificationRequest& request);
    void fireEvent(const std::string& event, const platform::NotificationRequest* request,
                   Dictionary data);

    void execCallback(const PDRInvokedUrlCommand& command);
    void execCallback(const PDRInvokedUrlCommand& command, bool arg);
    void clearApplicationIconBadgeNumber();
    void monitorAppStateChanges();

    // Centre delegate (main thread).
    void willPresentNotification(platform::UserNotificationCenter& center,
                                 const platform::DeliveredNotification& notification,
                                 std::function<void(unsigned options)> completion) override;
    void didReceiveNotificationResponse(platform::UserNotificationCenter& center,
                                        const platform::NotificationResponse& response,
                                        std::function<void()> completion) override;

    [[nodiscard]] bool deviceready() const { return deviceready_; }
    [[nodiscard]] bool isActive() const { return isActive_; }
    [[nodiscard]] std::vector<std::string> eventQueue() const;
    [[nodiscard]] platform::UserNotificationCenter* center() const { return center_; }
    void setCenter(platform::UserNotificationCenter* center) { center_ = center; }
    [[nodiscard]] std::shared_ptr<platform::UserNotificationCenterDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The id and action of a tap that opened the app before "ready", until "launch" reads it.
    [[nodiscard]] std::optional<std::pair<std::int64_t, std::string>> launchDetails() const;

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

private:
    [[nodiscard]] APPLocalNotificationCenter extensions() const {
        return APPLocalNotificationCenter(*center_);
    }
    // Runs the block on a worker with a strong reference to the plug-in.
    void inBackground(std::function<void(APPLocalNotification&)> block);
    void sendResult(const PDRInvokedUrlCommand& command, const PDRPluginResult& result);
    void evaluate(const std::string& script);

    std::atomic<bool> deviceready_{false};
    std::atomic<bool> isActive_{false};
    mutable std::mutex mutex_;  // guards eventQueue_ and launchDetails_
    std::vector<std::string> eventQueue_;
    platform::UserNotificationCenter* center_ = nullptr;
    std::weak_ptr<platform::UserNotificationCenterDelegate> delegate_;
    std::optional<std::pair<std::int64_t, std::string>> launchDetails_;
    std::vector<NotificationCenter::Token> stateObservers_;
};

// Registers the class "APPLocalNotification".
void registerNotificationPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
