/*
 * Bridges a page's local-notification commands to the notification centre and sends the centre's
 * events back to the page as scripts. Commands that walk or change notifications run through
 * inBackground and answer with a plug-in result, while check and request wait for the centre's own
 * callbacks. pluginInitialize has to come first, because it sets center_ and puts this object in
 * the delegate chain. Events pass through fireEvent, which queues their scripts until ready has
 * been called and evaluates them directly after that. The queue, the ready flag and the launch
 * details are shared between threads under mutex_.
 */
#include "plugins/notification/APPLocalNotification.h"

#include <unordered_map>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/Once.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/RunLoop.h"
#include "plugins/notification/APPNotificationCategory.h"
#include "value/Json.h"

namespace pendra {

namespace {

using notification_values::readInt32;

// Ends inside an open quote: fireEvent appends the event name and then the closing quote.
constexpr const char* kEventScriptPrefix = "pendra.plugins.notification.local.fireEvent('";

// The notifications of one listing by their id text, the first (pending before delivered) for
// each id. A batch of records is matched against one listing: listing anew for each record
// would walk every notification once per record.
class NotificationIndex {
public:
    // pending is true for requests from the pending listing and for those put in during the batch,
    // and false for delivered ones. clear uses it to decide whether an entry stays.
    struct Entry {
        platform::NotificationRequest request;
        bool pending;
    };

    // Pending requests have to be added first, since add keeps the entry that is already there. An
    // id that is both pending and delivered is therefore found as pending.
    explicit NotificationIndex(APPLocalNotificationCenter& center) {
        for (auto& request : center.getPendingNotifications()) add(std::move(request), true);
        for (auto& request : center.getDeliveredNotifications()) add(std::move(request), false);
    }

    // Returns a pointer into the map, or null when the id gives no text or is not listed. The
    // pointer dies with erase, and a put for the same id overwrites what it points to, so callers
    // copy the request if they need it afterwards.
    Entry* find(const Value& id) {
        auto text = idText(id);
        if (!text) return nullptr;
        auto found = entries_.find(*text);
        return found == entries_.end() ? nullptr : &found->second;
    }
    void erase(const Value& id) {
        if (auto text = idText(id)) entries_.erase(*text);
    }
    // A request just added replaces what the listing held for its id.
    void put(platform::NotificationRequest request) {
        // The key has to be made before the request is moved into the entry. Id 7 is stored under
        // "7", the form in which find looks it up.
        std::string key = std::to_string(options(request).id());
        entries_.insert_or_assign(std::move(key), Entry{std::move(request), true});
    }

private:
    void add(platform::NotificationRequest request, bool pending) {
        std::string key = std::to_string(options(request).id());
        // try_emplace leaves an existing entry alone, unlike insert_or_assign in put. This is what
        // makes the first listing win.
        entries_.try_emplace(std::move(key), Entry{std::move(request), pending});
    }

    std::unordered_map<std::string, Entry> entries_;
};

// Null for a record that is not a dictionary or has no "id", which callers treat as "not found".
const Value* idOf(const Value& record) {
    return record.isDictionary() ? record.asDictionary().find("id") : nullptr;
}

bool isPush(const platform::NotificationRequest& request) {
    return std::holds_alternative<platform::PushTrigger>(request.trigger);
}

// The run loop's clock counts from the platform's reference date, so the constant shifts it to
// seconds since 1970.
double now1970() { return platform::mainRunLoop().now() + platform::kReferenceDateSince1970; }

}  // namespace

// --- Start ---

void APPLocalNotification::pluginInitialize() {
    {
        std::lock_guard lock(mutex_);
        eventQueue_.clear();
    }
    // inBackground drops its work while center_ is null, and check and request use it without
    // testing, so it is set before anything else can need it.
    center_ = &platform::currentNotificationCenter();
    auto self = std::static_pointer_cast<APPLocalNotification>(shared_from_this());
    // The earlier delegate has to be read before setDelegate replaces it. It is kept so that the
    // two delegate callbacks below can still pass notifications on to it. If this runs again while
    // we are the delegate, the one saved the first time stays in delegate_.
    auto previous = center_->delegate();
    // Never keep ourselves: forwarding would call back in here for ever.
    if (previous.get() != static_cast<platform::UserNotificationCenterDelegate*>(this)) {
        delegate_ = previous;
    }
    center_->setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate>(self));
    extensions().registerGeneralNotificationCategory();
    monitorAppStateChanges();
}

// Keeps isActive_ in step with the app. Only becoming active and entering the background are
// observed, so a short interruption that does not send the app to the background leaves the flag
// true. The observers hold the plug-in weakly, so that they do not keep it alive.
void APPLocalNotification::monitorAppStateChanges() {
    std::weak_ptr<PDRPlugin> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    stateObservers_.push_back(center.addObserver(
        UIApplicationDidBecomeActiveNotification, nullptr, [weak](const Notification&) {
            if (auto self = std::static_pointer_cast<APPLocalNotification>(weak.lock())) {
                self->isActive_ = true;
            }
        }));
    stateObservers_.push_back(center.addObserver(
        UIApplicationDidEnterBackgroundNotification, nullptr, [weak](const Notification&) {
            if (auto self = std::static_pointer_cast<APPLocalNotification>(weak.lock())) {
                self->isActive_ = false;
            }
        }));
}

// --- Ready and launch ---

void APPLocalNotification::launch(const PDRInvokedUrlCommand&) {
    std::optional<std::pair<std::int64_t, std::string>> details;
    {
        std::lock_guard lock(mutex_);
        // Taking the details out under the lock hands each launch click to the page once; a second
        // call finds none and evaluates nothing. For a click on notification 7 the page gets
        // launchDetails = {id:7, action:'click'}.
        details = std::exchange(launchDetails_, std::nullopt);
    }
    if (!details) return;
    evaluate("pendra.plugins.notification.local.launchDetails = {id:" +
             std::to_string(details->first) + ", action:'" + details->second + "'}");
}

// Setting the flag before taking the queue matters: from then on fireEvent no longer appends, so
// the swap below gets all that was queued and nothing is left behind.
void APPLocalNotification::ready(const PDRInvokedUrlCommand&) {
    {
        std::lock_guard lock(mutex_);
        deviceready_ = true;
    }
    inBackground([](APPLocalNotification& self) {
        std::vector<std::string> queued;
        {
            std::lock_guard lock(self.mutex_);
            // Swapping empties the shared queue while the lock is held, and the scripts are then
            // evaluated without it, in the order in which they were queued.
            queued.swap(self.eventQueue_);
        }
        for (const auto& script : queued) self.evaluate(script);
    });
}

// --- Scheduling ---

void APPLocalNotification::schedule(const PDRInvokedUrlCommand& command) {
    // The command is captured by value because the block runs after this method has returned. The
    // same holds for the other background commands.
    inBackground([command](APPLocalNotification& self) {
        auto center = self.extensions();
        NotificationIndex existing(center);
        for (const Value& record : command.arguments()) {
            if (!record.isDictionary()) continue;
            const Value* id = idOf(record);
            // An earlier notification with the same id is cancelled before the new one is added,
            // and no "cancel" event is fired for it here. Since each new request goes into the
            // index, this also covers repeats within one call: of two records with id 1, the
            // second cancels the first.
            if (auto* found = id ? existing.find(*id) : nullptr) {
                center.cancelNotification(found->request);
                existing.erase(*id);
            }
            existing.put(self.scheduleNotification(APPNotificationContent(record.asDictionary())));
        }
        // Answers once for the whole batch, with whether notifications are currently allowed and
        // not with whether the records were accepted.
        self.check(command);
    });
}

// Changes notifications that already exist; records whose id is not in the listing are skipped, as
// are records without an id. Each change put into the index becomes the base for a later record
// with the same id in the same call.
void APPLocalNotification::update(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        auto center = self.extensions();
        NotificationIndex existing(center);
        for (const Value& record : command.arguments()) {
            const Value* id = idOf(record);
            auto* found = id ? existing.find(*id) : nullptr;
            if (!found) continue;
            // A copy, because the put below overwrites the entry that found points to.
            platform::NotificationRequest old = found->request;
            // The old record goes first, so the page always sees old before new.
            self.fireEvent("update", old);
            existing.put(self.updateNotification(old, record.asDictionary()));
        }
        self.check(command);
    });
}

// Builds the request, hands it to the centre and returns it at once, so that the caller can index
// it. The event is fired later from the centre's callback, as "update" or "add" depending on
// wasUpdated. The callback holds the plug-in weakly and its own copy of the request, so it may
// arrive after this call has ended.
platform::NotificationRequest APPLocalNotification::scheduleNotification(
    const APPNotificationContent& content) {
    platform::NotificationRequest request = content.request();
    const char* event = wasUpdated(request) ? "update" : "add";
    std::weak_ptr<PDRPlugin> weak = weak_from_this();
    center_->addNotificationRequest(request, [weak, event, request](std::optional<std::string>) {
        // The centre's verdict is not examined.
        if (auto self = std::static_pointer_cast<APPLocalNotification>(weak.lock())) {
            self->fireEvent(event, request);
        }
    });
    return request;
}

// Lays the new options over the stored record and schedules the result. With {id:5, title:"A",
// text:"x"} stored and {id:5, title:"B"} given, the title becomes "B" and the text stays "x".
// Fields can be replaced this way but not removed.
platform::NotificationRequest APPLocalNotification::updateNotification(
    const platform::NotificationRequest& request, const Dictionary& options) {
    Dictionary merged = request.content.userInfo;
    for (std::size_t i = 0; i < options.size(); ++i)
        merged.set(options.keyAt(i), options.valueAt(i));
    // Set after the merge, so that a value in the caller's options cannot take its place.
    merged.set("updatedAt", Value(Date{now1970()}));
    return scheduleNotification(APPNotificationContent(std::move(merged)));
}

// --- Clearing and cancelling ---

void APPLocalNotification::clear(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        auto center = self.extensions();
        NotificationIndex existing(center);
        for (const Value& id : command.arguments()) {
            auto* found = existing.find(id);
            if (!found) continue;
            // Copied because the entry may be erased before the event is fired.
            platform::NotificationRequest request = found->request;
            center.clearNotification(request);
            // A pending request stays, and a later id finds it again.
            if (!found->pending) existing.erase(id);
            self.fireEvent("clear", request);
        }
        self.execCallback(command);
    });
}

void APPLocalNotification::cancel(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        auto center = self.extensions();
        NotificationIndex existing(center);
        for (const Value& id : command.arguments()) {
            auto* found = existing.find(id);
            if (!found) continue;
            platform::NotificationRequest request = found->request;
            center.cancelNotification(request);
            // Erased whether pending or delivered, so an id repeated in the arguments is skipped
            // the second time and fires a single "cancel" event.
            existing.erase(id);
            self.fireEvent("cancel", request);
        }
        self.execCallback(command);
    });
}

// Clears everything in one go, so the page gets a single "clearall" event without a notification,
// not a "clear" for each one. cancelAll works the same way.
void APPLocalNotification::clearAll(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        self.extensions().clearNotifications();
        self.clearApplicationIconBadgeNumber();
        self.fireEvent("clearall");
        self.execCallback(command);
    });
}

void APPLocalNotification::cancelAll(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        self.extensions().cancelNotifications();
        self.clearApplicationIconBadgeNumber();
        self.fireEvent("cancelall");
        self.execCallback(command);
    });
}

// --- Queries ---

void APPLocalNotification::type(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        const char* text = "unknown";
        switch (self.extensions().getTypeOfNotificationWithId(command.argumentAtIndex(0))) {
            case APPNotificationTypeScheduled:
                text = "scheduled";
                break;
            case APPNotificationTypeTriggered:
                text = "triggered";
                break;
            default:
                break;
        }
        self.sendResult(
            command, PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_OK, text));
    });
}

void APPLocalNotification::ids(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        Value first = command.argumentAtIndex(0);
        std::int32_t code = readInt32(&first);
        // Codes 0 to 2 are used as the notification type directly. Anything else, such as 3 or -1,
        // is turned into the unknown type before the cast, so a negative number never becomes a
        // huge unsigned one.
        unsigned type =
            code >= 0 && code <= 2 ? static_cast<unsigned>(code) : APPNotificationTypeUnknown;
        Array list;
        for (std::int64_t id : self.extensions().getNotificationIdsByType(type))
            list.emplace_back(id);
        self.sendResult(command, PDRPluginResult::resultWithStatusMessageAsArray(
                                     PDRCommandStatus_OK, std::move(list)));
    });
}

void APPLocalNotification::notification(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        auto records = self.extensions().getNotificationOptionsById(command.arguments());
        // When no id matches, the page still gets an OK result, but without a message. Otherwise
        // only the first record found is sent, even if several ids were given.
        if (records.empty()) {
            self.execCallback(command);
            return;
        }
        self.sendResult(command, PDRPluginResult::resultWithStatusMessageAsDictionary(
                                     PDRCommandStatus_OK, std::move(records.front())));
    });
}

// The first argument selects the listing: 0 to 2 is a type, 3 means the ids in the second
// argument, and other codes list by the unknown type. An empty array is the default for the ids.
void APPLocalNotification::notifications(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        Value first = command.argumentAtIndex(0);
        std::int32_t code = readInt32(&first);
        auto center = self.extensions();
        std::vector<Dictionary> records;
        if (code >= 0 && code <= 2) {
            records = center.getNotificationOptionsByType(static_cast<unsigned>(code));
        } else if (code == 3) {
            Value ids = command.argumentAtIndex(1, Value(Array()), ArgumentKind::Array);
            records = center.getNotificationOptionsById(ids.asArray());
        } else {
            records = center.getNotificationOptionsByType(APPNotificationTypeUnknown);
        }
        Array list;
        list.reserve(records.size());
        for (auto& record : records) list.emplace_back(std::move(record));
        self.sendResult(command, PDRPluginResult::resultWithStatusMessageAsArray(
                                     PDRCommandStatus_OK, std::move(list)));
    });
}

// --- Permission ---

void APPLocalNotification::check(const PDRInvokedUrlCommand& command) {
    // A strong reference keeps the plug-in alive until the centre has answered, so the page's
    // callback is still served.
    auto self = std::static_pointer_cast<APPLocalNotification>(shared_from_this());
    center_->getNotificationSettings([self, command](platform::NotificationSettings settings) {
        // Both conditions are needed: an authorized app whose notification centre setting is not
        // enabled gets false.
        bool allowed = settings.authorizationStatus == platform::AuthorizationStatus::Authorized &&
                       settings.notificationCenterSetting == platform::NotificationSetting::Enabled;
        self->execCallback(command, allowed);
    });
}

// The outcome passed to the callback is ignored and the settings are read again through check. The
// page thus gets the same kind of answer from request, check, schedule and update.
void APPLocalNotification::request(const PDRInvokedUrlCommand& command) {
    auto self = std::static_pointer_cast<APPLocalNotification>(shared_from_this());
    center_->requestAuthorization(
        platform::kAuthorizationOptionBadge | platform::kAuthorizationOptionSound |
            platform::kAuthorizationOptionAlert,
        [self, command](bool, std::optional<std::string>) { self->check(command); });
}

// --- Action groups ---

void APPLocalNotification::actions(const PDRInvokedUrlCommand& command) {
    inBackground([command](APPLocalNotification& self) {
        Value first = command.argumentAtIndex(0);
        Value group = command.argumentAtIndex(1);
        auto center = self.extensions();
        // -1 is passed as the fallback so that an unreadable code does not count as 0 and add a
        // group.
        switch (readInt32(&first, -1)) {
            case 0:
                center.addActionGroup(
                    APPNotificationCategory::parse(command.argumentAtIndex(2), group));
                self.execCallback(command);
                break;
            case 1:
                if (group.isString()) center.removeActionGroup(group.asString());
                self.execCallback(command);
                break;
            case 2:
                // A group name that is not a string is answered with false, without asking the
                // centre.
                self.execCallback(command,
                                  group.isString() && center.hasActionGroup(group.asString()));
                break;
            default:
                break;
        }
    });
}

// --- Events ---

void APPLocalNotification::fireEvent(const std::string& event) {
    fireEvent(event, nullptr, Dictionary());
}

void APPLocalNotification::fireEvent(const std::string& event,
                                     const platform::NotificationRequest& request) {
    fireEvent(event, &request, Dictionary());
}

// Builds the script that reports an event. The page's fireEvent gets the event name, then the
// notification's JSON if there is a request, then the data dictionary: "clearall" passes two
// arguments, "click" three. The standard fields are set after the caller's data and so win over
// fields of the same name.
void APPLocalNotification::fireEvent(const std::string& event,
                                     const platform::NotificationRequest* request,
                                     Dictionary data) {
    std::optional<std::string> requestJSON;
    // Encoded before the lock is taken, which keeps this work out of the locked section.
    if (request) requestJSON = encodeToJSON(*request);
    std::string script;
    {
        // The flag is read and the script queued under one lock, so that nothing lands in the
        // queue after "ready" has taken it.
        std::lock_guard lock(mutex_);
        const bool ready = deviceready_;
        data.set("event", event);
        data.set("foreground", isActive_.load());
        // 1 tells the page that the event happened before it was ready and is being delivered
        // late.
        data.set("queued", ready ? 0 : 1);
        if (request) data.set("notification", options(*request).id());
        auto dataJSON = json::write(Value(std::move(data)));
        script = kEventScriptPrefix + event + "', ";
        if (request) script += requestJSON.value_or("null") + ",";
        script += dataJSON.text.value_or("{}");
        script += ")";
        if (!ready) {
            eventQueue_.push_back(std::move(script));
            return;
        }
    }
    // Reached only when the page is ready, and after the lock has been released, so the command
    // delegate is not called with mutex_ held.
    evaluate(script);
}

// --- Centre delegate ---

void APPLocalNotification::willPresentNotification(
    platform::UserNotificationCenter& center, const platform::DeliveredNotification& notification,
    std::function<void(unsigned options)> completion) {
    // The earlier delegate and this method both get complete and may both call it, so it is
    // wrapped before either sees it.
    auto complete = once(std::move(completion));
    if (auto saved = delegate()) saved->willPresentNotification(center, notification, complete);
    const platform::NotificationRequest& request = notification.request;
    if (isPush(request)) return;
    // A request that counts as updated fires no "trigger" event here.
    if (!wasUpdated(request)) fireEvent("trigger", request);

    APPNotificationOptions record = options(request);
    unsigned presentation = 0;
    const unsigned all = platform::kPresentationOptionBadge | platform::kPresentationOptionSound |
                         platform::kPresentationOptionAlert;
    // A silent record keeps 0, so nothing is presented. With the app active, priority 0 gives
    // badge and sound but no alert, and priority 1 gives all three. With the app not active, the
    // priority does not matter and all three are used.
    if (!record.silent()) {
        if (isActive_) {
            presentation = record.priority() > 0 ? all
                                                 : platform::kPresentationOptionBadge |
                                                       platform::kPresentationOptionSound;
        } else {
            presentation = all;
        }
    }
    complete(presentation);
}

// Turns the user's response into page events. Tapping the notification gives "clear" and then
// "click", dismissing it gives a single "clear", and a custom action such as "reply" gives "clear"
// and then "reply".
void APPLocalNotification::didReceiveNotificationResponse(
    platform::UserNotificationCenter& center, const platform::NotificationResponse& response,
    std::function<void()> completion) {
    auto complete = once(std::move(completion));
    if (auto saved = delegate()) saved->didReceiveNotificationResponse(center, response, complete);
    // Called before the events are built, so the system does not wait for the page. Push
    // responses, which return just below, are answered by it as well.
    complete();
    const platform::NotificationRequest& request = response.notification.request;
    if (isPush(request)) return;

    std::string event = response.actionIdentifier;
    if (event == platform::kNotificationDefaultActionIdentifier) {
        event = "click";
    } else if (event == platform::kNotificationDismissActionIdentifier) {
        event = "clear";
    }
    if (event == "click") {
        // Only a click made before the page is ready is kept for launch(), and a later one
        // replaces an earlier one. The lock ends with this block because fireEvent takes mutex_
        // itself.
        std::lock_guard lock(mutex_);
        if (!deviceready_)
            launchDetails_ = std::make_pair(options(request).id(), std::string("click"));
    }
    if (event != "clear") fireEvent("clear", request);
    Dictionary data;
    // Text typed into an action goes only with the action's own event, not with the "clear" before
    // it.
    if (response.userText) data.set("text", *response.userText);
    fireEvent(event, &request, std::move(data));
}

// --- Helpers ---

void APPLocalNotification::execCallback(const PDRInvokedUrlCommand& command) {
    sendResult(command, PDRPluginResult::resultWithStatus(PDRCommandStatus_OK));
}

void APPLocalNotification::execCallback(const PDRInvokedUrlCommand& command, bool arg) {
    sendResult(command, PDRPluginResult::resultWithStatusMessageAsBool(PDRCommandStatus_OK, arg));
}

// Callers are on a background thread, while the app's badge has to be changed on the main thread.
void APPLocalNotification::clearApplicationIconBadgeNumber() {
    platform::mainRunLoop().dispatchMain([] { platform::setApplicationIconBadgeNumber(0); });
}

// Returns a copy made under the lock, so the caller can read it while events are still being
// queued.
std::vector<std::string> APPLocalNotification::eventQueue() const {
    std::lock_guard lock(mutex_);
    return eventQueue_;
}

// Looks at the details without taking them; launch() is what empties them.
std::optional<std::pair<std::int64_t, std::string>> APPLocalNotification::launchDetails() const {
    std::lock_guard lock(mutex_);
    return launchDetails_;
}

// Runs the block on the command delegate's background runner, with a strong reference that keeps
// the plug-in alive until the block is done. Without a command delegate or a centre the block is
// dropped and no result is sent.
void APPLocalNotification::inBackground(std::function<void(APPLocalNotification&)> block) {
    auto delegate = commandDelegate();
    if (!delegate || !center_) return;
    auto self = std::static_pointer_cast<APPLocalNotification>(shared_from_this());
    delegate->runInBackground([self, block = std::move(block)] { block(*self); });
}

// Does nothing once the command delegate is gone, so late callbacks from the centre can still call
// it; evaluate follows the same rule.
void APPLocalNotification::sendResult(const PDRInvokedUrlCommand& command,
                                      const PDRPluginResult& result) {
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, command.callbackId());
}

void APPLocalNotification::evaluate(const std::string& script) {
    if (auto delegate = commandDelegate()) delegate->evalJs(script);
}

const ActionTable& APPLocalNotification::actionTable() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The base class's table is passed along as the last argument.
    static const ActionTable table = ActionTable::of<APPLocalNotification>(
        {{"launch", &APPLocalNotification::launch},
         {"ready", &APPLocalNotification::ready},
         {"schedule", &APPLocalNotification::schedule},
         {"update", &APPLocalNotification::update},
         {"clear", &APPLocalNotification::clear},
         {"clearAll", &APPLocalNotification::clearAll},
         {"cancel", &APPLocalNotification::cancel},
         {"cancelAll", &APPLocalNotification::cancelAll},
         {"type", &APPLocalNotification::type},
         {"ids", &APPLocalNotification::ids},
         {"notification", &APPLocalNotification::notification},
         {"notifications", &APPLocalNotification::notifications},
         {"check", &APPLocalNotification::check},
         {"request", &APPLocalNotification::request},
         {"actions", &APPLocalNotification::actions}},
        &PDRPlugin::actionTable());
    return table;
}

void registerNotificationPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<APPLocalNotification>("APPLocalNotification");
}

}  // namespace pendra
