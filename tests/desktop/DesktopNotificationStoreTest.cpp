/*
 * Checks that notification requests, delivered notifications, categories and the authorization
 * answer outlive the object that wrote them. The tests collect changes into a list and hand it to
 * write() or replaceAll(), then open another store on the same folder and compare what load()
 * returns, so the comparison rests on stored data and not on the writer's memory. One set of
 * sample requests feeds most of this. Further tests cover decoding of malformed records, file
 * permissions, and a folder that can be read but not written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/desktop/notifications/DesktopNotificationStore.h"

namespace pendra::desktop {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using Store = DesktopNotificationStore;

class DesktopNotificationStoreTest : public ::testing::Test {
protected:
    // The fixture does not create "data" inside this folder, so the store has to make it on first
    // use. Having a parent of its own also lets a test set permissions on the two levels
    // separately.
    test::TemporaryFolder folder;
    fs::path directory() const { return folder.path() / "data"; }
};

// One request of every trigger kind, with user information JSON cannot carry as it is.
std::vector<NotificationRequest> sampleRequests() {
    // The "$date" and "$" entries are ordinary dictionaries that resemble markers for special
    // values. They have to come back as dictionaries, neither turned into a Date nor stripped of a
    // level. 1766000000.125 has an exact double representation, so it can be compared with plain
    // equality after the round trip.
    Dictionary userInfo{
        {"id", Value(7)},
        {"updatedAt", Value(Date{1766000000.125})},
        {"bytes", Value(Bytes{0, 1, 2, 255})},
        {"looksLikeADate", Value(Dictionary{{"$date", Value(5)}})},
        {"looksLikeAnEscape", Value(Dictionary{{"$", Value(Dictionary{{"a", Value(1)}})}})},
        {"list", Value(Array{Value(Date{0}), Value("\xE2\x82\xAC / \"quoted\""), Value(nullptr),
                             Value(2.5)})},
        {"two keys", Value(Dictionary{{"$date", Value(1)}, {"other", Value(true)}})},
    };
    CalendarTrigger calendar;
    calendar.dateComponents.weekday = 2;
    calendar.dateComponents.hour = 9;
    calendar.dateComponents.second = 0;
    calendar.dateComponents.timeZone = "Europe/Vienna";
    calendar.repeats = true;
    // The positions matter. Below, the index decides which sound and badge a request gets, and a
    // later test reads index 2 as the CalendarTrigger.
    std::vector<NotificationTrigger> triggers = {
        TimeIntervalTrigger{0.01, false},
        TimeIntervalTrigger{7200, true},
        calendar,
        LocationTrigger{{48.2, 16.37, 100, "7", true, false}, false},
        PushTrigger{},
    };
    std::vector<NotificationRequest> requests;
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        NotificationRequest r;
        // The quote and the SQL text must be stored as data: if they were pasted into a statement,
        // the insert or the later removal by identifier would go wrong. The number at the end
        // keeps the five identifiers distinct.
        r.identifier = "'); DROP TABLE pending; --" + std::to_string(i);
        r.content.title = "Dinner\nat eight";
        r.content.subtitle = "at eight";
        r.content.body = "Body";
        if (i == 1) r.content.sound = NotificationSound{true, ""};
        if (i == 2) r.content.sound = NotificationSound{false, "www/sounds/bell.caf"};
        // Request 0 has a badge of 0 and request 3 has none, so a present zero and a missing value
        // must stay distinguishable.
        if (i != 3) r.content.badge = static_cast<std::int64_t>(i);
        r.content.attachments = {{"file:///var/x.png", "file:///var/x.png"}};
        r.content.categoryIdentifier = "chat";
        r.content.userInfo = userInfo;
        r.trigger = triggers[i];
        requests.push_back(r);
    }
    return requests;
}

TEST_F(DesktopNotificationStoreTest, EverythingComesBackAsItWasStored) {
    const auto requests = sampleRequests();
    const std::vector<NotificationCategory> categories = {
        {"GENERAL", {}, {}, kNotificationCategoryCustomDismissAction},
        {"chat",
         {{"yes", "Yes", kNotificationActionForeground, false, "", std::nullopt},
          {"reply", "Reply",
           kNotificationActionDestructive | kNotificationActionAuthenticationRequired, true,
           "Submit", std::string("Type here")}},
         {"intent"},
         kNotificationCategoryCustomDismissAction},
    };
    {
        // This store is gone before the second one opens, so nothing can be carried over in
        // memory. Loading from a folder without stored data gives empty contents and no failure.
        Store store(directory());
        EXPECT_TRUE(store.load().pending.empty());
        std::vector<Store::Change> changes;
        // Requests 0 to 4 get the orders 10, 9, 8, 7 and 6, so load() has to sort by order and
        // return request 4 first.
        std::int64_t order = 10;
        for (const auto& r : requests)
            changes.emplace_back(Store::PutPending{{r, 1000.5, 2000.25, order--}});
        // Comes after the puts in the same batch and must be applied after them: the other way
        // round, the put would set 2000.25 again. The loop below expects no next fire time for
        // request 0 for this reason.
        changes.emplace_back(Store::SetNextFire{requests[0].identifier, std::nullopt});
        // Request 1 is now both pending and delivered under one identifier; the two lists are
        // independent.
        changes.emplace_back(Store::PutDelivered{{{1500.75, requests[1]}, 3}});
        changes.emplace_back(Store::SetCategories{categories});
        changes.emplace_back(Store::SetAuthorization{true});
        EXPECT_EQ(store.write(changes), Store::WriteResult::Written);
    }
    Store store(directory());
    const Store::Contents contents = store.load();
    ASSERT_EQ(contents.pending.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Listed by their order, which was given backwards.
        const Store::Pending& entry = contents.pending[requests.size() - 1 - i];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.request.identifier, requests[i].identifier);
        EXPECT_EQ(entry.added, 1000.5);
        EXPECT_EQ(entry.nextFire, i == 0 ? std::nullopt : std::optional<double>(2000.25));
        // Compared directly as well as through the encoded text below, because a value the encoder
        // dropped would be missing from both texts and go unnoticed there.
        EXPECT_EQ(entry.request.content.userInfo, requests[i].content.userInfo);
        EXPECT_EQ(encodeNotificationRequest(entry.request), encodeNotificationRequest(requests[i]));
        EXPECT_EQ(entry.request.trigger.index(), requests[i].trigger.index());
    }
    const Value& updatedAt = *contents.pending[0].request.content.userInfo.find("updatedAt");
    ASSERT_TRUE(updatedAt.isDate());
    EXPECT_EQ(updatedAt.asDate().secondsSince1970, 1766000000.125);
    EXPECT_TRUE(contents.pending[0].request.content.userInfo.find("bytes")->isBytes());
    // With five entries reversed, request 2 stays at index 2: 5 - 1 - 2 = 2.
    const auto& calendar = std::get<CalendarTrigger>(contents.pending[2].request.trigger);
    EXPECT_EQ(calendar.dateComponents,
              std::get<CalendarTrigger>(requests[2].trigger).dateComponents);
    ASSERT_EQ(contents.delivered.size(), 1u);
    EXPECT_EQ(contents.delivered[0].notification.date, 1500.75);
    EXPECT_EQ(contents.delivered[0].order, 3);
    EXPECT_EQ(encodeNotificationCategories(contents.categories),
              encodeNotificationCategories(categories));
    EXPECT_EQ(contents.authorized, true);
}

TEST_F(DesktopNotificationStoreTest, RemovalsAndReplacement) {
    const auto requests = sampleRequests();
    Store store(directory());
    std::vector<Store::Change> changes;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        changes.emplace_back(
            Store::PutPending{{requests[i], 0, std::nullopt, static_cast<std::int64_t>(i)}});
        changes.emplace_back(Store::PutDelivered{{{0, requests[i]}, static_cast<std::int64_t>(i)}});
    }
    ASSERT_EQ(store.write(changes), Store::WriteResult::Written);
    // Request 1 leaves the pending list and request 0 the delivered list, so each shrinks from 5
    // to 4. An identifier that was not stored does not make the write fail.
    ASSERT_EQ(store.write({Store::RemovePending{{requests[1].identifier, "never there"}},
                           Store::RemoveDelivered{{requests[0].identifier}},
                           Store::SetAuthorization{false}}),
              Store::WriteResult::Written);
    // A second store reads here while the first is still open, so a finished write must already be
    // visible to others.
    Store::Contents contents = Store(directory()).load();
    EXPECT_EQ(contents.pending.size(), requests.size() - 1);
    EXPECT_EQ(contents.delivered.size(), requests.size() - 1);
    EXPECT_EQ(contents.authorized, false);

    ASSERT_EQ(store.write({Store::RemoveAllPending{}, Store::RemoveAllDelivered{}}),
              Store::WriteResult::Written);
    contents = Store(directory()).load();
    EXPECT_TRUE(contents.pending.empty());
    EXPECT_TRUE(contents.delivered.empty());

    // The authorization is left unset. replaceAll() must clear the false stored earlier, not merge
    // with it, so load() reports no answer at all.
    Store::Contents replacement;
    replacement.pending.push_back({requests[4], 1, 2, 1});
    ASSERT_EQ(store.replaceAll(replacement), Store::WriteResult::Written);
    contents = Store(directory()).load();
    ASSERT_EQ(contents.pending.size(), 1u);
    EXPECT_EQ(contents.pending[0].request.identifier, requests[4].identifier);
    EXPECT_EQ(contents.authorized, std::nullopt);
}

TEST_F(DesktopNotificationStoreTest, UnreadableRecordsAreLeftOut) {
    // A record is refused when its content and trigger are missing, when it is not JSON, or when
    // its trigger kind is unknown.
    EXPECT_FALSE(decodeNotificationRequest("{\"identifier\": \"1\"}"));
    EXPECT_FALSE(decodeNotificationRequest("not json"));
    EXPECT_FALSE(decodeNotificationRequest(
        "{\"identifier\":\"1\",\"content\":{},\"trigger\":{\"kind\":\"tea\"}}"));
    EXPECT_FALSE(decodeNotificationCategories("{}"));
    // A record whose members have the wrong types reads with defaults.
    auto lenient = decodeNotificationRequest(
        "{\"identifier\":\"1\",\"content\":{\"title\":5,\"badge\":\"x\",\"attachments\":3},"
        "\"trigger\":{\"kind\":\"interval\",\"interval\":\"soon\"}}");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->content.title, "");
    EXPECT_FALSE(lenient->content.badge);
}

TEST_F(DesktopNotificationStoreTest, TheDatabaseIsThisUsersAlone) {
    Store store(directory());
    ASSERT_EQ(store.write({Store::SetAuthorization{true}}), Store::WriteResult::Written);
    // The store is still open, so files it keeps beside the database while in use are checked too.
    // The mask drops special bits and leaves the read, write and execute bits, which must equal
    // 0600.
    for (const auto& entry : fs::directory_iterator(directory())) {
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
    }
}

TEST_F(DesktopNotificationStoreTest, AReadOnlyFolderIsStillRead) {
    const auto requests = sampleRequests();
    {
        Store store(directory());
        ASSERT_EQ(store.write({Store::PutPending{{requests[0], 0, 5, 1}}}),
                  Store::WriteResult::Written);
    }
    // 0500 takes away the right to create or change entries in the folder; 0711 on the parent lets
    // other users pass through without listing it.
    ASSERT_EQ(::chmod(directory().c_str(), 0500), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    // The result comes back as a number that names the failing step: 1 when the entry was not
    // read, 2 when the write did not report Failed, 3 when the failed write changed what load()
    // returns.
    int status = test::inProcessThatCannotWrite(directory(), [&] {
        Store store(directory());
        if (store.load().pending.size() != 1) return 1;
        if (store.write({Store::RemoveAllPending{}}) != Store::WriteResult::Failed) return 2;
        if (store.load().pending.size() != 1) return 3;
        return 0;
    });
    ::chmod(directory().c_str(), 0700);
    // Write permission is restored before this check, so the folder's contents can be deleted
    // whatever the outcome.
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pendra::desktop
