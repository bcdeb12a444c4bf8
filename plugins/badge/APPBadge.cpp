/*
 * Carries out the page's badge commands and sends the results back under each command's callback
 * id. Commands that touch the icon number hop to a later turn of the main run loop; those for the
 * stored record or the permission go through the delegate's background runner. Whatever a command
 * needs later is copied out first, because the queued work runs after the method has returned.
 * Permission answers take one more step, since they wait for the notification centre's completion.
 * Nothing is cached here: the number lives with the platform and the record in the user defaults.
 */
#include "plugins/badge/APPBadge.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"

namespace pendra {

namespace {

// Without a delegate the result is dropped silently.
void answer(const std::shared_ptr<PDRCommandDelegate>& delegate, const PDRPluginResult& result,
            const std::optional<std::string>& callbackId) {
    if (delegate) delegate->sendPluginResult(result, callbackId);
}

}  // namespace

std::int32_t badgeNumberFromArgument(const Value& argument) {
    if (!argument.isNumber()) return 0;
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
    double number = std::trunc(argument.numberValue());
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(number)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Both ends of the 32-bit range are exact as doubles, so these tests are exact too. They must
    // come before the cast, which is undefined outside the range: 3000000000 gives 2147483647.
    if (number <= low) return std::numeric_limits<std::int32_t>::min();
    if (number >= high) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(number);
}

void APPBadge::load(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    auto callbackId = command.callbackId();
    // Only the delegate and the callback id are captured; the work needs nothing from the plug-in
    // object, as settings() is static.
    delegate->runInBackground([delegate, callbackId] {
        // Whatever was saved comes back as it was; nothing stored is an OK without a message.
        Value stored = settings().objectForKey(kConfigKey).value_or(Value());
        answer(delegate, PDRPluginResult(PDRCommandStatus_OK, std::move(stored)), callbackId);
    });
}

void APPBadge::save(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    // Copied out here because the worker may run after the command is gone.
    Value config = command.argumentAtIndex(0);
    delegate->runInBackground([config = std::move(config)] {
        auto& store = settings();
        // Null removes the key instead of being stored, so a later load finds nothing and answers
        // without a message.
        if (config.isNull()) {
            store.removeObject(kConfigKey);
        } else {
            store.setObject(config, kConfigKey);
        }
        // Written through now, so a record saved just before the app is killed survives.
        store.synchronize();
    });
}

void APPBadge::clear(const PDRInvokedUrlCommand& command) {
    // The captured pointer keeps the plug-in alive until the queued turn has run.
    // shared_from_this() needs the object to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<APPBadge>(shared_from_this());
    auto callbackId = command.callbackId();
    platform::mainRunLoop().dispatchMain([self, callbackId] {
        platform::setApplicationIconBadgeNumber(0);
        self->sendPluginResultMessageAsLong(PDRCommandStatus_OK, 0, callbackId);
    });
}

void APPBadge::set(const PDRInvokedUrlCommand& command) {
    // Read before leaving this turn: the command is not kept.
    std::int32_t number = badgeNumberFromArgument(command.argumentAtIndex(0));
    auto self = std::static_pointer_cast<APPBadge>(shared_from_this());
    auto callbackId = command.callbackId();
    platform::mainRunLoop().dispatchMain([self, number, callbackId] {
        platform::setApplicationIconBadgeNumber(number);
        // The page gets the number after truncation and limiting, not the one it sent: 7.8 is
        // answered as 7.
        self->sendPluginResultMessageAsLong(PDRCommandStatus_OK, number, callbackId);
    });
}

void APPBadge::get(const PDRInvokedUrlCommand& command) {
    auto self = std::static_pointer_cast<APPBadge>(shared_from_this());
    auto callbackId = command.callbackId();
    platform::mainRunLoop().dispatchMain([self, callbackId] {
        // Read when the queued turn runs, not when the command arrives, so the answer reflects the
        // icon at that moment.
        self->sendPluginResultMessageAsLong(PDRCommandStatus_OK,
                                            platform::applicationIconBadgeNumber(), callbackId);
    });
}

void APPBadge::check(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    auto self = std::static_pointer_cast<APPBadge>(shared_from_this());
    auto callbackId = command.callbackId();
    // The delegate here only schedules the work. The answer asks for commandDelegate() again when
    // it is sent, so it goes nowhere if the delegate has gone by then.
    delegate->runInBackground([self, callbackId] {
        platform::currentNotificationCenter().getNotificationSettings(
            [self, callbackId](platform::NotificationSettings settings) {
                // Both conditions must hold: authorized notifications with badges switched off
                // answer false, and so does any other authorization status with badges on.
                bool allowed =
                    settings.authorizationStatus == platform::AuthorizationStatus::Authorized &&
                    settings.badgeSetting == platform::NotificationSetting::Enabled;
                self->sendPluginResultMessageAsBool(PDRCommandStatus_OK, allowed, callbackId);
            });
    });
}

void APPBadge::request(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    auto self = std::static_pointer_cast<APPBadge>(shared_from_this());
    auto callbackId = command.callbackId();
    delegate->runInBackground([self, callbackId] {
        // The centre's error is not looked at: no grant is simply false.
        platform::currentNotificationCenter().requestAuthorization(
            platform::kAuthorizationOptionBadge,
            [self, callbackId](bool granted, const std::optional<std::string>&) {
                // A refusal is still an OK result carrying false, so the page must look at the
                // message and not at the status.
                self->sendPluginResultMessageAsBool(PDRCommandStatus_OK, granted, callbackId);
            });
    });
}

void APPBadge::sendPluginResultMessageAsBool(unsigned, bool message,
                                             const std::optional<std::string>& callbackId) {
    answer(commandDelegate(),
           PDRPluginResult::resultWithStatusMessageAsBool(PDRCommandStatus_OK, message),
           callbackId);
}

void APPBadge::sendPluginResultMessageAsLong(unsigned, std::int64_t message,
                                             const std::optional<std::string>& callbackId) {
    // A double holds integers exactly up to 2 to the power 53, so any 32-bit badge number passes
    // through unchanged.
    answer(commandDelegate(),
           PDRPluginResult::resultWithStatusMessageAsDouble(PDRCommandStatus_OK,
                                                            static_cast<double>(message)),
           callbackId);
}

platform::UserDefaults& APPBadge::settings() { return platform::standardUserDefaults(); }

const ActionTable& APPBadge::actionTable() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const ActionTable table = ActionTable::of<APPBadge>(
        {
            {"load", &APPBadge::load},
            {"save", &APPBadge::save},
            {"clear", &APPBadge::clear},
            {"set", &APPBadge::set},
            {"get", &APPBadge::get},
            {"check", &APPBadge::check},
            {"request", &APPBadge::request},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerBadgePlugins(PDRPluginRegistry& registry) {
    registry.registerClass<APPBadge>("APPBadge");
}

}  // namespace pendra
