/*
 * Drives the local notification plug-in from end to end: a test sends commands as the page would
 * and compares the JavaScript the host was asked to evaluate with literal strings. A command goes
 * through call(), which runs workers, the notification centre and the main loop until they are
 * quiet and then returns the scripts added since the last look. The simulated centre is one shared
 * object, reset before each test, and notifications are triggered or answered on it directly.
 * Scripts from such direct steps must be drained with newScripts(), or they appear in the next
 * call()'s result. Until "ready" arrives the plug-in queues events, so tests that expect them at
 * once send it first.
 */
#include <gtest/gtest.h>

#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "platform/sim/SimIconBadge.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserNotificationCenter.h"
#include "plugins/notification/APPLocalNotification.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

// newScripts() removes this text and the suffix below only when a script has both. A script with
// just one of them stays whole and so fails the comparison with a bare event.
constexpr std::string_view kWrapperPrefix =
    "try{pendra.require('pendra/exec').nativeEvalAndFetch(function(){";
constexpr std::string_view kWrapperSuffix =
    "})}catch(e){console.log('exception nativeEvalAndFetch : '+e);};";

// The script an event evaluates, for a request record's one-line JSON (or none) and the data.
std::string event(const std::string& name, const std::string& record, const std::string& data) {
    // With a record the result is fireEvent('add', {record},{data}); without one it is
    // fireEvent('cancelall', {data}). The spacing matters because whole strings are compared: a
    // blank follows the name's comma but not the record's.
    return "pendra.plugins.notification.local.fireEvent('" + name + "', " +
           (record.empty() ? "" : record + ",") + data + ")";
}

// The payload is inserted as raw JSON, so a string answer has to bring its own quotes, as in
// "\"scheduled\"". The default id is the same as call()'s default callback id; a test that passes
// another id there must pass it here too.
std::string result(const std::string& payload, const std::string& id = "LocalNotification1") {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "',1," + payload + ",0, 0)";
}

class LocalNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before the host is built, because the plug-in becomes the centre's
        // delegate and registers its general group while it is being added. The closing settle()
        // lets that registration finish before the test body looks.
        sim::reset();
        platform::setDefaultTimeZone("UTC");
        host = test::TestHost::create();
        plugin = host->add<APPLocalNotification>("LocalNotification");
        settle();
    }
    void TearDown() override {
        // Work still under way would otherwise run into the next test, since the background queue,
        // the run loop and the centre are shared by the tests in this process.
        settle();
        platform::setDefaultTimeZone("");
    }

    // Runs workers, the centre's completions and the main loop until all are quiet.
    void settle() {
        // One pass is not enough: a worker can ask the centre, whose completion can post to the
        // main loop, which can start another worker. The loop ends only after a pass in which
        // nothing ran and no worker is waiting. Work that keeps posting itself again would
        // therefore never let it return.
        for (;;) {
            std::size_t ran = sim::background().runAll();
            centre.waitUntilIdle();
            ran += sim::runLoop().runUntilIdle();
            if (ran == 0 && sim::background().pendingCount() == 0) return;
        }
    }

    // Sends one command from the page and returns the scripts it led to, unwrapped.
    std::vector<std::string> call(const std::string& action, const std::string& args = "[]",
                                  const std::string& callbackId = "LocalNotification1") {
        // Builds a batch holding one command, for example
        // [["LocalNotification1","LocalNotification","ids",[0]]]. The arguments are pasted in
        // unquoted, so they must be the text of a JSON array.
        host->commandQueue()->enqueueCommandBatch(
            "[[\"" + callbackId + "\",\"LocalNotification\",\"" + action + "\"," + args + "]]");
        host->commandQueue()->executePending();
        settle();
        return newScripts();
    }

    // Scripts evaluated since the last look, event scripts without their wrapper.
    std::vector<std::string> newScripts() {
        std::vector<std::string> out;
        const auto& all = host->scripts();
        // The host's list is never emptied; seen is the index of the first script not yet
        // returned. If it is 3 and the list has grown to 5, the scripts at 3 and 4 come back and
        // seen becomes 5.
        for (; seen < all.size(); ++seen) {
            std::string_view script = all[seen];
            if (script.starts_with(kWrapperPrefix) && script.ends_with(kWrapperSuffix)) {
                script.remove_prefix(kWrapperPrefix.size());
                script.remove_suffix(kWrapperSuffix.size());
            }
            // Copies the text, so the result does not depend on the host's list, which the view
            // still points into.
            out.emplace_back(script);
        }
        return out;
    }

    // Sets the status as well as the centre setting, because the setting alone does not count as
    // permission: the last check of the permission test has it Enabled with a Provisional status
    // and gets false.
    void allow() {
        platform::NotificationSettings settings;
        settings.authorizationStatus = platform::AuthorizationStatus::Authorized;
        settings.notificationCenterSetting = platform::NotificationSetting::Enabled;
        centre.setSettings(settings);
    }
    void becomeActive() {
        NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
    }
    // The callback id "INVALID" stands for a command that gets no answer, so the only scripts a
    // first "ready" leads to are queued events. The result is dropped here, which also marks those
    // scripts as seen.
    void ready() { call("ready", "[]", "INVALID"); }
    // The record of the pending request with the identifier.
    Dictionary pendingRecord(const std::string& identifier) {
        // The record is read from the request's userInfo, where the plug-in keeps it. A miss is
        // noted as a failure but does not end the test; the caller gets an empty record.
        for (const auto& request : centre.pending()) {
            if (request.identifier == identifier) return request.content.userInfo;
        }
        ADD_FAILURE() << "no pending " << identifier;
        return {};
    }

    // Refers to the shared simulated centre, so it stays usable after a further sim::reset()
    // within a test.
    sim::SimUserNotificationCenter& centre = sim::notificationCenter();
    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<APPLocalNotification> plugin;
    // Belongs to the current host's script list and must go back to 0 when a test makes a new
    // host.
    std::size_t seen = 0;
};

// A bare JSON member without braces, to be pasted into a record. An hour ahead keeps the request
// pending until a test fires it with simulateTrigger().
const std::string kLater = R"("trigger": {"type": "calendar", "in": 1, "unit": "hour"})";

TEST_F(LocalNotificationTest, StartsAsTheCentresDelegateWithTheGeneralGroupOnly) {
    // The cast makes both sides pointers to the delegate interface, whose address can differ from
    // that of the whole object when a class has several bases.
    EXPECT_EQ(centre.delegate().get(),
              static_cast<platform::UserNotificationCenterDelegate*>(plugin.get()));
    ASSERT_EQ(centre.categories().size(), 1u);
    EXPECT_EQ(centre.categories()[0].identifier, "GENERAL");
    EXPECT_TRUE(centre.categories()[0].actions.empty());
    EXPECT_FALSE(plugin->deviceready());
    EXPECT_FALSE(plugin->isActive());

    becomeActive();
    EXPECT_TRUE(plugin->isActive());
    // Resigning active leaves the flag as it was; only entering the background turns it off. A
    // short interruption therefore still counts as foreground.
    NotificationCenter::defaultCenter().post(UIApplicationWillResignActiveNotification);
    EXPECT_TRUE(plugin->isActive());
    NotificationCenter::defaultCenter().post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(plugin->isActive());

    PDRPluginRegistry registry;
    registerNotificationPlugins(registry);
    // The registry knows the plug-in by its class name, whereas the page's commands use
    // "LocalNotification". It is created with a null host here, so construction must not need one.
    auto created = registry.create("APPLocalNotification", nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<APPLocalNotification>(created), nullptr);
    EXPECT_EQ(created->actions().names().size(), 15u);
}

TEST_F(LocalNotificationTest, SchedulingReplacesTheSameIdWithoutCancelAndAnswersThePermission) {
    ready();
    // Without permission the request is still scheduled and its event fired; the answer "false"
    // reports the permission, not the outcome of scheduling. The answer comes after the events.
    // The runs of blanks in the record are the indentation of multi-line JSON that is left once
    // its line feeds are gone.
    EXPECT_EQ(
        call("schedule", R"([{"id": 1, "title": "A", )" + kLater + "}]"),
        (std::vector<std::string>{
            event(
                "add",
                R"({  "id" : 1,  "title" : "A",  "trigger" : {    "type" : "calendar",    "in" : 1,    "unit" : "hour"  }})",
                R"({"event":"add","foreground":false,"queued":0,"notification":1})"),
            result("false")}));
    allow();
    // The fraction is cut off for the identifier and for the event's "notification", so 1.7
    // becomes 1 and replaces the first request, while the record in the event keeps 1.7 as it was
    // given.
    auto scripts = call("schedule", R"([{"id": 1.7, "title": "B"}])");
    EXPECT_EQ(scripts,
              (std::vector<std::string>{
                  event("add", R"({  "id" : 1.7,  "title" : "B"})",
                        R"({"event":"add","foreground":false,"queued":0,"notification":1})"),
                  result("true")}));
    ASSERT_EQ(centre.pending().size(), 1u);
    EXPECT_EQ(centre.pending()[0].identifier, "1");
    EXPECT_EQ(centre.pending()[0].content.title, "B");
}

TEST_F(LocalNotificationTest, UpdateMergesFiresOldThenNewAndTheMergedOneDoesNotFireTrigger) {
    ready();
    call("schedule", R"([{"id": 2, "title": "T", "text": "old", )" + kLater + "}]");
    const std::string old =
        R"({  "id" : 2,  "title" : "T",  "text" : "old",  "trigger" : {    "type" : "calendar",    "in" : 1,    "unit" : "hour"  }})";
    const std::string merged =
        R"({  "id" : 2,  "title" : "T",  "text" : "new",  "trigger" : {    "type" : "calendar",    "in" : 1,    "unit" : "hour"  }})";
    const std::string data = R"({"event":"update","foreground":false,"queued":0,"notification":2})";
    // Only id 2 matches a notification, so it alone yields a pair of events: one with the record
    // as it was, one with the merged record. Id 9 and the string "x" are passed over without
    // stopping the batch. The merged event does not show the "updatedAt" that the stored record
    // now has.
    EXPECT_EQ(call("update", R"([{"id": 2, "text": "new"}, {"id": 9, "text": "nobody"}, "x"])"),
              (std::vector<std::string>{event("update", old, data), event("update", merged, data),
                                        result("false")}));
    // The merge keeps keys that the update did not name, here the title, and stamps the record
    // with a date. That stamp is what later keeps "trigger" from firing.
    Dictionary stored = pendingRecord("2");
    ASSERT_TRUE(stored.contains("updatedAt"));
    EXPECT_TRUE(stored.find("updatedAt")->isDate());
    EXPECT_EQ(*stored.find("title"), Value("T"));

    becomeActive();
    // The updated notification fires without a "trigger" event, yet the centre is still told how
    // to present it. The 3 is the same value an active app gets for priority 0 in the presentation
    // test.
    centre.simulateTrigger("2");
    settle();
    EXPECT_EQ(newScripts(), std::vector<std::string>{});
    EXPECT_EQ(centre.presentedOptions(), std::vector<unsigned>{3});

    // An id that matches nothing fires nothing and still answers.
    EXPECT_EQ(call("update", R"([{"id": 9, "text": "x"}])"),
              std::vector<std::string>{result("false")});
}

TEST_F(LocalNotificationTest, EventsBeforeReadyAreQueuedAndDeliveredInOrder) {
    // The answer goes straight out; the events wait for "ready".
    EXPECT_EQ(call("schedule", R"([{"id": 1, )" + kLater + R"(}, {"id": 2, )" + kLater + "}]"),
              std::vector<std::string>{result("false")});
    // The queue holds events without the wrapper, which is why it can be compared directly with
    // the unwrapped scripts that "ready" delivers below. "queued" is 1 in the text from the moment
    // an event is queued and is not rewritten on delivery.
    auto queued = plugin->eventQueue();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_NE(queued[0].find(R"(,{"event":"add","foreground":false,"queued":1,"notification":1}))"),
              std::string::npos);
    EXPECT_NE(queued[1].find(R"("notification":2})"), std::string::npos);

    EXPECT_EQ(call("ready", "[]", "INVALID"), queued);
    EXPECT_TRUE(plugin->deviceready());
    EXPECT_TRUE(plugin->eventQueue().empty());
    // The queue was emptied by the first "ready", so a second one must not deliver the events
    // again.
    EXPECT_EQ(call("ready", "[]", "INVALID"), std::vector<std::string>{});

    becomeActive();
    // An event about the whole set carries neither a record nor a "notification" id. "foreground"
    // is true because the app has just become active.
    EXPECT_EQ(call("cancelAll"),
              (std::vector<std::string>{
                  event("cancelall", "", R"({"event":"cancelall","foreground":true,"queued":0})"),
                  result("null")}));
}

TEST_F(LocalNotificationTest, ATapBeforeReadyIsKeptAsLaunchDetailsAndReadOnce) {
    call("schedule", R"([{"id": 4, )" + kLater + "}]");
    centre.simulateTrigger("4");
    centre.simulateResponse("4", platform::kNotificationDefaultActionIdentifier);
    settle();
    // The plug-in must call the centre's completion even when the page is not ready and the events
    // can only be queued.
    EXPECT_EQ(centre.completedResponses(), 1);
    EXPECT_EQ(plugin->launchDetails(), std::make_pair(std::int64_t{4}, std::string("click")));
    auto queued = plugin->eventQueue();
    // The four are "add", "trigger", "clear" and "click", in that order. Comparing rfind(text, 0)
    // with 0 tests whether the script starts with the text.
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[1].rfind("pendra.plugins.notification.local.fireEvent('trigger', ", 0), 0u);
    EXPECT_EQ(queued[2].rfind("pendra.plugins.notification.local.fireEvent('clear', ", 0), 0u);
    EXPECT_EQ(queued[3].rfind("pendra.plugins.notification.local.fireEvent('click', ", 0), 0u);
    EXPECT_NE(queued[3].find(R"({"event":"click","foreground":false,"queued":1,"notification":4})"),
              std::string::npos);

    // The launch script goes straight out although "ready" has not been sent and the events are
    // still queued. Reading the details also drops them, so the second "launch" evaluates nothing.
    EXPECT_EQ(call("launch", "[]", "INVALID"),
              std::vector<std::string>{
                  "pendra.plugins.notification.local.launchDetails = {id:4, action:'click'}"});
    EXPECT_EQ(plugin->launchDetails(), std::nullopt);
    EXPECT_EQ(call("launch", "[]", "INVALID"), std::vector<std::string>{});
}

TEST_F(LocalNotificationTest, ResponsesFireClearFirstThenTheirAction) {
    ready();
    const std::string record = R"({  "id" : 5,  "actions" : "chat"})";
    // Builds the data part for id 5. Typed text comes before the other keys, as in {"text":"on my
    // way","event":"reply",...}, and the key is absent when there is no text.
    auto data = [](const std::string& name, const std::string& text = "") {
        std::string out = "{";
        if (!text.empty()) out.append("\"text\":\"").append(text).append("\",");
        out.append("\"event\":\"").append(name);
        out.append(R"(","foreground":false,"queued":0,"notification":5})");
        return out;
    };
    // An identifier other than the two system ones becomes the event's name. The default action is
    // reported as "click", and a dismissal gives "clear" alone. No group "chat" is registered in
    // this test, so the plug-in does not depend on finding the action in a group.
    struct Case {
        std::string action;
        std::optional<std::string> text;
        std::vector<std::string> scripts;
    } cases[] = {
        {"snooze",
         std::nullopt,
         {event("clear", record, data("clear")), event("snooze", record, data("snooze"))}},
        {"reply",
         "on my way",
         {event("clear", record, data("clear")),
          event("reply", record, data("reply", "on my way"))}},
        {platform::kNotificationDismissActionIdentifier,
         std::nullopt,
         {event("clear", record, data("clear"))}},
        {platform::kNotificationDefaultActionIdentifier,
         std::nullopt,
         {event("clear", record, data("clear")), event("click", record, data("click"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Each round schedules id 5 anew, so it starts with a fresh notification whatever the
        // previous response did to the last one.
        call("schedule", R"([{"id": 5, "actions": "chat"}])");
        centre.simulateTrigger("5");
        settle();
        // Throws away the "trigger" event, so that the comparison below sees only what the
        // response led to.
        newScripts();
        centre.simulateResponse("5", c.action, c.text);
        settle();
        EXPECT_EQ(newScripts(), c.scripts);
    }
    // Once ready, a tap is no launch.
    EXPECT_EQ(plugin->launchDetails(), std::nullopt);
}

TEST_F(LocalNotificationTest, PresentationFollowsSilenceActivityAndPriority) {
    ready();
    // "silent" wins and gives 0 in either state. Otherwise an active app gets 7 for priority 1 but
    // 3 for 0 or -2, and an app in the background gets 7 even though its record names no priority.
    struct Case {
        const char* record;
        bool active;
        unsigned options;
    } cases[] = {
        {R"({"id": 1, "silent": true, "priority": 1})", true, 0},
        {R"({"id": 2, "priority": 1})", true, 7},
        {R"({"id": 3, "priority": 0})", true, 3},
        {R"({"id": 4, "priority": -2})", true, 3},
        {R"({"id": 5})", false, 7},
        {R"({"id": 6, "silent": true})", false, 0},
    };
    std::vector<unsigned> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        NotificationCenter::defaultCenter().post(c.active
                                                     ? UIApplicationDidBecomeActiveNotification
                                                     : UIApplicationDidEnterBackgroundNotification);
        call("schedule", std::string("[") + c.record + "]");
        // Takes the id from the record's text: in {"id": 1 the digit is at index 7. New cases must
        // start in exactly this form and use a single digit.
        std::string id = std::to_string(c.record[7] - '0');
        centre.simulateTrigger(id);
        settle();
        auto scripts = newScripts();
        // Silent or not, "trigger" fires.
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(scripts[0].rfind("pendra.plugins.notification.local.fireEvent('trigger', ", 0),
                  0u);
        // The centre keeps every value it was given, so the expected list grows by one each round
        // and the whole history is compared. A second completion for one notification would show
        // up as an extra entry.
        expected.push_back(c.options);
        EXPECT_EQ(centre.presentedOptions(), expected);
    }
    // A push notification is neither reported nor completed by the plug-in.
    centre.simulatePushNotification({"push", {}, platform::PushTrigger{}});
    settle();
    EXPECT_EQ(newScripts(), std::vector<std::string>{});
    EXPECT_EQ(centre.presentedOptions(), expected);
}

TEST_F(LocalNotificationTest, QueriesByKindAndId) {
    ready();
    call("schedule", R"([{"id": 1, )" + kLater + R"(}, {"id": 2, "updatedAt": 1, )" + kLater +
                         R"(}, {"id": 3, )" + kLater + "}]");
    // The request does not repeat, so firing moves it from pending to delivered. The cases below
    // rest on this: 1 and 2 are scheduled, 3 is triggered.
    centre.simulateTrigger("3");
    settle();
    newScripts();
    // The first argument selects the kind: 1 scheduled, 2 triggered, and any other value tried, or
    // none, gives both. "notification" and "notifications" take the id or the id list second; a
    // second argument that is not a list matches nothing. A string id is not equal to a number, so
    // "1" has no type. Answers are compact JSON, unlike the records inside events.
    struct Case {
        const char* action;
        const char* args;
        const char* payload;
    } cases[] = {
        {"ids", "[0]", "[1,2,3]"},
        {"ids", "[1]", "[1,2]"},
        {"ids", "[2]", "[3]"},
        {"ids", "[7]", "[1,2,3]"},
        {"ids", "[-1]", "[1,2,3]"},
        {"ids", "[]", "[1,2,3]"},
        {"type", "[1]", "\"scheduled\""},
        {"type", "[3]", "\"triggered\""},
        {"type", "[8]", "\"unknown\""},
        {"type", "[\"1\"]", "\"unknown\""},
        {"notification", "[3, 1]",
         R"({"id":1,"trigger":{"type":"calendar","in":1,"unit":"hour"}})"},
        {"notification", "[8]", "null"},
        {"notification", "[]", "null"},
        {"notifications", "[3, []]", "[]"},
        {"notifications", "[3, [3, 8]]",
         R"([{"id":3,"trigger":{"type":"calendar","in":1,"unit":"hour"}}])"},
        {"notifications", "[3, 3]", "[]"},
        // The stored "updatedAt" never comes back.
        {"notifications", "[1]",
         R"([{"id":1,"trigger":{"type":"calendar","in":1,"unit":"hour"}},{"id":2,"trigger":{"type":"calendar","in":1,"unit":"hour"}}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.args);
        EXPECT_EQ(call(c.action, c.args), std::vector<std::string>{result(c.payload)});
    }
    // An unknown kind must answer exactly as kind 0 does; the size check makes sure that two empty
    // results do not pass as equal.
    auto all = call("notifications", "[9]");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all, call("notifications", "[0]"));
}

TEST_F(LocalNotificationTest, ClearingAndCancelling) {
    ready();
    call("schedule", R"([{"id": 1, )" + kLater + R"(}, {"id": 2, )" + kLater + R"(}, {"id": 3, )" +
                         kLater + "}]");
    centre.simulateTrigger("2");
    centre.simulateTrigger("3");
    settle();
    newScripts();
    // Cuts each script at its first comma, which leaves the event's name or the callback's id. The
    // checks below are thus about which scripts come and in what order, not about their records.
    auto names = [](const std::vector<std::string>& scripts) {
        std::vector<std::string> out;
        for (const auto& s : scripts) out.push_back(s.substr(0, s.find(',')));
        return out;
    };
    const std::string prefix = "pendra.plugins.notification.local.fireEvent(";
    // Unknown ids are skipped.
    EXPECT_EQ(names(call("clear", "[2, 8, \"x\"]")),
              (std::vector<std::string>{prefix + "'clear'",
                                        result("null").substr(0, result("null").find(','))}));
    EXPECT_EQ(centre.delivered().size(), 1u);
    // Cancelling reaches both the scheduled 1 and the delivered 3. The repeated 1 finds nothing,
    // since the first one has already removed it, and so there are two events and not three.
    EXPECT_EQ(names(call("cancel", "[1, 3, 1]")),
              (std::vector<std::string>{prefix + "'cancel'", prefix + "'cancel'",
                                        result("null").substr(0, result("null").find(','))}));
    EXPECT_TRUE(centre.pending().empty());
    EXPECT_TRUE(centre.delivered().empty());

    // clearAll keeps what is scheduled, takes what was shown and the badge number.
    call("schedule", R"([{"id": 4, )" + kLater + R"(}, {"id": 5, )" + kLater + "}]");
    centre.simulateTrigger("5");
    // The badge number has to be set on the main thread, so the test posts the call to the main
    // loop and settle() runs it. The off-thread count checked at the end covers this call as well
    // as the plug-in's own.
    platform::mainRunLoop().dispatchMain([] { platform::setApplicationIconBadgeNumber(6); });
    settle();
    newScripts();
    EXPECT_EQ(call("clearAll"),
              (std::vector<std::string>{
                  event("clearall", "", R"({"event":"clearall","foreground":false,"queued":0})"),
                  result("null")}));
    EXPECT_EQ(centre.pending().size(), 1u);
    EXPECT_TRUE(centre.delivered().empty());
    EXPECT_EQ(sim::iconBadgeNumber(), 0);
    EXPECT_EQ(sim::iconBadgeCallsOffMainThread(), 0);
}

TEST_F(LocalNotificationTest, ActionGroups) {
    ready();
    // The first argument is the operation: 0 adds a group, 1 removes one, 2 asks whether it
    // exists. The action with the unknown type is logged and left out, and the group is still
    // registered with the other one, after the general group.
    EXPECT_EQ(call("actions",
                   R"([0, "chat", [{"id": "yes", "title": "Yes"}, {"id": "x", "type": "wheel"}]])"),
              std::vector<std::string>{result("null")});
    EXPECT_EQ(sim::log().lines().back(), "Unknown action type: wheel");
    ASSERT_EQ(centre.categories().size(), 2u);
    EXPECT_EQ(centre.categories()[1].actions.size(), 1u);
    // The cases run in order and share the groups: "chat" is found, then removed, then no longer
    // found. A name that is not a string changes nothing but is answered, whereas an unknown
    // operation or one given as a string gets no answer at all.
    struct Case {
        const char* args;
        std::vector<std::string> scripts;
    } cases[] = {
        {R"([2, "chat"])", {result("true")}},
        {R"([2, "GENERAL"])", {result("true")}},
        {R"([2, "nothing"])", {result("false")}},
        {R"([2, 5])", {result("false")}},
        {R"([1, "chat"])", {result("null")}},
        {R"([2, "chat"])", {result("false")}},
        {R"([0, 5, []])", {result("null")}},
        {R"([9, "chat"])", {}},
        {R"(["0"])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(call("actions", c.args), c.scripts);
    }
    EXPECT_EQ(centre.categories().size(), 1u);
}

TEST_F(LocalNotificationTest, PermissionIsAskedWithBadgeSoundAndAlert) {
    // Neither of these commands needs "ready": answers are not held back as events are. The
    // simulated user agrees unless told otherwise, and the 7 is the badge, sound and alert options
    // combined.
    EXPECT_EQ(call("check"), std::vector<std::string>{result("false")});
    EXPECT_EQ(call("request"), std::vector<std::string>{result("true")});
    EXPECT_EQ(centre.authorizationRequests(), std::vector<unsigned>{7});
    EXPECT_EQ(call("check"), std::vector<std::string>{result("true")});

    // Starts over as SetUp() does, because the first half has already granted permission. The
    // three answers so far left seen at 3; without putting it back, the new host's first scripts
    // would be skipped.
    sim::reset();
    host = test::TestHost::create();
    seen = 0;
    plugin = host->add<APPLocalNotification>("LocalNotification");
    centre.setUserAnswer(false);
    EXPECT_EQ(call("request"), std::vector<std::string>{result("false")});
    platform::NotificationSettings provisional;
    provisional.authorizationStatus = platform::AuthorizationStatus::Provisional;
    provisional.notificationCenterSetting = platform::NotificationSetting::Enabled;
    // Provisional authorization counts as not permitted, even with the centre setting enabled.
    centre.setSettings(provisional);
    EXPECT_EQ(call("check"), std::vector<std::string>{result("false")});
}

TEST_F(LocalNotificationTest, BadRecordsGetDefaultsAndNeverStopTheBatch) {
    ready();
    allow();
    auto scripts = call("schedule", R"([
        "not a record", 5, null, [],
        {"id": "7", "title": 3, "trigger": "soon", "attachments": "a.png", "sound": {}, "badge": "x"},
        {"id": 8, "trigger": {"type": "calendar", "every": {"weekday": 9, "hour": "x"}}},
        {"id": 9, "trigger": {"type": "location", "center": "here", "radius": []}},
        {"id": 10, "attachments": [5, "base64:x", "base64:x.png//not base64"], "actions": {"a": 1}},
        {"id": 11, "trigger": {"every": {"minute": 5}, "at": "soon", "unit": 3}}
    ])");
    // Five "add" events and the answer. The four entries that are no records are skipped silently,
    // while records with unusable fields are scheduled with defaults in their place.
    ASSERT_EQ(scripts.size(), 6u);
    EXPECT_EQ(scripts.back(), result("true"));
    std::vector<std::string> ids;
    for (const auto& request : centre.pending()) ids.push_back(request.identifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"7", "8", "9", "10", "11"}));
    // The records are stored as given.
    EXPECT_EQ(*pendingRecord("7").find("trigger"), Value("soon"));
    // Requests are pending in the order they were scheduled, so index 3 is id 10. None of its
    // three attachments can be used, so none remains, and an "actions" value that is not a string
    // falls back to the general group.
    const auto ten = centre.pending()[3].content;
    EXPECT_TRUE(ten.attachments.empty());
    EXPECT_EQ(ten.categoryIdentifier, "GENERAL");
}

TEST_F(LocalNotificationTest, TensOfThousandsInOneCallAreAllScheduledAndReported) {
    ready();
    constexpr int kCount = 20000;
    std::string records = "[";
    for (int i = 1; i <= kCount; ++i) {
        if (i > 1) records += ",";
        // Every tenth record repeats an earlier id: the later one replaces it.
        const int id = i % 10 == 0 ? i - 5 : i;
        records += R"({"id":)" + std::to_string(id) + R"(,"title":"n",)" + kLater + "}";
    }
    records += "]";
    const auto scripts = call("schedule", records);
    std::size_t adds = 0;
    for (const auto& script : scripts) {
        if (script.starts_with("pendra.plugins.notification.local.fireEvent('add', ")) ++adds;
    }
    // Every record is reported, including the 2000 that replace an earlier one.
    EXPECT_EQ(adds, static_cast<std::size_t>(kCount));
    // Record 10 reuses id 5, record 20 reuses id 15, and so on. Those ids end in 5 and were used
    // just once before, so 20000 records leave 18000 requests.
    EXPECT_EQ(centre.pending().size(), static_cast<std::size_t>(kCount - kCount / 10));
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.back(), result("false"));
}

}  // namespace
}  // namespace pendra
