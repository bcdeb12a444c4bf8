/*
 * Drives a DesktopUserNotificationCenter through a fake desktop service, a fake region monitor and
 * a clock set by hand, with its real store on disk. Tests add requests, move the clock, and then
 * compare what reached the service, the delegate and the centre's own pending and delivered lists.
 * Completions run on the centre's thread, while the delegate and the service's show and permission
 * calls run on the main loop, so a test lets the centre go idle first and turns the main loop
 * after that. The fakes' records outlive a centre, so dropping one and making another on the same
 * folder stands for a restart.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/notifications/DesktopNotificationStore.h"
#include "platform/desktop/notifications/DesktopUserNotificationCenter.h"

namespace pendra::desktop {
namespace {

namespace fs = std::filesystem;
using namespace platform;

using test::turnUntil;

// Runs the main loop's pending turns.
void turnBriefly() { test::turnFor(std::chrono::milliseconds(30)); }

// Records what the centre asks of the desktop; the test plays the user.
struct FakeService final : DesktopNotificationService {
    struct Shown {
        DeliveredNotification notification;
        std::optional<NotificationCategory> category;
    };
    // Held by shared_ptr because the centre owns the service itself. The test keeps reading the
    // record after a centre is destroyed, and its counts run on across restarts. It has no lock,
    // so tests turn the main loop and read it from that same thread.
    struct Record {
        bool available = true;
        std::optional<bool> answer = true;  // none: the prompt stays up
        int asked = 0;
        std::vector<Shown> shown;
        std::vector<std::string> withdrawn;
        std::vector<NotificationSound> played;
        ResponseHandler handler;
        std::vector<std::function<void(bool)>> openPrompts;
    };
    explicit FakeService(std::shared_ptr<Record> r) : record(std::move(r)) {}
    bool available() override { return record->available; }
    void show(const DeliveredNotification& n, const NotificationCategory* c) override {
        EXPECT_TRUE(mainRunLoop().isMainThread());
        // The category arrives as a pointer that may be null, so it is copied into an optional,
        // and the record does not depend on how long the original lives.
        record->shown.push_back({n, c ? std::optional<NotificationCategory>(*c) : std::nullopt});
    }
    void withdraw(const std::string& identifier) override {
        record->withdrawn.push_back(identifier);
    }
    void playSound(const NotificationSound& sound) override { record->played.push_back(sound); }
    void setResponseHandler(ResponseHandler handler) override {
        record->handler = std::move(handler);
    }
    void askPermission(const std::string&, std::function<void(bool)> answer) override {
        EXPECT_TRUE(mainRunLoop().isMainThread());
        ++record->asked;
        // With an answer set, the callback runs inside this call. Otherwise it is parked in
        // openPrompts until the test calls it, as if the user had left the prompt standing.
        if (record->answer) {
            answer(*record->answer);
        } else {
            record->openPrompts.push_back(std::move(answer));
        }
    }
    std::shared_ptr<Record> record;
};

struct FakeMonitor final : DesktopRegionMonitor {
    struct Record {
        bool available = true;
        std::vector<CircularRegion> regions;
        std::function<void(const std::string&, bool)> handler;
    };
    explicit FakeMonitor(std::shared_ptr<Record> r) : record(std::move(r)) {}
    bool available() override { return record->available; }
    void monitor(std::vector<CircularRegion> regions,
                 std::function<void(const std::string&, bool)> handler) override {
        // A call replaces the whole list, so the size of regions tells how many are being watched
        // now, not how many were ever asked for.
        record->regions = std::move(regions);
        record->handler = std::move(handler);
    }
    std::shared_ptr<Record> record;
};

struct RecordingDelegate final : UserNotificationCenterDelegate {
    // What the delegate allows for a notification that arrives while the app runs. A test changes
    // it before delivery to pick another outcome.
    unsigned options =
        kPresentationOptionAlert | kPresentationOptionSound | kPresentationOptionBadge;
    std::vector<DeliveredNotification> presented;
    std::vector<NotificationResponse> responses;
    void willPresentNotification(UserNotificationCenter&, const DeliveredNotification& n,
                                 std::function<void(unsigned)> completion) override {
        EXPECT_TRUE(mainRunLoop().isMainThread());
        presented.push_back(n);
        // The completion is called before this method returns, so the centre has the options at
        // once.
        completion(options);
    }
    void didReceiveNotificationResponse(UserNotificationCenter&,
                                        const NotificationResponse& response,
                                        std::function<void()> completion) override {
        EXPECT_TRUE(mainRunLoop().isMainThread());
        responses.push_back(response);
        completion();
    }
};

NotificationRequest request(const std::string& identifier, NotificationTrigger trigger,
                            Dictionary userInfo = {}) {
    NotificationRequest r;
    r.identifier = identifier;
    r.content.title = "Title " + identifier;
    r.content.body = "Body";
    r.content.sound = NotificationSound{true, ""};
    r.content.categoryIdentifier = "GENERAL";
    // An empty dictionary is replaced with one holding the identifier, so a request made here
    // always carries some user info.
    if (userInfo.empty()) userInfo.set("id", Value(identifier));
    r.content.userInfo = std::move(userInfo);
    r.trigger = std::move(trigger);
    return r;
}

// Both overloads keep the order and any duplicates, so comparing their results also checks how the
// centre sorts its lists.
std::vector<std::string> identifiers(const std::vector<NotificationRequest>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.identifier);
    return out;
}
std::vector<std::string> identifiers(const std::vector<DeliveredNotification>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.request.identifier);
    return out;
}

class DesktopUserNotificationCenterTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    std::shared_ptr<FakeService::Record> service = std::make_shared<FakeService::Record>();
    std::shared_ptr<FakeMonitor::Record> monitor = std::make_shared<FakeMonitor::Record>();
    // Counts calls to the factory, which shows whether the centre makes one monitor for several
    // regions.
    int monitorsMade = 0;
    // Atomic because the clock can be read away from the main thread, and one test also sets it
    // from a thread of its own.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1'000'000);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    fs::path directory() const { return folder.path() / "data"; }

    // Each centre made here gets the same folder, clock, records and delegate, so a second call
    // sees what the first centre stored.
    std::unique_ptr<DesktopUserNotificationCenter> makeCenter() {
        DesktopUserNotificationCenter::Setup setup;
        setup.directory = directory();
        setup.service = std::make_unique<FakeService>(service);
        // The factory captures the fixture itself, so a centre must not outlive the test that made
        // it.
        setup.makeRegionMonitor = [this] {
            ++monitorsMade;
            return std::make_unique<FakeMonitor>(monitor);
        };
        setup.appName = "Test Game";
        // The clock's shared_ptr is copied into the closure, which keeps the value alive for as
        // long as the centre may ask for the time.
        setup.clock = [clock = now] { return clock->load(); };
        auto center = std::make_unique<DesktopUserNotificationCenter>(std::move(setup));
        center->setDelegate(delegate);
        return center;
    }

    static std::vector<NotificationRequest> pending(UserNotificationCenter& center) {
        // Blocking here works because the completion runs on the centre's own thread. If it needed
        // the main loop, this wait would hang, since the main thread is the one waiting.
        std::promise<std::vector<NotificationRequest>> done;
        center.getPendingNotificationRequests(
            [&](std::vector<NotificationRequest> list) { done.set_value(std::move(list)); });
        return done.get_future().get();
    }
    static std::vector<DeliveredNotification> delivered(UserNotificationCenter& center) {
        std::promise<std::vector<DeliveredNotification>> done;
        center.getDeliveredNotifications(
            [&](std::vector<DeliveredNotification> list) { done.set_value(std::move(list)); });
        return done.get_future().get();
    }
    static void add(UserNotificationCenter& center, NotificationRequest r) {
        std::promise<std::optional<std::string>> done;
        center.addNotificationRequest(
            std::move(r), [&](std::optional<std::string> error) { done.set_value(error); });
        // Waiting for the answer means the request has been accepted at the present fake time
        // before the test moves the clock. It also expects success, so tests of refusals call the
        // centre directly.
        EXPECT_EQ(done.get_future().get(), std::nullopt);
    }
    // Asks for permission and turns the main loop until the answer comes.
    static std::pair<bool, std::optional<std::string>> authorize(UserNotificationCenter& center) {
        // A future would block for good here: the permission question is put on the main loop,
        // which this same thread has to turn. The flag is set after the result, so the result is
        // complete once the flag reads true.
        std::atomic<bool> answered{false};
        std::pair<bool, std::optional<std::string>> result;
        center.requestAuthorization(7, [&](bool granted, std::optional<std::string> error) {
            result = {granted, error};
            answered = true;
        });
        EXPECT_TRUE(turnUntil([&] { return answered.load(); }));
        return result;
    }
    static NotificationSettings settings(UserNotificationCenter& center) {
        std::promise<NotificationSettings> done;
        center.getNotificationSettings([&](NotificationSettings s) { done.set_value(s); });
        return done.get_future().get();
    }
    // Delivers what is due at the fake clock's time and lets the main thread present it.
    void deliverAt(DesktopUserNotificationCenter& center, double time) {
        *now = time;
        // The order matters. The centre's thread first has to work out what is due and hand it to
        // the main loop; turning the loop before that would find nothing to run.
        center.deliverDueNotifications();
        center.waitUntilIdle();
        turnBriefly();
    }
};

TEST_F(DesktopUserNotificationCenterTest, ARestartKeepsRequestsAndDeliversWhatFellDueMeanwhile) {
    const double start = *now;
    // The quarter second checks that the fraction of a date survives the store, as does its type,
    // which is tested further down.
    Dictionary record{{"id", Value(1)}, {"updatedAt", Value(Date{start - 0.25})}};
    CalendarTrigger farAway;
    farAway.dateComponents.year = 2999;
    farAway.dateComponents.month = 1;
    farAway.dateComponents.day = 1;
    {
        auto center = makeCenter();
        EXPECT_TRUE(authorize(*center).first);
        add(*center, request("once", TimeIntervalTrigger{100, false}, record));
        add(*center, request("every", TimeIntervalTrigger{60, true}));
        add(*center, request("later", TimeIntervalTrigger{5000, false}));
        add(*center, request("calendar", farAway));
        center->waitUntilIdle();
        turnBriefly();
    }
    EXPECT_TRUE(service->shown.empty());

    // Closed for 200 seconds: "once" fell due at +100, "every" at +60, +120 and +180.
    *now = start + 200;
    auto center = makeCenter();
    // "once" has fired and is gone, while "every" has fired and stays pending because it repeats.
    EXPECT_EQ(identifiers(pending(*center)),
              (std::vector<std::string>{"every", "later", "calendar"}));
    // The three missed dates of "every" give one delivered entry, dated at the first of them, +60.
    const auto shown = delivered(*center);
    // In the order they fell due, each at its date.
    ASSERT_EQ(identifiers(shown), (std::vector<std::string>{"every", "once"}));
    EXPECT_EQ(shown[0].date, start + 60);
    EXPECT_EQ(shown[1].date, start + 100);
    // The stored record comes back as it was, date included.
    EXPECT_EQ(shown[1].request.content.userInfo, record);
    EXPECT_TRUE(shown[1].request.content.userInfo.find("updatedAt")->isDate());
    ASSERT_TRUE(turnUntil([&] { return service->shown.size() == 2; }));
    EXPECT_TRUE(delegate->presented.empty()) << "missed notifications are shown without asking";

    // The repeating one was re-armed to its next date counted from when it was added.
    deliverAt(*center, start + 239);
    // Four intervals of 60 from the first start make +240, so +239 is one second early. Counting
    // from the restart at +200 would give +260 instead.
    EXPECT_EQ(service->shown.size(), 2u);
    deliverAt(*center, start + 240);
    ASSERT_EQ(delegate->presented.size(), 1u);
    EXPECT_EQ(delegate->presented[0].request.identifier, "every");
    EXPECT_EQ(delegate->presented[0].date, start + 240);
    // The one-shot interval kept the date it was added on: it fires 5000 s after the first
    // start, not after the restart.
    deliverAt(*center, start + 4999);
    // Many dates of "every" passed between +240 and +4999, yet they add a single presentation, as
    // the missed ones did at the restart.
    ASSERT_EQ(identifiers(delegate->presented), (std::vector<std::string>{"every", "every"}));
    deliverAt(*center, start + 5000);
    // The next date of "every" is +5040, so "later" is the one addition here. Counted from the
    // restart it would not be due until +5200.
    EXPECT_EQ(identifiers(delegate->presented),
              (std::vector<std::string>{"every", "every", "later"}));
}

TEST_F(DesktopUserNotificationCenterTest, TheDelegatesOptionsDecideWhatIsShown) {
    // The options the delegate returns, and what should come of them. soundAlone means the sound
    // is played through playSound() because no notification is shown that could carry it.
    struct Case {
        unsigned options;
        bool shown;
        bool withSound;
        bool soundAlone;
        bool badge;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {kPresentationOptionAlert, true, false, false, false},
        {kPresentationOptionAlert | kPresentationOptionSound, true, true, false, false},
        {kPresentationOptionBadge | kPresentationOptionSound, false, false, true, true},
    };
    // The icon badge is kept in the data folder.
    const DesktopOptions saved = desktopOptions();
    // The options belong to the whole process, so the old ones are put back at the end, or later
    // tests would use this test's folder.
    DesktopOptions options = saved;
    options.dataDirectory = directory().string();
    setDesktopOptions(options);
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    NotificationCategory category{"chat", {{"reply", "Reply", 0, true, "Send", "Say"}}, {}, 0};
    center->setNotificationCategories({category});
    // Raised before each use, so the cases ask for 41, 42, 43 and 44. A badge left over from an
    // earlier case can't pass for a new one.
    std::int64_t badge = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        service->shown.clear();
        service->played.clear();
        delegate->options = c.options;
        auto r = request("n", TimeIntervalTrigger{1, false});
        r.content.categoryIdentifier = "chat";
        r.content.badge = ++badge;
        const std::int64_t before = applicationIconBadgeNumber();
        add(*center, r);
        deliverAt(*center, *now + 1);
        // The delegate's list is not cleared between cases, so its size is the case's index plus
        // one: the third case, at index 2, expects 3. The delegate is asked even when it then
        // allows nothing.
        ASSERT_EQ(delegate->presented.size(), static_cast<std::size_t>(&c - cases + 1));
        ASSERT_EQ(service->shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            // The request always has a sound. Without the sound option it is missing from the
            // notification handed to the service.
            EXPECT_EQ(service->shown[0].notification.request.content.sound.has_value(),
                      c.withSound);
            ASSERT_TRUE(service->shown[0].category);
            EXPECT_EQ(service->shown[0].category->actions.at(0).identifier, "reply");
        }
        EXPECT_EQ(service->played.size(), c.soundAlone ? 1u : 0u);
        EXPECT_EQ(applicationIconBadgeNumber(), c.badge ? badge : before);
        // The same identifier is used in each case, so the new delivery replaces the old one and
        // the list stays at one entry. It is listed even when nothing was shown.
        EXPECT_EQ(identifiers(delivered(*center)), std::vector<std::string>{"n"});
        EXPECT_TRUE(pending(*center).empty());
    }
    setDesktopOptions(saved);
}

TEST_F(DesktopUserNotificationCenterTest, NothingIsShownWithoutTheUsersConsent) {
    auto center = makeCenter();
    // No authorize() comes before this. The request is still accepted and falls due, but the
    // service gets nothing to show.
    add(*center, request("n", TimeIntervalTrigger{1, false}));
    deliverAt(*center, *now + 1);
    EXPECT_EQ(delegate->presented.size(), 1u) << "the app still hears of it";
    EXPECT_TRUE(service->shown.empty());
}

TEST_F(DesktopUserNotificationCenterTest, TheTimerFiresOnTheMainLoop) {
    *now = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
    // The fake clock was set to real time before the centre was made, so it does not leap when the
    // ticker starts to follow the real clock.
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    // The clock moves with the real one from here.
    std::atomic<bool> running{true};
    std::thread ticker([&] {
        while (running) {
            *now = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    add(*center, request("soon", TimeIntervalTrigger{0.05, false}));
    // This test doesn't call deliverDueNotifications(), so the notification can arrive only if the
    // centre wakes up by itself.
    EXPECT_TRUE(turnUntil([&] { return service->shown.size() == 1; }));
    running = false;
    // The ticker uses running and the fixture by reference, so it must end before they go.
    // Destroying a thread that was not joined would also terminate the process.
    ticker.join();
}

TEST_F(DesktopUserNotificationCenterTest, ResponsesReachTheDelegate) {
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    // The two categories differ just in the option that asks for dismissals to be reported, which
    // is what the second and third cases compare.
    center->setNotificationCategories(
        {{"plain", {}, {}, 0}, {"told", {}, {}, kNotificationCategoryCustomDismissAction}});
    struct Case {
        const char* category;
        std::string action;
        std::optional<std::string> text;
        bool reported;
    };
    // Dismissing a "plain" notification is not reported, but one in "told" is. The "reply" action
    // gets through with its text although "plain" declares no actions.
    const Case cases[] = {
        {"plain", kNotificationDefaultActionIdentifier, std::nullopt, true},
        {"plain", kNotificationDismissActionIdentifier, std::nullopt, false},
        {"told", kNotificationDismissActionIdentifier, std::nullopt, true},
        {"plain", "reply", std::string("on my way"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        delegate->responses.clear();
        auto r = request("r", TimeIntervalTrigger{1, false});
        r.content.categoryIdentifier = c.category;
        add(*center, r);
        deliverAt(*center, *now + 1);
        ASSERT_TRUE(service->handler);
        // The response reaches the delegate within this call: the count is checked next without
        // turning the main loop.
        service->handler("r", c.action, c.text);
        // An identifier that matches no delivered notification is dropped, so the count stays at 1
        // or 0 as the case expects.
        service->handler("unknown", kNotificationDefaultActionIdentifier, std::nullopt);
        ASSERT_EQ(delegate->responses.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(delegate->responses[0].actionIdentifier, c.action);
            EXPECT_EQ(delegate->responses[0].userText, c.text);
            EXPECT_EQ(delegate->responses[0].notification.request.identifier, "r");
        }
        // This holds for the unreported dismissal too: the entry leaves the delivered list whether
        // or not the delegate hears of it.
        EXPECT_TRUE(delivered(*center).empty()) << "what the user acted on is gone";
    }
}

TEST_F(DesktopUserNotificationCenterTest, RemovingNotifications) {
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    for (const char* id : {"a", "b", "c"}) add(*center, request(id, TimeIntervalTrigger{1, false}));
    add(*center, request("p", TimeIntervalTrigger{100, false}));
    add(*center, request("q", TimeIntervalTrigger{100, false}));
    deliverAt(*center, *now + 1);
    EXPECT_EQ(identifiers(delivered(*center)), (std::vector<std::string>{"a", "b", "c"}));

    // "missing" was not delivered, so the service is asked to withdraw "b" alone.
    center->removeDeliveredNotifications({"b", "missing"});
    center->removePendingNotificationRequests({"q"});
    center->waitUntilIdle();
    turnBriefly();
    EXPECT_EQ(service->withdrawn, std::vector<std::string>{"b"});
    EXPECT_EQ(identifiers(delivered(*center)), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(identifiers(pending(*center)), std::vector<std::string>{"p"});

    center->removeAllDeliveredNotifications();
    center->waitUntilIdle();
    turnBriefly();
    // Removing all withdraws the remaining ones by identifier, in delivery order. The record is
    // not cleared, so "a" and "c" follow the earlier "b".
    EXPECT_EQ(service->withdrawn, (std::vector<std::string>{"b", "a", "c"}));
    center->removeAllPendingNotificationRequests();
    // There is no wait between the removal and the end of the centre, so the removal has to reach
    // the store before the centre is gone.
    center.reset();
    auto reopened = makeCenter();
    EXPECT_TRUE(pending(*reopened).empty());
    EXPECT_TRUE(delivered(*reopened).empty());
    deliverAt(*reopened, *now + 1000);
    // The three are "a", "b" and "c" from before. The cancelled "p" was due 100 seconds after it
    // was added, so it would have made a fourth by now.
    EXPECT_TRUE(delegate->presented.size() == 3u) << "a cancelled request never fires";
}

TEST_F(DesktopUserNotificationCenterTest, AReplacedRequestFiresOnItsNewTrigger) {
    auto center = makeCenter();
    add(*center, request("x", TimeIntervalTrigger{10, false}));
    add(*center, request("y", TimeIntervalTrigger{10, false}));
    // Adding an identifier that is already pending replaces the request and moves it to the end,
    // which is why "y" comes first below.
    add(*center, request("x", TimeIntervalTrigger{50, false}));
    EXPECT_EQ(identifiers(pending(*center)), (std::vector<std::string>{"y", "x"}));
    deliverAt(*center, *now + 10);
    EXPECT_EQ(identifiers(delegate->presented), std::vector<std::string>{"y"});
    // The clock is now at 10 + 40 = 50 seconds after the requests were added, the due time of the
    // second "x". Its first trigger, at 10, must have left nothing behind.
    deliverAt(*center, *now + 40);
    EXPECT_EQ(identifiers(delegate->presented), (std::vector<std::string>{"y", "x"}));
}

TEST_F(DesktopUserNotificationCenterTest, RequestsTheCentreRefuses) {
    auto center = makeCenter();
    // A push trigger, an interval of zero and a repeating interval of 30 seconds are each refused.
    // A repeating 60 seconds is accepted in the restart test.
    for (NotificationTrigger trigger :
         {NotificationTrigger{PushTrigger{}}, NotificationTrigger{TimeIntervalTrigger{0, false}},
          NotificationTrigger{TimeIntervalTrigger{30, true}}}) {
        std::promise<std::optional<std::string>> done;
        center->addNotificationRequest(request("bad", trigger),
                                       [&](std::optional<std::string> e) { done.set_value(e); });
        EXPECT_TRUE(done.get_future().get().has_value());
    }
    // A refusal leaves no trace in the pending list.
    EXPECT_TRUE(pending(*center).empty());
}

TEST_F(DesktopUserNotificationCenterTest, TheUserIsAskedOnceAndTheAnswerKept) {
    // With no answer set, the fake keeps the prompt open until the test answers it.
    service->answer.reset();
    {
        auto center = makeCenter();
        EXPECT_EQ(settings(*center).authorizationStatus, AuthorizationStatus::NotDetermined);
        std::atomic<int> answers{0};
        // Both requests are made while the question is undecided. They must share one prompt, and
        // its one answer must reach both callers.
        for (int i = 0; i < 2; ++i) {
            center->requestAuthorization(7, [&](bool granted, std::optional<std::string> error) {
                EXPECT_FALSE(granted);
                // The user's refusal is an ordinary answer, not an error.
                EXPECT_FALSE(error);
                ++answers;
            });
        }
        ASSERT_TRUE(turnUntil([&] { return service->openPrompts.size() == 1; }));
        // Gives a second prompt the time to turn up before the count is checked.
        turnBriefly();
        EXPECT_EQ(service->asked, 1);
        service->openPrompts[0](false);
        ASSERT_TRUE(turnUntil([&] { return answers == 2; }));
        const NotificationSettings s = settings(*center);
        EXPECT_EQ(s.authorizationStatus, AuthorizationStatus::Denied);
        EXPECT_EQ(s.notificationCenterSetting, NotificationSetting::Disabled);
        EXPECT_EQ(s.alertSetting, NotificationSetting::Disabled);
    }
    auto center = makeCenter();
    // The fake still has no answer set, so a new prompt would stay open and the wait would fail.
    // The reply can come only from the stored decision.
    EXPECT_EQ(authorize(*center), std::make_pair(false, std::optional<std::string>()));
    EXPECT_EQ(service->asked, 1) << "the stored decision answers";
}

TEST_F(DesktopUserNotificationCenterTest, WithoutANotificationServerNothingIsAllowedNorStored) {
    service->available = false;
    {
        auto center = makeCenter();
        auto [granted, error] = authorize(*center);
        EXPECT_FALSE(granted);
        // The error tells this case from a refusal by the user, which comes without one.
        EXPECT_TRUE(error);
        EXPECT_EQ(service->asked, 0);
        // Nothing was decided, so the question can still be put once a server is there, as the
        // second centre does below.
        EXPECT_EQ(settings(*center).authorizationStatus, AuthorizationStatus::NotDetermined);
    }
    service->available = true;
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    EXPECT_EQ(service->asked, 1);
    const NotificationSettings s = settings(*center);
    EXPECT_EQ(s.authorizationStatus, AuthorizationStatus::Authorized);
    for (NotificationSetting setting :
         {s.notificationCenterSetting, s.badgeSetting, s.soundSetting, s.alertSetting}) {
        EXPECT_EQ(setting, NotificationSetting::Enabled);
    }
}

TEST_F(DesktopUserNotificationCenterTest, CompletionsRunOnTheCentresOwnThread) {
    auto center = makeCenter();
    const auto mainThread = std::this_thread::get_id();
    std::set<std::thread::id> seen;
    std::mutex seenMutex;
    // The calls come from a thread other than the main one, so the test can rule out both the
    // caller and the main thread as the place where completions run.
    std::thread caller([&] {
        const auto callerThread = std::this_thread::get_id();
        std::promise<void> done;
        auto note = [&] {
            std::lock_guard lock(seenMutex);
            seen.insert(std::this_thread::get_id());
        };
        center->addNotificationRequest(request("t", TimeIntervalTrigger{10, false}),
                                       [&](auto) { note(); });
        center->getPendingNotificationRequests([&](auto) { note(); });
        center->getDeliveredNotifications([&](auto) { note(); });
        center->getNotificationCategories([&](auto) { note(); });
        center->getNotificationSettings([&](auto) {
            note();
            // This completion was queued last. By the time it sets the promise, the four before it
            // have noted their threads, provided they ran in order on one thread.
            done.set_value();
        });
        done.get_future().get();
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen.count(callerThread));
    });
    caller.join();
    // The other thread has been joined, so the set can be read without the lock.
    EXPECT_FALSE(seen.count(mainThread));
}

TEST_F(DesktopUserNotificationCenterTest, RegionTriggersGoToTheLocationService) {
    auto center = makeCenter();
    EXPECT_TRUE(authorize(*center).first);
    // The two flags after the identifier choose entering and leaving, and the last value says
    // whether the trigger repeats. "home" fires once on entering; "work" fires on leaving, as
    // often as it happens.
    LocationTrigger once{{48.2, 16.37, 100, "home", true, false}, false};
    LocationTrigger always{{1, 2, 50, "work", false, true}, true};
    add(*center, request("home", once));
    add(*center, request("work", always));
    center->waitUntilIdle();
    ASSERT_TRUE(turnUntil([&] { return monitor->regions.size() == 2; }));
    // Two regions are handed to one monitor, so the factory must have been called once.
    EXPECT_EQ(monitorsMade, 1);
    monitor->handler("home", false);  // leaving: not asked for
    monitor->handler("work", true);   // entering: not asked for
    center->waitUntilIdle();
    turnBriefly();
    EXPECT_TRUE(delegate->presented.empty());
    monitor->handler("home", true);
    monitor->handler("work", false);
    center->waitUntilIdle();
    ASSERT_TRUE(turnUntil([&] { return delegate->presented.size() == 2; }));
    EXPECT_EQ(identifiers(pending(*center)), std::vector<std::string>{"work"})
        << "a single region trigger is done";
    // With "home" finished, the monitor is given a new list that holds "work" alone.
    ASSERT_TRUE(turnUntil([&] { return monitor->regions.size() == 1; }));
}

TEST_F(DesktopUserNotificationCenterTest, RegionTriggersWithoutALocationServiceNeverFire) {
    // The requests are accepted without an error and stay pending, but no region is handed to the
    // monitor.
    monitor->available = false;
    auto center = makeCenter();
    add(*center, request("home", LocationTrigger{{48.2, 16.37, 100, "home", true, true}, true}));
    add(*center, request("work", LocationTrigger{{1, 2, 100, "work", true, true}, true}));
    center->waitUntilIdle();
    turnBriefly();
    EXPECT_TRUE(monitor->regions.empty());
    EXPECT_EQ(identifiers(pending(*center)), (std::vector<std::string>{"home", "work"}));
}

// The child adds requests as fast as it can and reports each one the centre has answered;
// it is killed in the middle. Every reported request is in the store afterwards.
TEST_F(DesktopUserNotificationCenterTest, AKilledProcessLosesNothingCommitted) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer stops a child that starts threads after a fork";
#endif
    // The child writes a line for each answered request into this pipe, and the parent reads them
    // from the other end.
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    // The fork comes before any centre is made in this test. Threads do not carry over into a
    // forked child, so the child builds its own centre.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(reports[0]);
        DesktopUserNotificationCenter::Setup setup;
        setup.directory = directory();
        DesktopUserNotificationCenter center(std::move(setup));
        for (int i = 0;; ++i) {
            std::string identifier = std::to_string(i);
            center.addNotificationRequest(
                request(identifier, TimeIntervalTrigger{1e6, false}),
                [fd = reports[1], identifier](std::optional<std::string>) {
                    // The line goes straight to the pipe with no buffer in between, so a request
                    // that was reported stays reported when the process is killed.
                    std::string line = identifier + "\n";
                    // Leaves at once, without running the exit handlers and destructors the child
                    // inherited from the test process.
                    if (::write(fd, line.data(), line.size()) < 0) ::_exit(3);
                });
            // Waits after requests 63, 127, 191 and so on, so the queue cannot grow without limit
            // while the loop runs ahead of the store.
            if (i % 64 == 63) center.waitUntilIdle();
        }
    }
    ::close(reports[1]);
    // The parent's copy of the write end is closed by now. Were it still open, the last reading
    // loop would never see the end of the pipe.
    std::string received;
    char buffer[4096];
    while (std::count(received.begin(), received.end(), '\n') < 500) {
        ssize_t n = ::read(reports[0], buffer, sizeof buffer);
        // Zero bytes would mean that the child ended by itself before it had reported 500
        // requests.
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that a signal ended the child: an exit of its own, such as the one after a failed
    // write, would not test a kill.
    EXPECT_TRUE(WIFSIGNALED(status));
    ssize_t n = 0;
    // Lines written between the last read and the kill are still in the pipe. They were reported
    // too, so they are collected and checked.
    while ((n = ::read(reports[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(reports[0]);

    auto center = makeCenter();
    // The store may hold more than was reported, since the kill can fall between a commit and its
    // line. The check therefore goes one way, from the reports to the store.
    std::set<std::string> stored;
    for (const auto& r : pending(*center)) stored.insert(r.identifier);
    std::size_t checked = 0;
    // A piece without a newline at the end is left out: "12\n13" checks 12 and ignores 13, which
    // might be the start of a longer number.
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ASSERT_TRUE(stored.count(received.substr(start, end - start)))
            << received.substr(start, end - start);
        ++checked;
    }
    EXPECT_GE(checked, 500u);
}

TEST_F(DesktopUserNotificationCenterTest, ABrokenStoreIsReplaced) {
    fs::create_directories(directory());
    // The stream is a temporary, so the text is on disk and the file closed before the centre
    // opens it.
    std::ofstream(directory() / DesktopNotificationStore::kFileName) << "not a database at all";
    {
        auto center = makeCenter();
        EXPECT_TRUE(pending(*center).empty());
        add(*center, request("fresh", TimeIntervalTrigger{100, false}));
    }
    auto center = makeCenter();
    // Read by a second centre, which shows that the replacement database was really written and
    // opens normally.
    EXPECT_EQ(identifiers(pending(*center)), std::vector<std::string>{"fresh"});
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(directory())) {
        // Just the start of the name is compared, because what follows it differs from one
        // set-aside copy to another.
        setAside = setAside ||
                   entry.path().filename().string().starts_with("Notifications.sqlite.corrupt-");
    }
    EXPECT_TRUE(setAside);
}

}  // namespace
}  // namespace pendra::desktop
