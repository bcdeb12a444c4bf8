/*
 * Drives the simulated notification centre on a virtual clock and checks what it schedules,
 * presents and answers. Requests go in through the fixture's add(), the run loop is advanced to
 * make their timers fire, and a RecordingDelegate logs each presentation with the clock reading at
 * that moment. The centre, the run loop and the default time zone are state shared between tests,
 * so the fixture resets them before and after each one. Completions of the centre run on a thread
 * of its own, so a test calls waitUntilIdle() before it reads what they wrote, while delegate
 * calls arrive on the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserNotificationCenter.h"

namespace pendra {
namespace {

using namespace platform;

// Turns a UTC calendar date and time into seconds since 1970 through the day count of sys_days, so
// the process time zone has no influence. With h = 1, mi = 30 the result is 5400 seconds past that
// day's midnight.
double utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    const auto days = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
    return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s);
}

// The run loop counts from the reference date, while the expected values here count from 1970; the
// constant shifts one to the other.
double now1970() { return sim::runLoop().now() + kReferenceDateSince1970; }

// Remembers what it is told, answers presentations with `options`.
class RecordingDelegate : public UserNotificationCenterDelegate {
  public:
    void willPresentNotification(UserNotificationCenter&, const DeliveredNotification& notification,
                                 std::function<void(unsigned)> completion) override {
        // The identifier and the date are joined by one space, the form the expected lists use and
        // the daylight saving test splits again.
        presented.push_back(notification.request.identifier + " " + formatDate(notification.date));
        // The clock is recorded next to the notification's own date, so a test can tell a firing
        // at the right moment from one that merely carries the right date.
        clockAtPresentation.push_back(now1970());
        // Once a call arrives off the main thread this stays false, whatever later calls do.
        onMainThread = onMainThread && sim::runLoop().isMainThread();
        // The options are read at each call, so a test can change them between two presentations.
        completion(options);
    }
    void didReceiveNotificationResponse(UserNotificationCenter&,
                                        const NotificationResponse& response,
                                        std::function<void()> completion) override {
        responses.push_back(response);
        completion();
    }

    unsigned options = kPresentationOptionSound;
    std::vector<std::string> presented;
    std::vector<double> clockAtPresentation;
    std::vector<NotificationResponse> responses;
    bool onMainThread = true;
};

NotificationRequest request(std::string identifier, NotificationTrigger trigger) {
    NotificationRequest r;
    r.identifier = std::move(identifier);
    // Reads r.identifier and not the parameter, which has been moved from by now.
    r.content.title = "title of " + r.identifier;
    r.trigger = std::move(trigger);
    return r;
}

// Names its zone itself, so the result does not hang on the default time zone. The closing true
// makes it repeat; the interval test clears that flag to get a one-shot trigger.
CalendarTrigger daily(int hour, int minute) {
    return {{.hour = hour, .minute = minute, .second = 0, .timeZone = "Europe/Vienna"}, true};
}

std::vector<std::string> identifiers(const std::vector<NotificationRequest>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.identifier);
    return out;
}

class SimUserNotificationCenterTest : public ::testing::Test {
  protected:
    // The reset comes before setDelegate() because it also drops the centre's delegate.
    void SetUp() override {
        sim::reset();
        setDefaultTimeZone("Europe/Vienna");
        center.setDelegate(delegate);
    }
    // sim::reset() waits for completions still running, so none is left to touch a finished test's
    // locals.
    void TearDown() override {
        sim::reset();
        setDefaultTimeZone("");
    }

    // Moves the clock by the difference to the wanted time, so a target in the past gives a
    // negative step. It is used right after a reset, before any request is scheduled.
    static void setClock(double since1970) { sim::runLoop().advanceClock(since1970 - now1970()); }

    // Adds a request and returns the centre's answer, where nullopt means accepted. The start
    // value "not answered" keeps a completion that never ran from looking like success. The
    // completion writes to a local by reference from another thread, so the wait has to come
    // before the return.
    std::optional<std::string> add(NotificationRequest r) {
        std::optional<std::string> error = "not answered";
        center.addNotificationRequest(std::move(r),
                                      [&](std::optional<std::string> e) { error = e; });
        center.waitUntilIdle();
        return error;
    }

    // A reference to one lasting object: sim::reset() empties the centre but does not replace it,
    // which the last test checks.
    sim::SimUserNotificationCenter& center = sim::notificationCenter();
    // The fixture's pointer is what keeps the delegate alive; after delegate.reset() the centre
    // presents nothing more.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(SimUserNotificationCenterTest,
       DailyCalendarTriggersWalkAWeekAcrossBothDaylightSavingChanges) {
    struct Case {
        const char* name;
        double start;
        std::vector<std::string> expected;
    };
    // Each start is 12:00 UTC, past both firing times of that day, so the first pair falls on the
    // next day and seven days give 14 firings. In UTC, 02:30 in Vienna is 01:30 in winter and
    // 00:30 in summer, and 08:00 is 07:00 or 06:00.
    const Case cases[] = {
        // Vienna moves from UTC+1 to UTC+2 at 02:00 on 28 March 2027: 02:30 does not exist
        // that night and fires at 03:00 summer time.
        {"spring",
         utc(2027, 3, 25, 12),
         {"night 2027-03-26 01:30:00 +0000", "morning 2027-03-26 07:00:00 +0000",
          "night 2027-03-27 01:30:00 +0000", "morning 2027-03-27 07:00:00 +0000",
          "night 2027-03-28 01:00:00 +0000", "morning 2027-03-28 06:00:00 +0000",
          "night 2027-03-29 00:30:00 +0000", "morning 2027-03-29 06:00:00 +0000",
          "night 2027-03-30 00:30:00 +0000", "morning 2027-03-30 06:00:00 +0000",
          "night 2027-03-31 00:30:00 +0000", "morning 2027-03-31 06:00:00 +0000",
          "night 2027-04-01 00:30:00 +0000", "morning 2027-04-01 06:00:00 +0000"}},
        // And back at 03:00 on 31 October 2027: 02:30 happens twice and fires once.
        {"autumn",
         utc(2027, 10, 28, 12),
         {"night 2027-10-29 00:30:00 +0000", "morning 2027-10-29 06:00:00 +0000",
          "night 2027-10-30 00:30:00 +0000", "morning 2027-10-30 06:00:00 +0000",
          "night 2027-10-31 00:30:00 +0000", "morning 2027-10-31 07:00:00 +0000",
          "night 2027-11-01 01:30:00 +0000", "morning 2027-11-01 07:00:00 +0000",
          "night 2027-11-02 01:30:00 +0000", "morning 2027-11-02 07:00:00 +0000",
          "night 2027-11-03 01:30:00 +0000", "morning 2027-11-03 07:00:00 +0000",
          "night 2027-11-04 01:30:00 +0000", "morning 2027-11-04 07:00:00 +0000"}},
    };
    for (const auto& c : cases) {
        // Removes the requests of the previous case and, with them, the delegate, which is
        // therefore set again.
        sim::reset();
        center.setDelegate(delegate);
        // The recorder lives outside the centre and is not emptied by the reset, so the lists are
        // cleared by hand.
        delegate->presented.clear();
        delegate->clockAtPresentation.clear();
        // Has to precede the two requests, whose first firing is looked for from the current time
        // on.
        setClock(c.start);
        ASSERT_EQ(add(request("night", daily(2, 30))), std::nullopt);
        ASSERT_EQ(add(request("morning", daily(8, 0))), std::nullopt);

        // Runs the timers on the way, each repeating request being scheduled anew after it fires,
        // so one call walks through all 14 firings.
        sim::runLoop().advanceBy(7 * 86400);

        EXPECT_EQ(delegate->presented, c.expected) << c.name;
        // Each fired on the virtual clock at its exact moment, on the main thread.
        ASSERT_EQ(delegate->clockAtPresentation.size(), c.expected.size()) << c.name;
        // The identifiers hold no space, so the text after the first one is the date: "night
        // 2027-03-26 01:30:00 +0000" is compared from "2027" on.
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(formatDate(delegate->clockAtPresentation[i]),
                      c.expected[i].substr(c.expected[i].find(' ') + 1))
                << c.name << " " << i;
        }
        EXPECT_TRUE(delegate->onMainThread);
        // Repeating requests stay scheduled; each is shown once, as of its last firing.
        EXPECT_EQ(identifiers(center.pending()), (std::vector<std::string>{"night", "morning"}))
            << c.name;
        const auto shown = center.delivered();
        ASSERT_EQ(shown.size(), 2u) << c.name;
        // Entries 12 and 13 are the last night and the last morning of the week. A request that
        // fires again replaces its earlier delivered entry instead of adding one.
        EXPECT_EQ(shown[0].request.identifier + " " + formatDate(shown[0].date), c.expected[12]);
        EXPECT_EQ(shown[1].request.identifier + " " + formatDate(shown[1].date), c.expected[13]);
        // The centre logs the options of each presentation, here the delegate's default answer 14
        // times.
        EXPECT_EQ(center.presentedOptions(), std::vector<unsigned>(14, kPresentationOptionSound))
            << c.name;
    }
}

TEST_F(SimUserNotificationCenterTest, IntervalTriggersFireOnceOrEveryIntervalAfterTheyWereAdded) {
    // Taken before the requests are added. The virtual clock moves only when advanced, so both
    // requests count from this same value and the doubles below can be compared exactly.
    const double added = now1970();
    ASSERT_EQ(add(request("once", TimeIntervalTrigger{120, false})), std::nullopt);
    ASSERT_EQ(add(request("every", TimeIntervalTrigger{60, true})), std::nullopt);

    // Stops one second short of the one-shot's deadline. The next step of 66 ends at 185, before
    // the repeating request is due again at 240.
    sim::runLoop().advanceBy(119);
    EXPECT_EQ(delegate->presented.size(), 1u);  // every, at 60
    sim::runLoop().advanceBy(66);               // once at 120, every at 120 and 180
    ASSERT_EQ(delegate->clockAtPresentation.size(), 4u);
    EXPECT_EQ(delegate->clockAtPresentation,
              (std::vector<double>{added + 60, added + 120, added + 120, added + 180}));
    EXPECT_EQ(identifiers(center.pending()), std::vector<std::string>{"every"});
    ASSERT_EQ(center.delivered().size(), 2u);
    // "every" was delivered first, at 60, yet "once" now leads: the firing at 180 moved "every"
    // behind it.
    EXPECT_EQ(center.delivered()[0].request.identifier, "once");
    EXPECT_EQ(center.delivered()[0].date, added + 120);

    // What a real centre refuses is answered with an error and not scheduled.
    EXPECT_NE(add(request("fast", TimeIntervalTrigger{30, true})), std::nullopt);
    EXPECT_NE(add(request("zero", TimeIntervalTrigger{0, false})), std::nullopt);
    EXPECT_NE(add(request("push", PushTrigger{})), std::nullopt);
    EXPECT_EQ(identifiers(center.pending()), std::vector<std::string>{"every"});

    // The next fire dates themselves, for a request added at 1000.
    CalendarTrigger oneShot = daily(9, 0);
    oneShot.repeats = false;
    // Each trigger is asked for its first date later than `after`. The comparison is strict: at
    // 1120 the 60 second trigger gives 1180, not 1120. At 1130.5 it gives 1180 too, and at 0 it
    // still gives 1060, one whole interval after the adding.
    struct Case {
        const char* name;
        NotificationTrigger trigger;
        double after;
        std::optional<double> expected;
    };
    const double nineAm = utc(2027, 3, 24, 8);  // 09:00 in Vienna
    // 08:00 in Vienna, one hour before the trigger's time on the same day.
    const double added2 = utc(2027, 3, 24, 7);
    const Case cases[] = {
        {"one-shot, not yet", TimeIntervalTrigger{120, false}, 1000, 1120},
        {"one-shot, fired", TimeIntervalTrigger{120, false}, 1120, std::nullopt},
        {"repeating, first", TimeIntervalTrigger{60, true}, 1000, 1060},
        {"repeating, on a boundary", TimeIntervalTrigger{60, true}, 1120, 1180},
        {"repeating, between", TimeIntervalTrigger{60, true}, 1130.5, 1180},
        {"repeating, asked before it was added", TimeIntervalTrigger{60, true}, 0, 1060},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextTriggerDate(c.trigger, 1000, c.after), c.expected) << c.name;
    EXPECT_EQ(nextTriggerDate(oneShot, added2, added2), nineAm);
    // At exactly 09:00 the one-shot has no date left, while the daily trigger below moves on to
    // the next day. No clock change lies between 24 and 25 March, so that is exactly 86400
    // seconds.
    EXPECT_EQ(nextTriggerDate(oneShot, added2, nineAm), std::nullopt);
    EXPECT_EQ(nextTriggerDate(daily(9, 0), added2, nineAm), nineAm + 86400);
    // Regions and pushes fire on events, so there is no date to compute.
    EXPECT_EQ(nextTriggerDate(LocationTrigger{}, 1000, 1000), std::nullopt);
    EXPECT_EQ(nextTriggerDate(PushTrigger{}, 1000, 1000), std::nullopt);
}

TEST_F(SimUserNotificationCenterTest,
       ListsCategoriesAndRemovalsAnswerOnOneThreadOfTheCentreInCallOrder) {
    ASSERT_EQ(add(request("a", TimeIntervalTrigger{100, false})), std::nullopt);
    ASSERT_EQ(add(request("b", TimeIntervalTrigger{200, false})), std::nullopt);
    // Uses the identifier of a request that is still pending, which makes the add a replacement.
    NotificationRequest replacement = request("a", TimeIntervalTrigger{300, false});
    replacement.content.body = "replaced";
    ASSERT_EQ(add(replacement), std::nullopt);

    NotificationCategory chat;
    chat.identifier = "chat";
    chat.actions.push_back(
        NotificationAction{"reply", "Reply", kNotificationActionForeground, true, "Send", "..."});
    NotificationCategory general;
    general.identifier = "GENERAL";
    center.setNotificationCategories({general, chat});

    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    // Runs on the centre's thread. One lock covers both lists, so entry i of each belongs to the
    // same callback.
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
        threads.push_back(std::this_thread::get_id());
    };
    std::vector<NotificationRequest> pending;
    std::vector<NotificationCategory> categories;
    // These callbacks write to locals captured by reference, so waitUntilIdle() must come before
    // the checks.
    center.getPendingNotificationRequests([&](auto list) {
        pending = list;
        note("pending");
    });
    center.getNotificationCategories([&](auto list) {
        categories = list;
        note("categories");
    });
    // Answers hold the state as of the call, even when it changes before they run.
    center.setNotificationCategories({chat});
    // Asked after the change, so it sees one category, while the query above still answers with
    // two.
    center.getNotificationCategories(
        [&](auto list) { note("categories " + std::to_string(list.size())); });
    center.getDeliveredNotifications(
        [&](auto list) { note("delivered " + std::to_string(list.size())); });
    center.getNotificationSettings([&](NotificationSettings s) {
        // No authorisation has been requested since the reset, so the status is still undecided.
        note(s.authorizationStatus == AuthorizationStatus::NotDetermined ? "settings" : "?");
    });
    center.waitUntilIdle();

    EXPECT_EQ(order, (std::vector<std::string>{"pending", "categories", "categories 1",
                                               "delivered 0", "settings"}));
    // One shared id that differs from the test's own shows a single thread behind the centre.
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // A replacement keeps its place and takes the new content and schedule.
    EXPECT_EQ(identifiers(pending), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pending[0].content.body, "replaced");
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[1].actions[0].textInputPlaceholder, "...");
    EXPECT_EQ(center.categories().size(), 1u);

    // b at 200, a (replaced) at 300; removing b before it fires keeps it from firing.
    center.removePendingNotificationRequests({"b", "unknown"});
    // Reaches the deadline of "a" exactly, and a timer due at the end of the step still fires.
    sim::runLoop().advanceBy(300);
    EXPECT_EQ(delegate->presented.size(), 1u);
    EXPECT_EQ(center.delivered()[0].request.content.body, "replaced");
    EXPECT_TRUE(center.pending().empty());

    // Removing pending requests leaves shown ones, and the other way round.
    ASSERT_EQ(add(request("c", TimeIntervalTrigger{100, false})), std::nullopt);
    // Fires "c" at once without moving the clock and uses up its one-shot trigger. "d" is then the
    // one pending request when all are removed, and "a" and "c" are the two shown.
    center.simulateTrigger("c");
    ASSERT_EQ(add(request("d", TimeIntervalTrigger{100, false})), std::nullopt);
    center.removeAllPendingNotificationRequests();
    EXPECT_EQ(center.delivered().size(), 2u);
    center.removeDeliveredNotifications({"a"});
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].request.identifier, "c");
    center.removeAllDeliveredNotifications();
    EXPECT_TRUE(center.delivered().empty());
    // Goes well past the 100 seconds of "d", so the count of two shows that its timer went with
    // the request.
    sim::runLoop().advanceBy(1000);
    EXPECT_EQ(delegate->presented.size(), 2u);
}

TEST_F(SimUserNotificationCenterTest, AuthorisationAsksOnceAndSetsTheSettingsOfTheAskedOptions) {
    struct Case {
        const char* name;
        bool allow;
        bool granted;
        NotificationSettings settings;
    };
    const auto enabled = NotificationSetting::Enabled;
    const auto disabled = NotificationSetting::Disabled;
    const Case cases[] = {
        {"allowed",
         true,
         true,
         {AuthorizationStatus::Authorized, enabled, enabled, enabled, disabled}},
        {"refused",
         false,
         false,
         {AuthorizationStatus::Denied, disabled, disabled, disabled, disabled}},
    };
    for (const auto& c : cases) {
        // Forgets the decision stored by the previous case, which would otherwise answer this one
        // too.
        sim::reset();
        center.setUserAnswer(c.allow);
        std::vector<bool> answers;
        auto ask = [&](unsigned options) {
            center.requestAuthorization(options,
                                        [&](bool granted, std::optional<std::string> error) {
                                            // A refusal is an ordinary answer: granted is false
                                            // and error stays empty.
                                            EXPECT_EQ(error, std::nullopt);
                                            answers.push_back(granted);
                                        });
        };
        // Nothing waits between this request and the changed user answer below, so the decision
        // must be taken within the call and not when the completion runs.
        ask(kAuthorizationOptionBadge | kAuthorizationOptionSound);
        // Later answers come from the stored decision, not from the user.
        center.setUserAnswer(!c.allow);
        ask(kAuthorizationOptionAlert);
        center.waitUntilIdle();
        EXPECT_EQ(answers, (std::vector<bool>{c.granted, c.granted})) << c.name;
        const NotificationSettings s = center.settings();
        EXPECT_EQ(s.authorizationStatus, c.settings.authorizationStatus) << c.name;
        EXPECT_EQ(s.notificationCenterSetting, c.settings.notificationCenterSetting) << c.name;
        EXPECT_EQ(s.badgeSetting, c.settings.badgeSetting) << c.name;
        EXPECT_EQ(s.soundSetting, c.settings.soundSetting) << c.name;
        EXPECT_EQ(s.alertSetting, c.settings.alertSetting) << c.name;
        // Both requests are logged although only the first one was decided by the user: badge and
        // sound together are 3, alert is 4.
        EXPECT_EQ(center.authorizationRequests(), (std::vector<unsigned>{3, 4})) << c.name;
    }

    // Settings set by the test are what the centre answers.
    NotificationSettings provisional;
    // Requests in the cases above end in Authorized or Denied, so this value can only come from
    // setSettings().
    provisional.authorizationStatus = AuthorizationStatus::Provisional;
    provisional.alertSetting = NotificationSetting::NotSupported;
    center.setSettings(provisional);
    std::optional<NotificationSettings> answered;
    center.getNotificationSettings([&](NotificationSettings s) { answered = s; });
    center.waitUntilIdle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->authorizationStatus, AuthorizationStatus::Provisional);
    EXPECT_EQ(answered->alertSetting, NotificationSetting::NotSupported);
}

TEST_F(SimUserNotificationCenterTest, SimulatedTriggersPushesRegionsAndResponsesReachTheDelegate) {
    // The two flags are entry and exit: "home" reports arrivals only, and its copy "office"
    // departures only.
    CircularRegion home{48.2, 16.37, 100, "home", true, false};
    ASSERT_EQ(add(request("arrive", LocationTrigger{home, false})), std::nullopt);
    CircularRegion office = home;
    office.identifier = "office";
    office.notifyOnEntry = false;
    office.notifyOnExit = true;
    ASSERT_EQ(add(request("leave", LocationTrigger{office, true})), std::nullopt);
    ASSERT_EQ(add(request("later", TimeIntervalTrigger{3600, false})), std::nullopt);

    // The two bits add up to 5, the value expected for all four presentations below.
    delegate->options = kPresentationOptionAlert | kPresentationOptionBadge;
    center.simulateRegionEvent("home", false);  // not watched for leaving
    center.simulateRegionEvent("office", true);
    EXPECT_TRUE(delegate->presented.empty());
    center.simulateRegionEvent("home", true);
    center.simulateRegionEvent("office", false);
    center.simulateTrigger("later");
    center.simulateTrigger("unknown");
    // Carries an interval trigger on purpose of the check further down: the delivered copy must
    // hold a PushTrigger in its place.
    NotificationRequest fromServer = request("push", TimeIntervalTrigger{5, false});
    center.simulatePushNotification(fromServer);

    // One string serves all four, since simulated events do not move the virtual clock.
    const std::string now = formatDate(now1970());
    EXPECT_EQ(delegate->presented, (std::vector<std::string>{"arrive " + now, "leave " + now,
                                                             "later " + now, "push " + now}));
    EXPECT_EQ(center.presentedOptions(), std::vector<unsigned>(4, 5));
    // One-shot triggers are used up; the repeating region stays, the timer fires no more.
    EXPECT_EQ(identifiers(center.pending()), std::vector<std::string>{"leave"});
    // Passes the 3600 seconds of "later", whose timer must be gone after the simulated firing.
    sim::runLoop().advanceBy(7200);
    EXPECT_EQ(delegate->presented.size(), 4u);
    const auto shown = center.delivered();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<PushTrigger>(shown[3].request.trigger));

    // Answers a shown notification. Its entry leaves the delivered list at once, from four to
    // three, but the delegate hears of it only when the run loop turns. The unknown identifier
    // below does neither.
    center.simulateResponse("leave", "snooze", std::string("in ten"));
    center.simulateResponse("unknown", kNotificationDefaultActionIdentifier);
    EXPECT_TRUE(delegate->responses.empty());  // on the next turn
    EXPECT_EQ(center.delivered().size(), 3u);  // the system takes it away
    sim::runLoop().runUntilIdle();
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].notification.request.identifier, "leave");
    EXPECT_EQ(delegate->responses[0].actionIdentifier, "snooze");
    EXPECT_EQ(delegate->responses[0].userText, "in ten");
    // Counts the completion the delegate calls after handling a response.
    EXPECT_EQ(center.completedResponses(), 1);

    // Without a delegate nothing is presented, and nothing recorded.
    delegate.reset();
    // "leave" repeats and is still pending, so only the absent delegate stops the presentation.
    center.simulateTrigger("leave");
    EXPECT_EQ(center.presentedOptions().size(), 4u);
}

TEST_F(SimUserNotificationCenterTest, ResetWaitsForRunningCompletionsAndStartsEmpty) {
    ASSERT_EQ(add(request("a", daily(9, 0))), std::nullopt);
    center.setNotificationCategories({NotificationCategory{"GENERAL", {}, {}, 0}});
    std::atomic<bool> finished{false};
    // The sleep keeps this completion unfinished while reset() is called. If the reset did not
    // wait for it, `finished` would still be false and the callback would later write to a local
    // that is gone.
    center.getPendingNotificationRequests([&](auto) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    sim::reset();
    EXPECT_TRUE(finished);
    EXPECT_EQ(center.delegate(), nullptr);
    EXPECT_TRUE(center.pending().empty());
    EXPECT_TRUE(center.categories().empty());
    EXPECT_EQ(center.settings().authorizationStatus, AuthorizationStatus::NotDetermined);
    EXPECT_EQ(&currentNotificationCenter(), &center);
    // The old request's timer is gone too.
    center.setDelegate(delegate);
    // Two days hold two 09:00 firings, so a surviving timer would show. The delegate was set again
    // first, because without one nothing is presented and the check would prove nothing.
    sim::runLoop().advanceBy(2 * 86400);
    EXPECT_TRUE(delegate->presented.empty());
}

}  // namespace
}  // namespace pendra
