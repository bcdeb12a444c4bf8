/*
 * Bridges the notification centre's callback calls and the web application's ids. Each list is
 * fetched by a blocking wait on one callback; the list, id and option methods are layers over
 * that, filtering by kind and reading the "id" entry of the record that every request carries as
 * user information. Adding or removing an action group is different: it reads the current set,
 * changes it inside the callback and writes it back without making the caller wait. The objects
 * hold only a reference to the centre, so they can be made for a single call, but the centre must
 * outlive them and the callbacks.
 */
#include "plugins/notification/APPLocalNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <unordered_set>

#include "value/Json.h"

namespace pendra {

namespace {

platform::NotificationCategory generalCategory() {
    return {"GENERAL", {}, {}, platform::kNotificationCategoryCustomDismissAction};
}

// Waits for the one answer a centre call gives.
template <typename T, typename Call>
T await(Call&& call) {
    // Shared, because the callback must be copyable and a promise is not, and because the callback
    // may still be inside set_value when this function returns.
    auto signal = std::make_shared<std::promise<T>>();
    auto answer = signal->get_future();
    call([signal](T value) { signal->set_value(std::move(value)); });
    // Returns only once the callback has run, so the call must answer exactly once: with no answer
    // the wait does not end, and a second one makes set_value throw. If the answer needs the
    // calling thread, the two block each other.
    return answer.get();
}

// The record's id without copying the record.
std::int64_t requestId(const platform::NotificationRequest& request) {
    // Numbers and texts both work here: 12 and "12" give 12, a record without an id gives 0.
    return notification_values::readIdentifier(request.content.userInfo.find("id"));
}

bool containsId(const std::unordered_set<std::int64_t>& ids, std::int64_t id) {
    return ids.find(id) != ids.end();
}

// Keeps just the ids that numericId accepts, so [3, "4", 1.5] becomes {3}; duplicates collapse.
std::unordered_set<std::int64_t> numericIds(const Array& ids) {
    std::unordered_set<std::int64_t> set;
    for (const Value& id : ids) {
        if (auto number = numericId(id)) set.insert(*number);
    }
    return set;
}

}  // namespace

// --- Action groups ---

void APPLocalNotificationCenter::registerGeneralNotificationCategory() {
    center_.setNotificationCategories({generalCategory()});
}

// The callback captures the centre and a copy of the category, not this object, which may be gone
// by the time the answer comes. The centre only takes whole sets, hence the read, change and write
// back. Without a category nothing is asked.
void APPLocalNotificationCenter::addActionGroup(
    const std::optional<platform::NotificationCategory>& category) {
    if (!category) return;
    platform::UserNotificationCenter* center = &center_;
    center_.getNotificationCategories(
        [center, added = *category](std::vector<platform::NotificationCategory> categories) {
            auto same = std::find_if(categories.begin(), categories.end(), [&](const auto& c) {
                return c.identifier == added.identifier;
            });
            // Replacing means erase and append, so there is never a second entry with the same
            // identifier; a replaced category moves to the end.
            if (same != categories.end()) categories.erase(same);
            categories.push_back(added);
            center->setNotificationCategories(std::move(categories));
        });
}

void APPLocalNotificationCenter::removeActionGroup(const std::string& identifier) {
    platform::UserNotificationCenter* center = &center_;
    center_.getNotificationCategories(
        [center, identifier](std::vector<platform::NotificationCategory> categories) {
            auto same = std::find_if(categories.begin(), categories.end(),
                                     [&](const auto& c) { return c.identifier == identifier; });
            // An unknown identifier is no error: the same set is written back.
            if (same != categories.end()) categories.erase(same);
            center->setNotificationCategories(std::move(categories));
        });
}

bool APPLocalNotificationCenter::hasActionGroup(const std::string& identifier) {
    // Two callbacks are nested: the centre's receives the categories and passes a single bool to
    // the one await() made.
    return await<bool>([&](auto answer) {
        center_.getNotificationCategories(
            [identifier, answer](std::vector<platform::NotificationCategory> categories) {
                answer(std::any_of(categories.begin(), categories.end(),
                                   [&](const auto& c) { return c.identifier == identifier; }));
            });
    });
}

// --- Lists ---

std::vector<platform::NotificationRequest> APPLocalNotificationCenter::getPendingNotifications() {
    using List = std::vector<platform::NotificationRequest>;
    return await<List>([&](auto answer) { center_.getPendingNotificationRequests(answer); });
}

std::vector<platform::NotificationRequest> APPLocalNotificationCenter::getDeliveredNotifications() {
    using List = std::vector<platform::NotificationRequest>;
    return await<List>([&](auto answer) {
        center_.getDeliveredNotifications(
            [answer](std::vector<platform::DeliveredNotification> delivered) {
                List requests;
                requests.reserve(delivered.size());
                for (auto& notification : delivered) {
                    // Only the request is kept; the rest of the delivered entry is of no use to
                    // the lookups.
                    requests.push_back(std::move(notification.request));
                }
                answer(std::move(requests));
            });
    });
}

std::vector<platform::NotificationRequest> APPLocalNotificationCenter::getNotifications() {
    // Pending is read first on purpose: a one-time request that fires between the two calls then
    // shows up in both lists, while the other order could miss it in both. Callers must expect
    // duplicates.
    auto list = getPendingNotifications();
    auto delivered = getDeliveredNotifications();
    list.insert(list.end(), std::make_move_iterator(delivered.begin()),
                std::make_move_iterator(delivered.end()));
    return list;
}

std::vector<platform::NotificationRequest> APPLocalNotificationCenter::getNotificationsByType(
    unsigned type) {
    switch (type) {
        case APPNotificationTypeScheduled:
            return getPendingNotifications();
        case APPNotificationTypeTriggered:
            return getDeliveredNotifications();
        default:
            return getNotifications();
    }
}

std::vector<std::int64_t> APPLocalNotificationCenter::getNotificationIds() {
    return getNotificationIdsByType(APPNotificationTypeAll);
}

std::vector<std::int64_t> APPLocalNotificationCenter::getNotificationIdsByType(unsigned type) {
    std::vector<std::int64_t> ids;
    for (const auto& request : getNotificationsByType(type)) ids.push_back(requestId(request));
    return ids;
}

// --- Lookup ---

std::optional<platform::NotificationRequest> APPLocalNotificationCenter::getNotificationWithId(
    const Value& id) {
    auto wanted = idText(id);
    if (!wanted) return std::nullopt;
    for (auto& request : getNotifications()) {
        // Compared as text, so 7, 7.0 and "7" all find the record with id 7, while "007" does not,
        // since the record's side is written as "7". Moving out is fine because the list is a
        // temporary.
        if (std::to_string(requestId(request)) == *wanted) return std::move(request);
    }
    return std::nullopt;
}

APPNotificationType APPLocalNotificationCenter::getTypeOfNotificationWithId(const Value& id) {
    auto wanted = numericId(id);
    if (!wanted) return APPNotificationTypeUnknown;
    // Asks the centre anew on each use, so a delivered notification costs one blocking call and
    // any other two.
    auto has = [&](unsigned type) {
        auto ids = getNotificationIdsByType(type);
        return std::find(ids.begin(), ids.end(), *wanted) != ids.end();
    };
    // Delivered is tested first, so a repeating request that has fired and is still pending counts
    // as triggered.
    if (has(APPNotificationTypeTriggered)) return APPNotificationTypeTriggered;
    if (has(APPNotificationTypeScheduled)) return APPNotificationTypeScheduled;
    return APPNotificationTypeUnknown;
}

std::vector<Dictionary> APPLocalNotificationCenter::getNotificationOptions() {
    return getNotificationOptionsByType(APPNotificationTypeAll);
}

std::vector<Dictionary> APPLocalNotificationCenter::getNotificationOptionsByType(unsigned type) {
    std::vector<Dictionary> records;
    for (const auto& request : getNotificationsByType(type)) {
        records.push_back(options(request).userInfo());
    }
    return records;
}

std::vector<Dictionary> APPLocalNotificationCenter::getNotificationOptionsById(const Array& ids) {
    std::vector<Dictionary> records;
    auto wanted = numericIds(ids);
    // Saves two blocking calls when no usable id was given.
    if (wanted.empty()) return records;
    for (const auto& request : getNotifications()) {
        // A request that is both pending and delivered yields two records.
        if (containsId(wanted, requestId(request))) records.push_back(options(request).userInfo());
    }
    return records;
}

// --- Clearing and cancelling ---

void APPLocalNotificationCenter::clearNotifications() { center_.removeAllDeliveredNotifications(); }

void APPLocalNotificationCenter::clearNotification(const platform::NotificationRequest& request) {
    // The centre knows requests by their identifier, which is the record's id as text.
    center_.removeDeliveredNotifications({request.identifier});
}

void APPLocalNotificationCenter::cancelNotifications() {
    // Pending goes first, so that a request firing in between is still caught by the second
    // removal.
    center_.removeAllPendingNotificationRequests();
    center_.removeAllDeliveredNotifications();
}

void APPLocalNotificationCenter::cancelNotification(const platform::NotificationRequest& request) {
    // Both removals are needed, since a repeating request can be in both lists under one
    // identifier.
    center_.removeDeliveredNotifications({request.identifier});
    center_.removePendingNotificationRequests({request.identifier});
}

// --- Requests ---

APPNotificationOptions options(const platform::NotificationRequest& request) {
    return APPNotificationOptions(request.content.userInfo);
}

bool wasUpdated(const platform::NotificationRequest& request) {
    return request.content.userInfo.contains("updatedAt");
}

std::optional<std::string> encodeToJSON(const platform::NotificationRequest& request) {
    Dictionary record = request.content.userInfo;
    record.erase("updatedAt");
    if (record.empty()) return std::nullopt;
    auto written = json::write(Value(std::move(record)), json::WriteStyle::Pretty);
    if (!written.text) return std::nullopt;
    std::string text = std::move(*written.text);
    // Only the line breaks of the layout go, the indentation stays. Line breaks inside values are
    // not touched, as JSON writes them escaped.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::optional<std::string> idText(const Value& id) {
    // Needed because describe() would turn null into the text "(null)", which would then pass for
    // an id.
    if (id.isNull()) return std::nullopt;
    return notification_values::describe(&id);
}

std::optional<std::int64_t> numericId(const Value& id) {
    if (!id.isNumber() || id.isUnsigned()) return std::nullopt;
    if (id.isDouble()) {
        double d = id.asDouble();
        // 3.0 passes as 3, 1.5 does not. The bounds lie just inside the 64-bit range, about
        // 9.22e18, so the conversion cannot overflow; they also stop infinity, which equals its
        // own floor.
        if (std::floor(d) != d || !(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
    }
    return id.integerValue();
}

}  // namespace pendra
