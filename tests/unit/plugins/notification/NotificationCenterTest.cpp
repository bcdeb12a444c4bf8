/*
 * Exercises the layer between the plug-in and the notification centre with no host or page
 * involved. JSON records are turned into requests, handed to the simulated centre and read back
 * through the wrapper as lists, lookups, records and JSON text; further tests parse action records
 * into groups and change the registered set. The fixture's two members look at the same state: sim
 * is the shared centre, center the wrapper under test. Changes to the centre finish
 * asynchronously, so a test has to call waitUntilIdle() before it reads their effect.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserNotificationCenter.h"
#include "plugins/notification/APPLocalNotificationCenter.h"
#include "plugins/notification/APPNotificationCategory.h"
#include "plugins/notification/APPNotificationContent.h"
#include "value/Json.h"

namespace pendra {
namespace {

// Fragment mode accepts a bare value such as 2.0 or null, which the lookup cases need. Bad JSON is
// noted as a failure with the reader's message, and the test goes on with a default Value.
Value parse(const std::string& json) {
    auto read = json::read(json, json::ReadMode::Fragments);
    EXPECT_TRUE(read.value) << json << ": " << read.error;
    return read.value.value_or(Value());
}

// Keeps order and duplicates, since the tests check both.
std::vector<std::string> identifiers(const std::vector<platform::NotificationRequest>& list) {
    std::vector<std::string> out;
    for (const auto& request : list) out.push_back(request.identifier);
    return out;
}

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }

    // Schedules the record straight with the centre.
    void add(const std::string& json) {
        auto request = APPNotificationContent(parse(json).asDictionary()).request();
        // The completion's error is ignored. Waiting here means the request is in place before the
        // next one is added, so the pending order follows the order of the calls.
        sim.addNotificationRequest(request, [](std::optional<std::string>) {});
        sim.waitUntilIdle();
    }
    // Pending 1 and 2 (2 repeating every minute), 3 delivered; 2 has fired once too.
    void addThree() {
        add(R"({"id": 1, "trigger": {"type": "calendar", "in": 1, "unit": "hour"}})");
        // A repeating request stays pending after it has fired, so 2 ends up both scheduled and
        // delivered. This is why it appears twice in the expected lists.
        add(R"({"id": 2, "title": "two", "trigger": {"type": "calendar", "every": 1, "unit": "minute"}})");
        add(R"({"id": 3, "trigger": {"type": "calendar", "in": 2, "unit": "hour"}})");
        // Firing 3 before 2 sets the delivered order the tests expect, 3 and then 2.
        sim.simulateTrigger("3");
        sim.simulateTrigger("2");
        sim.waitUntilIdle();
    }

    // Must stay above center, whose initializer uses it. Although the member has the namespace's
    // name, sim:: still means the namespace, because lookup before :: ignores variables.
    sim::SimUserNotificationCenter& sim = sim::notificationCenter();
    APPLocalNotificationCenter center{sim};
};

TEST_F(NotificationCenterTest, ListsByKindPendingFirst) {
    addThree();
    ASSERT_EQ(identifiers(sim.pending()), (std::vector<std::string>{"1", "2"}));
    const std::vector<std::string> all{"1", "2", "3", "2"};
    // Kind 1 gives the pending requests, 2 the delivered ones, and the other values tried, 0, 3
    // and 99, give both.
    struct Case {
        unsigned type;
        std::vector<std::string> ids;
    } cases[] = {{0, all}, {1, {"1", "2"}}, {2, {"3", "2"}}, {3, all}, {99, all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(identifiers(center.getNotificationsByType(c.type)), c.ids);
    }
    EXPECT_EQ(identifiers(center.getNotifications()), all);
    // Ids come back as integers without removing duplicates, so a caller that needs distinct ids
    // must do that itself.
    EXPECT_EQ(center.getNotificationIds(), (std::vector<std::int64_t>{1, 2, 3, 2}));
    EXPECT_EQ(center.getNotificationIdsByType(2), (std::vector<std::int64_t>{3, 2}));
    EXPECT_EQ(center.getNotificationOptionsByType(1).size(), 2u);
    EXPECT_EQ(center.getNotificationOptions().size(), 4u);
}

TEST_F(NotificationCenterTest, LookupAndTyping) {
    addThree();
    // Numbers match by value: 2.0 finds 2, but 1.5 is not cut down to 1. Lookup and typing can
    // disagree, as with the string "1", which finds the request yet has no type.
    struct Case {
        const char* id;
        APPNotificationType type;
        const char* found;  // identifier, or nullptr
    } cases[] = {
        // Fired and still scheduled: triggered, and found as the pending request.
        {"2", APPNotificationTypeTriggered, "2"},
        {"2.0", APPNotificationTypeTriggered, "2"},
        {"1", APPNotificationTypeScheduled, "1"},
        {"3", APPNotificationTypeTriggered, "3"},
        {"4", APPNotificationTypeUnknown, nullptr},
        {"1.5", APPNotificationTypeUnknown, nullptr},
        // A string id is looked up by its text but is never equal to a number.
        {"\"1\"", APPNotificationTypeUnknown, "1"},
        {"null", APPNotificationTypeUnknown, nullptr},
        {"[1]", APPNotificationTypeUnknown, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Value id = parse(c.id);
        EXPECT_EQ(center.getTypeOfNotificationWithId(id), c.type);
        auto found = center.getNotificationWithId(id);
        // Both sides become optional strings, so a miss is compared as nullopt and neither a null
        // pointer nor an empty result is dereferenced.
        EXPECT_EQ(found ? std::optional<std::string>(found->identifier) : std::nullopt,
                  c.found ? std::optional<std::string>(c.found) : std::nullopt);
    }
    auto pending = center.getNotificationWithId(Value(2));
    ASSERT_TRUE(pending);
    EXPECT_TRUE(std::holds_alternative<platform::TimeIntervalTrigger>(pending->trigger));
}

TEST_F(NotificationCenterTest, OptionsByIdFollowTheCentresOrder) {
    addThree();
    // Returns the integer ids of the matching records in the order the wrapper gives them.
    auto ids = [&](const std::string& list) {
        std::vector<std::int64_t> out;
        for (const auto& record : center.getNotificationOptionsById(parse(list).asArray())) {
            out.push_back(record.find("id")->integerValue());
        }
        return out;
    };
    // The list only filters; it does not set the order, so asking for 3 and 1 gives 1 and 3. In
    // the next check one id gives two records, because 2 is both pending and delivered, and the
    // unknown 9 adds nothing.
    EXPECT_EQ(ids("[3, 1]"), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(ids("[2, 9]"), (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(ids("[9, \"1\", null, {}]"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids("[]"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(ids("[1.0]"), (std::vector<std::int64_t>{1}));
}

TEST_F(NotificationCenterTest, RecordsComeBackWithoutUpdatedAtAndAsOneLineOfJSON) {
    Dictionary record{{"id", 1}, {"updatedAt", Value(Date{5})}};
    platform::NotificationRequest request{"1", {}, platform::TimeIntervalTrigger{60, false}};
    request.content.userInfo = record;
    // The stored record still has the stamp, which is how an update is recognized; options() and
    // the JSON leave it out. The two blanks after the brace are indentation that remains when the
    // line feeds are removed.
    EXPECT_TRUE(wasUpdated(request));
    EXPECT_EQ(options(request).userInfo(), (Dictionary{{"id", 1}}));
    EXPECT_EQ(encodeToJSON(request), "{  \"id\" : 1}");

    // With the stamp taken out nothing is left, so this counts as an empty record, and an empty
    // record gives no text rather than {}.
    request.content.userInfo = Dictionary{{"updatedAt", Value(Date{5})}};
    EXPECT_EQ(encodeToJSON(request), std::nullopt);
    request.content.userInfo = Dictionary{};
    EXPECT_EQ(encodeToJSON(request), std::nullopt);
    EXPECT_FALSE(wasUpdated(request));

    // Line feeds inside strings stay escaped; the text reads back as the record.
    request.content.userInfo =
        parse(R"({"id": 2, "title": "a\nb", "trigger": {"at": 1}})").asDictionary();
    auto text = encodeToJSON(request);
    ASSERT_TRUE(text);
    // The parsed title holds a real line feed. Only feeds between the JSON tokens may be dropped;
    // losing the one in the title would break the comparison that follows.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(parse(*text), Value(request.content.userInfo));
}

TEST_F(NotificationCenterTest, ActionRecordsBecomeActions) {
    Value records = parse(R"([
        {"id": "yes", "title": "Yes"},
        {"id": "reply", "title": "Reply", "type": "input", "submitTitle": "", "emptyText": "Say"},
        {"id": "odd", "title": "Odd", "type": "slider"},
        {"id": "all", "title": "All", "type": "button", "launch": true, "ui": "decline", "needsAuth": true},
        {"id": "warn", "title": "Warn", "ui": "decline"},
        {"id": "send", "type": "input", "submitTitle": "Send"},
        {"title": "no id"},
        "not a record",
        {"id": "number type", "title": "T", "type": 3}
    ])");
    // Six of the nine entries survive. The unknown type, the entry without an id and the string
    // are dropped, while a type that is not a string is treated as a plain button. An empty submit
    // title becomes "Submit". Declining alone gives 2; together with launching and authentication
    // it gives 7.
    auto actions = APPNotificationCategory::parseActions(records);
    struct Expected {
        const char* id;
        const char* title;
        unsigned options;
        bool input;
        const char* button;
        std::optional<std::string> placeholder;
    } expected[] = {
        {"yes", "Yes", 0, false, "", std::nullopt},
        {"reply", "Reply", 0, true, "Submit", "Say"},
        {"all", "All", 7, false, "", std::nullopt},
        {"warn", "Warn", 2, false, "", std::nullopt},
        {"send", "", 0, true, "Send", std::nullopt},
        {"number type", "T", 0, false, "", std::nullopt},
    };
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(actions.size(), std::size(expected));
    for (std::size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(actions[i].identifier, expected[i].id);
        EXPECT_EQ(actions[i].title, expected[i].title);
        EXPECT_EQ(actions[i].options, expected[i].options);
        EXPECT_EQ(actions[i].textInput, expected[i].input);
        EXPECT_EQ(actions[i].textInputButtonTitle, expected[i].button);
        EXPECT_EQ(actions[i].textInputPlaceholder, expected[i].placeholder);
    }
    // Only the unknown type is logged; the other dropped entries leave no trace. This has to be
    // checked before the records are parsed again below, as that logs the line once more.
    EXPECT_EQ(sim::log().lines(), std::vector<std::string>{"Unknown action type: slider"});

    auto category = APPNotificationCategory::parse(records, Value("chat"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->identifier, "chat");
    EXPECT_EQ(category->actions.size(), actions.size());
    // On the platform this option is what makes a dismissal reach the app as a response.
    EXPECT_EQ(category->options, platform::kNotificationCategoryCustomDismissAction);
    // A group needs a string as its name, otherwise there is none. A value that is not a list of
    // actions is no obstacle: the group is made with no actions.
    EXPECT_FALSE(APPNotificationCategory::parse(records, Value(5)));
    EXPECT_TRUE(APPNotificationCategory::parse(Value("no list"), Value("empty"))->actions.empty());
}

TEST_F(NotificationCenterTest, ActionGroupsAreAddedReplacedAndRemoved) {
    auto group = [](const char* id, const char* action) {
        return APPNotificationCategory::parse(parse(std::string(R"([{"id": ")") + action + "\"}]"),
                                              Value(id));
    };
    // Waits first, so that a change just requested is included, and then writes each group as
    // name:first action, for example "chat:c", or "GENERAL:" when it has no actions.
    auto categories = [&] {
        sim.waitUntilIdle();
        std::vector<std::string> out;
        for (const auto& c : sim.categories()) {
            out.push_back(c.identifier + ":" + (c.actions.empty() ? "" : c.actions[0].identifier));
        }
        return out;
    };
    // The older group is there to show that registering the general group replaces the whole set
    // instead of adding to it.
    sim.setNotificationCategories({{"OLD", {}, {}, 0}});
    center.registerGeneralNotificationCategory();
    EXPECT_EQ(categories(), std::vector<std::string>{"GENERAL:"});
    EXPECT_TRUE(center.hasActionGroup("GENERAL"));
    EXPECT_FALSE(center.hasActionGroup("chat"));

    // Each change starts from the set the centre answers, so each waits for the one before.
    for (auto added : {group("chat", "a"), group("meal", "b"), group("chat", "c"),
                       std::optional<platform::NotificationCategory>()}) {
        center.addActionGroup(added);
        sim.waitUntilIdle();
    }
    // The second "chat" takes the place of the first by name and moves to the end, behind "meal".
    // The empty optional changes nothing.
    EXPECT_EQ(categories(), (std::vector<std::string>{"GENERAL:", "meal:b", "chat:c"}));
    EXPECT_TRUE(center.hasActionGroup("chat"));

    // Removing an unknown group must leave the set and its order alone.
    center.removeActionGroup("nothing");
    EXPECT_EQ(categories(), (std::vector<std::string>{"GENERAL:", "meal:b", "chat:c"}));
    center.removeActionGroup("meal");
    EXPECT_EQ(categories(), (std::vector<std::string>{"GENERAL:", "chat:c"}));
    EXPECT_FALSE(center.hasActionGroup("meal"));
}

TEST_F(NotificationCenterTest, ClearingKeepsScheduledRequestsCancellingDoesNot) {
    addThree();
    // The lookup returns the pending request, but clearing goes by identifier and removes only the
    // delivered copy. The scheduled 2 stays, so the list becomes 1, 2, 3.
    center.clearNotification(*center.getNotificationWithId(Value(2)));
    sim.waitUntilIdle();
    EXPECT_EQ(identifiers(center.getNotifications()), (std::vector<std::string>{"1", "2", "3"}));
    // Here 3 exists only as delivered, so cancelling has to take shown notifications away as well
    // as scheduled ones.
    center.cancelNotification(*center.getNotificationWithId(Value(3)));
    sim.waitUntilIdle();
    EXPECT_EQ(identifiers(center.getNotifications()), (std::vector<std::string>{"1", "2"}));
    sim.simulateTrigger("2");
    center.clearNotifications();
    sim.waitUntilIdle();
    EXPECT_EQ(identifiers(center.getNotifications()), (std::vector<std::string>{"1", "2"}));
    // Firing 1 moves it to delivered while 2 stays pending, so the final cancel has something to
    // remove from both lists.
    sim.simulateTrigger("1");
    center.cancelNotifications();
    sim.waitUntilIdle();
    EXPECT_TRUE(center.getNotifications().empty());
}

}  // namespace
}  // namespace pendra
