#pragma once

#include "platform/UserNotificationCenter.h"
#include "plugins/notification/APPNotificationOptions.h"
#include "value/Value.h"

namespace pendra {

// The content of one notification, filled from an option record; the record itself travels
// as the content's user information.
class APPNotificationContent {
public:
    explicit APPNotificationContent(Dictionary options);

    [[nodiscard]] const platform::NotificationContent& content() const { return content_; }
    // The options over the content's user information.
    [[nodiscard]] const APPNotificationOptions& options() const { return options_; }
    [[nodiscard]] const APPNotificationOptions& getOptions() const { return options_; }
    void setOptions(APPNotificationOptions options) { options_ = std::move(options); }

    // The scheduling request: identifier, this content and the record's trigger.
    [[nodiscard]] platform::NotificationRequest request() const;

private:
    void init();

    platform::NotificationContent content_;
    APPNotificationOptions options_;
};

}  // namespace pendra
