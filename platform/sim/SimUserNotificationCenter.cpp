/*
 * Keeps pending and delivered notifications in memory and drives their delivery from the simulated
 * run loop. Adding a request stores it and arms a delayed task; when that task runs, the request
 * is copied to the delivered list, re-armed or dropped, and shown to the delegate, whose answer is
 * recorded. One mutex guards the shared state and is released before the delegate is called, while
 * completions go through a serial worker, so both may call back into the centre. Timers carry a
 * token and delegate answers a generation, so that late ones can be recognised and ignored.
 */
#include "platform/sim/SimUserNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

#include "platform/SerialWorker.h"
#include "platform/sim/SimPlatform.h"

namespace pendra::sim {

namespace {

using platform::DeliveredNotification;
using platform::NotificationRequest;

// Adding the offset puts run-loop time on the same scale as trigger dates. With the loop at 100,
// the result is kReferenceDateSince1970 + 100.
double nowSince1970() { return runLoop().now() + platform::kReferenceDateSince1970; }

// What a real centre refuses to schedule.
std::optional<std::string> invalidTrigger(const platform::NotificationTrigger& trigger) {
    if (const auto* interval = std::get_if<platform::TimeIntervalTrigger>(&trigger)) {
        // The negated comparison also refuses NaN, for which "> 0" is false, along with zero and
        // negative values; isfinite then catches positive infinity.
        if (!(interval->interval > 0) || !std::isfinite(interval->interval)) {
            return "The time interval must be greater than 0.";
        }
        // An interval of 59 is refused when repeating but accepted for a single shot; exactly 60
        // passes either way.
        if (interval->repeats && interval->interval < 60) {
            return "The time interval must be at least 60 seconds if repeating.";
        }
    }
    // Push notifications come in through simulatePushNotification, which does not pass this check.
    if (std::holds_alternative<platform::PushTrigger>(trigger)) {
        return "A push trigger cannot be scheduled by the app.";
    }
    // Other triggers are accepted even if they turn out to have no next date; arm then leaves them
    // without a timer.
    return std::nullopt;
}

}  // namespace

// The trigger helpers and deliver expect the caller to hold the mutex. fire and present lock it
// themselves and must be called without it, because std::mutex cannot be locked twice by one
// thread.
struct SimUserNotificationCenter::State {
    struct Pending {
        NotificationRequest request;
        // Seconds since 1970.
        double added = 0;
        // Has a meaning only while token is not 0; disarm looks at the token, not at this id.
        platform::DelayedTaskId timer = 0;
        // Which arming a due timer belongs to; 0 while not armed.
        std::uint64_t token = 0;
    };

    explicit State(SimUserNotificationCenter& center) : owner(center) {}

    ~State() {
        // Queued completions run first: they may still add requests, whose timers go here.
        worker.stop();
        // Locked only after the worker has stopped: a completion that is still running may need
        // the mutex, and holding it during stop could block both sides.
        std::lock_guard lock(mutex);
        // The timer callbacks capture this, so one left armed would run on a destroyed State.
        for (auto& entry : pending) disarm(entry);
    }

    void post(std::function<void()> fn) { worker.post(std::move(fn)); }
    // A completion waiting for its own thread returns at once.
    void waitUntilIdle() { worker.waitUntilIdle(); }

    // --- Triggers (mutex held) ---

    void arm(Pending& entry, double after) {
        // Cancels the timer of an earlier arming, so a replaced or re-armed request has at most
        // one live timer.
        disarm(entry);
        const auto next = platform::nextTriggerDate(entry.request.trigger, entry.added, after);
        if (!next) return;
        // Incrementing before use makes the first token 1, which leaves 0 free to mean not armed.
        const std::uint64_t token = ++lastToken;
        entry.token = token;
        // The run loop takes a delay, so the absolute date is converted: next at 1060 with now at
        // 1000 waits 60 seconds. The callback finds the entry again by identifier, since the entry
        // may be gone by then, and carries the scheduled date so that the notification is stamped
        // with it.
        entry.timer = runLoop().dispatchMainAfter(
            *next - nowSince1970(), [this, identifier = entry.request.identifier, token,
                                     date = *next] { fire(identifier, token, date); });
    }

    void disarm(Pending& entry) {
        if (entry.token == 0) return;
        runLoop().cancelDelayed(entry.timer);
        // Besides marking the entry idle, this makes fire turn away a callback that has already
        // started and is waiting for the mutex.
        entry.token = 0;
    }

    // An unknown identifier gives pending.end(), never the end of the index.
    std::list<Pending>::iterator findPending(const std::string& identifier) {
        auto found = pendingIndex.find(identifier);
        return found == pendingIndex.end() ? pending.end() : found->second;
    }

    // A new request goes last; a replaced one keeps its place.
    Pending& pendingEntry(const std::string& identifier) {
        // One lookup both finds an existing entry and reserves a slot for a new one. A new entry's
        // request is still blank, so the caller must fill it in before releasing the mutex:
        // erasePending takes the index key from it.
        auto [slot, added] = pendingIndex.try_emplace(identifier);
        // List iterators stay valid while other entries come and go, which is what allows the
        // index to store them.
        if (added) slot->second = pending.emplace(pending.end());
        return *slot->second;
    }

    std::list<Pending>::iterator erasePending(std::list<Pending>::iterator it) {
        disarm(*it);
        // The key is read from the entry itself, so the index slot has to go before the list
        // element is destroyed.
        pendingIndex.erase(it->request.identifier);
        return pending.erase(it);
    }

    void clearPending() {
        // The timer ids live in the entries, so the timers are cancelled before the list is
        // emptied.
        for (auto& entry : pending) disarm(entry);
        pending.clear();
        pendingIndex.clear();
    }

    // A notification shown again under its identifier replaces the one shown before.
    DeliveredNotification deliver(const NotificationRequest& request, double date) {
        // Erasing first keeps each identifier at most once in the list and moves a repeated one to
        // the newest place. The result is returned as a copy because callers use it after
        // unlocking, when the list may have changed.
        std::erase_if(delivered, [&](const DeliveredNotification& d) {
            return d.request.identifier == request.identifier;
        });
        delivered.push_back(DeliveredNotification{date, request});
        return delivered.back();
    }

    // --- Delivery ---

    void fire(const std::string& identifier, std::uint64_t token, double date) {
        std::optional<DeliveredNotification> shown;
        {
            std::lock_guard lock(mutex);
            auto it = findPending(identifier);
            // The request may have been removed or replaced before the lock was taken. If it was
            // armed with token 4 and then added again with token 5, the callback carrying 4 stops
            // here.
            if (it == pending.end() || it->token != token) return;
            // This timer has already run; clearing the token keeps arm and erasePending from
            // cancelling a spent id.
            it->token = 0;
            shown = deliver(it->request, date);
            if (platform::triggerRepeats(it->request.trigger)) {
                // Counting on from the scheduled date rather than from the current time keeps a
                // repeating request from drifting when a callback runs late.
                arm(*it, date);
            } else {
                erasePending(it);
            }
        }
        // The mutex is free again here, as present locks it and the delegate may call the centre.
        // The entry may already be erased, but shown is a copy.
        present(*shown);
    }

    void present(const DeliveredNotification& notification) {
        // Off the main thread the call is queued with its own copy of the notification and comes
        // back through this method.
        if (!runLoop().isMainThread()) {
            runLoop().dispatchMain([this, notification] { present(notification); });
            return;
        }
        std::shared_ptr<platform::UserNotificationCenterDelegate> target;
        std::uint64_t forGeneration;
        {
            std::lock_guard lock(mutex);
            // The shared pointer keeps the delegate alive for the whole call, even if its owner
            // lets go of it meanwhile.
            target = delegate.lock();
            forGeneration = generation;
        }
        // Without a delegate no options are recorded, but the notification stays in the delivered
        // list.
        if (!target) return;
        target->willPresentNotification(owner, notification,
                                        [this, forGeneration](unsigned options) {
                                            // The delegate may answer at once or much later, so
                                            // the callback takes the lock itself. If reset has
                                            // raised the generation from 2 to 3 in between, an
                                            // answer carrying 2 is dropped.
                                            std::lock_guard lock(mutex);
                                            if (generation == forGeneration)
                                                presented.push_back(options);
                                        });
    }

    SimUserNotificationCenter& owner;

    mutable std::mutex mutex;
    // Weak, so the centre does not keep its delegate alive; an expired delegate counts as none.
    std::weak_ptr<platform::UserNotificationCenterDelegate> delegate;
    platform::NotificationSettings settings;
    // Consulted only while the authorisation is not determined; changing it later does not alter a
    // decision already made.
    bool userAllows = true;
    std::vector<unsigned> authorizationRequests;
    std::vector<platform::NotificationCategory> categories;
    // In the order the requests were added; the index finds one by identifier.
    std::list<Pending> pending;
    // Holds one slot for each element of pending. Both change together in pendingEntry,
    // erasePending and clearPending, so entries must not be added or removed in any other way.
    std::unordered_map<std::string, std::list<Pending>::iterator> pendingIndex;
    std::vector<DeliveredNotification> delivered;
    std::vector<unsigned> presented;
    int completedResponses = 0;
    // Not put back by reset, so a callback from before a reset cannot match a request added after
    // it.
    std::uint64_t lastToken = 0;
    // Bumped by reset, so that answers to an earlier test's calls are not counted.
    std::uint64_t generation = 0;

    // Completions run here, in the order the calls were made.
    platform::SerialWorker worker;
};

SimUserNotificationCenter::SimUserNotificationCenter() : state_(std::make_unique<State>(*this)) {}

// Defined here because the unique_ptr needs the complete State type to delete it.
SimUserNotificationCenter::~SimUserNotificationCenter() = default;

void SimUserNotificationCenter::setDelegate(
    std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) {
    std::lock_guard lock(state_->mutex);
    state_->delegate = std::move(delegate);
}

std::shared_ptr<platform::UserNotificationCenterDelegate> SimUserNotificationCenter::delegate()
    const {
    std::lock_guard lock(state_->mutex);
    return state_->delegate.lock();
}

void SimUserNotificationCenter::requestAuthorization(
    unsigned options,
    std::function<void(bool granted, std::optional<std::string> error)> completion) {
    bool granted;
    {
        std::lock_guard lock(state_->mutex);
        state_->authorizationRequests.push_back(options);
        auto& s = state_->settings;
        // A status that is already decided, by an earlier request or through setSettings, is left
        // alone; the options are still recorded.
        if (s.authorizationStatus == platform::AuthorizationStatus::NotDetermined) {
            if (state_->userAllows) {
                using platform::NotificationSetting;
                s.authorizationStatus = platform::AuthorizationStatus::Authorized;
                s.notificationCenterSetting = NotificationSetting::Enabled;
                // Options that were not asked for leave their settings as they were: asking for
                // badge and alert does not touch sound.
                if (options & platform::kAuthorizationOptionBadge)
                    s.badgeSetting = NotificationSetting::Enabled;
                if (options & platform::kAuthorizationOptionSound)
                    s.soundSetting = NotificationSetting::Enabled;
                if (options & platform::kAuthorizationOptionAlert)
                    s.alertSetting = NotificationSetting::Enabled;
            } else {
                s.authorizationStatus = platform::AuthorizationStatus::Denied;
            }
        }
        // Read after the decision, so a first request and a repeated one are answered by the same
        // rule.
        granted = s.authorizationStatus == platform::AuthorizationStatus::Authorized ||
                  s.authorizationStatus == platform::AuthorizationStatus::Provisional;
    }
    // A refusal is reported through granted alone; the error stays empty. Posting happens after
    // the lock is released.
    if (completion)
        state_->post(
            [completion = std::move(completion), granted] { completion(granted, std::nullopt); });
}

void SimUserNotificationCenter::getNotificationSettings(
    std::function<void(platform::NotificationSettings)> completion) {
    if (!completion) return;
    // The settings are copied during this call, so changes made before the completion runs do not
    // show in the answer.
    state_->post(
        [completion = std::move(completion), settings = settings()] { completion(settings); });
}

void SimUserNotificationCenter::setNotificationCategories(
    std::vector<platform::NotificationCategory> categories) {
    std::lock_guard lock(state_->mutex);
    state_->categories = std::move(categories);
}

void SimUserNotificationCenter::getNotificationCategories(
    std::function<void(std::vector<platform::NotificationCategory>)> completion) {
    if (!completion) return;
    // Also a snapshot taken at the call. The lambda is mutable so that it can move its list into
    // the completion.
    state_->post([completion = std::move(completion), list = this->categories()]() mutable {
        completion(std::move(list));
    });
}

void SimUserNotificationCenter::addNotificationRequest(
    NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) {
    // Checked before anything changes, so a refused request leaves an earlier one with the same
    // identifier pending and armed.
    std::optional<std::string> error = invalidTrigger(request.trigger);
    if (!error) {
        std::lock_guard lock(state_->mutex);
        State::Pending& entry = state_->pendingEntry(request.identifier);
        // Moved only after pendingEntry has used the identifier. On a replacement the old timer is
        // still armed at this point; arm cancels it under the same lock, so no callback can pair
        // the old timer with the new request.
        entry.request = std::move(request);
        // Must be set before arm, which reads both the request and the adding time.
        entry.added = nowSince1970();
        state_->arm(entry, entry.added);
    }
    if (completion)
        state_->post([completion = std::move(completion), error] { completion(error); });
}

void SimUserNotificationCenter::getPendingNotificationRequests(
    std::function<void(std::vector<NotificationRequest>)> completion) {
    if (!completion) return;
    // pending() locks the mutex itself, so it must not be called with the lock held.
    state_->post([completion = std::move(completion), list = pending()]() mutable {
        completion(std::move(list));
    });
}

void SimUserNotificationCenter::getDeliveredNotifications(
    std::function<void(std::vector<DeliveredNotification>)> completion) {
    if (!completion) return;
    state_->post([completion = std::move(completion), list = delivered()]() mutable {
        completion(std::move(list));
    });
}

void SimUserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(state_->mutex);
    state_->delivered.clear();
}

void SimUserNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& identifiers) {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->delivered, [&](const DeliveredNotification& d) {
        return std::find(identifiers.begin(), identifiers.end(), d.request.identifier) !=
               identifiers.end();
    });
}

void SimUserNotificationCenter::removeAllPendingNotificationRequests() {
    std::lock_guard lock(state_->mutex);
    state_->clearPending();
}

void SimUserNotificationCenter::removePendingNotificationRequests(
    const std::vector<std::string>& identifiers) {
    std::lock_guard lock(state_->mutex);
    for (const auto& identifier : identifiers) {
        // A second lookup of a repeated identifier finds nothing, so duplicates and unknown ones
        // are skipped.
        auto it = state_->findPending(identifier);
        if (it != state_->pending.end()) state_->erasePending(it);
    }
}

void SimUserNotificationCenter::waitUntilIdle() { state_->waitUntilIdle(); }

void SimUserNotificationCenter::setSettings(const platform::NotificationSettings& settings) {
    std::lock_guard lock(state_->mutex);
    state_->settings = settings;
}

platform::NotificationSettings SimUserNotificationCenter::settings() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
}

void SimUserNotificationCenter::setUserAnswer(bool allow) {
    std::lock_guard lock(state_->mutex);
    state_->userAllows = allow;
}

std::vector<unsigned> SimUserNotificationCenter::authorizationRequests() const {
    std::lock_guard lock(state_->mutex);
    return state_->authorizationRequests;
}

std::vector<platform::NotificationCategory> SimUserNotificationCenter::categories() const {
    std::lock_guard lock(state_->mutex);
    return state_->categories;
}

std::vector<NotificationRequest> SimUserNotificationCenter::pending() const {
    std::lock_guard lock(state_->mutex);
    std::vector<NotificationRequest> list;
    list.reserve(state_->pending.size());
    // Copies in list order, so a replaced request shows up in the place of the one it replaced.
    for (const auto& entry : state_->pending) list.push_back(entry.request);
    return list;
}

std::vector<DeliveredNotification> SimUserNotificationCenter::delivered() const {
    std::lock_guard lock(state_->mutex);
    return state_->delivered;
}

std::vector<unsigned> SimUserNotificationCenter::presentedOptions() const {
    std::lock_guard lock(state_->mutex);
    return state_->presented;
}

void SimUserNotificationCenter::simulateTrigger(const std::string& identifier) {
    std::optional<DeliveredNotification> shown;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->findPending(identifier);
        if (it == state_->pending.end()) return;
        // Stamped with the current time, unlike a timer's delivery, which bears its scheduled
        // date.
        shown = state_->deliver(it->request, nowSince1970());
        // A repeating request keeps its schedule; a one-shot one has now fired.
        if (!platform::triggerRepeats(it->request.trigger)) state_->erasePending(it);
    }
    state_->present(*shown);
}

void SimUserNotificationCenter::simulatePushNotification(NotificationRequest request) {
    // Whatever trigger the caller passed is overwritten. The request goes straight to the
    // delivered list and is never pending.
    request.trigger = platform::PushTrigger{};
    DeliveredNotification shown;
    {
        std::lock_guard lock(state_->mutex);
        shown = state_->deliver(request, nowSince1970());
    }
    state_->present(shown);
}

void SimUserNotificationCenter::simulateRegionEvent(const std::string& regionIdentifier,
                                                    bool entered) {
    // One event can match several requests. They are collected under the lock and presented
    // afterwards, because a delegate may add or remove requests while it is being asked.
    std::vector<DeliveredNotification> shown;
    {
        std::lock_guard lock(state_->mutex);
        const double now = nowSince1970();
        for (auto it = state_->pending.begin(); it != state_->pending.end();) {
            const auto* location = std::get_if<platform::LocationTrigger>(&it->request.trigger);
            if (location == nullptr || location->region.identifier != regionIdentifier ||
                !(entered ? location->region.notifyOnEntry : location->region.notifyOnExit)) {
                ++it;
                continue;
            }
            shown.push_back(state_->deliver(it->request, now));
            // location points into the entry, so repeats is read before the erase. With a, b and c
            // pending and b a matching one-shot, b is erased and the loop goes on at c.
            it = location->repeats ? std::next(it) : state_->erasePending(it);
        }
    }
    for (const auto& notification : shown) state_->present(notification);
}

void SimUserNotificationCenter::simulateResponse(const std::string& identifier,
                                                 const std::string& actionIdentifier,
                                                 std::optional<std::string> userText) {
    platform::NotificationResponse response;
    std::uint64_t forGeneration;
    {
        std::lock_guard lock(state_->mutex);
        auto it = std::find_if(
            state_->delivered.begin(), state_->delivered.end(),
            [&](const DeliveredNotification& d) { return d.request.identifier == identifier; });
        if (it == state_->delivered.end()) return;
        // Copied out before the erase destroys the element.
        response.notification = *it;
        // The system takes away a notification the user acted on.
        state_->delivered.erase(it);
        forGeneration = state_->generation;
    }
    response.actionIdentifier = actionIdentifier;
    response.userText = std::move(userText);
    State* state = state_.get();
    runLoop().dispatchMain([state, response = std::move(response), forGeneration] {
        std::shared_ptr<platform::UserNotificationCenterDelegate> target;
        {
            std::lock_guard lock(state->mutex);
            // If reset ran before this turn, the delegate is not told of the earlier test's
            // response.
            if (state->generation != forGeneration) return;
            // Looked up when the turn runs, so a delegate set after simulateResponse was called
            // still receives the response.
            target = state->delegate.lock();
        }
        if (!target) return;
        target->didReceiveNotificationResponse(state->owner, response, [state, forGeneration] {
            std::lock_guard lock(state->mutex);
            // Checked again, since the delegate may call the completion long after this turn. Each
            // call counts, so calling it twice adds two.
            if (state->generation == forGeneration) ++state->completedResponses;
        });
    });
}

int SimUserNotificationCenter::completedResponses() const {
    std::lock_guard lock(state_->mutex);
    return state_->completedResponses;
}

void SimUserNotificationCenter::reset() {
    // Completions of the last test finish first: they may still call into the centre.
    state_->waitUntilIdle();
    // Taken only after the wait: a completion calling into the centre would otherwise block on the
    // mutex while reset waited for it.
    std::lock_guard lock(state_->mutex);
    state_->clearPending();
    state_->delegate.reset();
    state_->settings = {};
    state_->userAllows = true;
    state_->authorizationRequests.clear();
    state_->categories.clear();
    state_->delivered.clear();
    state_->presented.clear();
    state_->completedResponses = 0;
    // Raised under the same lock as the clearing, so a late answer cannot find the lists emptied
    // but the generation unchanged.
    ++state_->generation;
}

SimUserNotificationCenter& notificationCenter() {
    // The run loop is made first so that it outlives the centre's timers.
    runLoop();
    static SimUserNotificationCenter center;
    return center;
}

}  // namespace pendra::sim

namespace pendra::platform {

UserNotificationCenter& currentNotificationCenter() { return sim::notificationCenter(); }

}  // namespace pendra::platform
