/*
 * Fills a notification's content from an option record and pairs it with an identifier and trigger
 * to form the scheduling request.
 */
#include "plugins/notification/APPNotificationContent.h"

namespace pendra {

APPNotificationContent::APPNotificationContent(Dictionary options) : options_(Dictionary()) {
    content_.userInfo = std::move(options);
    // The record has just been moved into the content, so the options are built from there; init()
    // reads through them and must come last.
    options_ = APPNotificationOptions(content_.userInfo);
    init();
}

void APPNotificationContent::init() {
    content_.title = options_.title().value_or("");
    content_.subtitle = options_.subtitle();
    content_.body = options_.text().value_or("");
    content_.sound = options_.sound();
    if (auto badge = options_.badge()) {
        content_.badge = *badge;
    } else {
        content_.badge.reset();
    }
    content_.attachments = options_.attachments();
    content_.categoryIdentifier = options_.actionGroupId();
}

platform::NotificationRequest APPNotificationContent::request() const {
    return platform::NotificationRequest{options_.identifier(), content_, options_.trigger()};
}

}  // namespace pendra
