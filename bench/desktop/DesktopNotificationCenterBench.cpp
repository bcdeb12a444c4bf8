// The desktop notification centre with its SQLite store in a temporary folder: scheduling,
// listing, looking up and cancelling 10,000 notifications, loading them at start, and the
// next fire date of each trigger kind.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <condition_variable>
#include <mutex>

#include "platform/UserNotificationCenter.h"
#include "platform/desktop/notifications/DesktopUserNotificationCenter.h"
#include "tests/unit/support/TemporaryFolder.h"

namespace {

using namespace pendra;
using namespace pendra::platform;
using pendra::desktop::DesktopUserNotificationCenter;

// Doubles as the larger benchmark argument, so the fixture's request count and the loops written
// against this constant agree.
constexpr int kCount = 10'000;

// A request as the notification plug-in builds it, with its option record as user information.
NotificationRequest makeRequest(int i) {
    NotificationRequest r;
    r.identifier = std::to_string(i);
    r.content.title = "Daily reward";
    r.content.body = "Your chest is ready";
    r.content.sound = NotificationSound{true, ""};
    r.content.categoryIdentifier = "GENERAL";
    // The record repeats title, text and interval, so each request also carries a nested
    // dictionary of realistic shape. Its "in" value must stay equal to the interval of the trigger
    // below.
    r.content.userInfo = Dictionary{
        {"id", Value(i)},
        {"title", Value("Daily reward")},
        {"text", Value("Your chest is ready")},
        {"trigger", Value(Dictionary{{"in", Value(i + 60)}, {"unit", Value("second")}})},
    };
    r.trigger = TimeIntervalTrigger{static_cast<double>(i + 60), false};
    return r;
}

// Only the directory is set; the other setup fields keep their defaults. Two centres made one
// after the other on the same directory work on the same stored requests, which the restart
// benchmark relies on.
std::unique_ptr<DesktopUserNotificationCenter> makeCenter(const std::filesystem::path& directory) {
    DesktopUserNotificationCenter::Setup setup;
    setup.directory = directory;
    return std::make_unique<DesktopUserNotificationCenter>(std::move(setup));
}

// Returns only when the centre is idle and the default GLib context has nothing ready, so work
// left over from scheduling does not spill into what is timed next. The wait has to come before
// the drain, because the queued work may itself post to the main loop. The iteration call does not
// block and returns false once nothing was dispatched, which ends the loop.
void scheduleAll(DesktopUserNotificationCenter& center, int count = kCount) {
    for (int i = 0; i < count; ++i) center.addNotificationRequest(makeRequest(i), {});
    center.waitUntilIdle();
    // Lets the one re-arm of the timer run.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Turns the callback query into a blocking call. The mutex is not held while the request is made,
// so the callback may run on this thread or another one. The predicate covers an answer that
// arrives before the wait starts.
std::vector<NotificationRequest> pendingOf(DesktopUserNotificationCenter& center) {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::vector<NotificationRequest>> list;
    center.getPendingNotificationRequests([&](std::vector<NotificationRequest> l) {
        // Notifying under the lock matters: the waiter cannot return and destroy the condition
        // variable, a local of its frame, while it is still being notified.
        std::lock_guard lock(mutex);
        list = std::move(l);
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return list.has_value(); });
    return std::move(*list);
}

// 10,000 requests scheduled one by one, each stored in its own transaction.
void BM_Schedule10000(benchmark::State& state) {
    // Each iteration gets an empty store. Creating the folder and opening the centre happen with
    // the clock stopped, and the wait for idle keeps start-up work out of the measured part.
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TemporaryFolder>("pendra-bench");
        auto center = makeCenter(folder->path());
        center->waitUntilIdle();
        state.ResumeTiming();
        scheduleAll(*center);
        state.PauseTiming();
        // The centre goes first, since its store lies in the folder that is removed next.
        center.reset();
        folder.reset();
        state.ResumeTiming();
    }
    // Counts single requests, so the report shows requests per second: five iterations make 50,000
    // items.
    state.SetItemsProcessed(state.iterations() * kCount);
}
// Wall time is needed because the main thread spends part of the run waiting in waitUntilIdle,
// which its own CPU time would not show.
BENCHMARK(BM_Schedule10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Provides a centre already filled with requests 0 to count - 1. The library runs SetUp and
// TearDown around each run, outside the timed loop, so a benchmark without a fixed iteration count
// may fill the store several times while the library looks for a suitable one.
class Scheduled : public benchmark::Fixture {
public:
    // The number of requests is the benchmark's argument.
    void SetUp(const benchmark::State& state) override {
        count = static_cast<int>(state.range(0));
        folder = std::make_unique<test::TemporaryFolder>("pendra-bench");
        center = makeCenter(folder->path());
        scheduleAll(*center, count);
    }
    void TearDown(const benchmark::State&) override {
        center.reset();
        folder.reset();
    }
    // Declared before the centre, so that it is also destroyed after it.
    std::unique_ptr<test::TemporaryFolder> folder;
    std::unique_ptr<DesktopUserNotificationCenter> center;
    int count = 0;
};

// The list of all pending requests, as the plug-in's queries get it (1,000 and 10,000).
BENCHMARK_DEFINE_F(Scheduled, ListPending)(benchmark::State& state) {
    // The measured time includes handing the list over through the callback, not only building it.
    for (auto _ : state) benchmark::DoNotOptimize(pendingOf(*center));
}
BENCHMARK_REGISTER_F(Scheduled, ListPending)
    ->Arg(1000)
    ->Arg(kCount)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One lookup by id as the plug-in does it: the pending list, walked until the id matches.
BENCHMARK_DEFINE_F(Scheduled, LookUpOne)(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 1,000 or 10,000, so the ids jump about the list and each is
        // asked for once before one repeats. With 10,000 requests the first are 0, 7919 and 5838.
        const std::string wanted = std::to_string((i++ * 7919) % count);
        // The whole list is fetched for each look-up, so even an id found at the front pays for
        // all requests.
        auto list = pendingOf(*center);
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& r) { return r.identifier == wanted; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_REGISTER_F(Scheduled, LookUpOne)
    ->Arg(1000)
    ->Arg(kCount)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10,000 requests cancelled one by one, each removal stored in its own transaction.
BENCHMARK_DEFINE_F(Scheduled, Cancel10000)(benchmark::State& state) {
    for (auto _ : state) {
        // Uses the constant and not the fixture's count, so this benchmark must be registered with
        // kCount alone; with fewer requests part of the calls would find nothing to remove.
        for (int i = 0; i < kCount; ++i)
            center->removePendingNotificationRequests({std::to_string(i)});
        center->waitUntilIdle();
        state.PauseTiming();
        // Refills the store with the clock stopped, so the next iteration again has 10,000
        // requests to cancel.
        scheduleAll(*center);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK_REGISTER_F(Scheduled, Cancel10000)
    ->Arg(kCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// A start with 10,000 stored requests: reading and re-arming them all.
BENCHMARK_DEFINE_F(Scheduled, Restart10000)(benchmark::State& state) {
    // Closes the fixture's centre before another one opens the same directory. The requests stay
    // in the folder, and the reset in TearDown then meets an empty pointer, which is harmless.
    center.reset();
    for (auto _ : state) {
        auto reopened = makeCenter(folder->path());
        reopened->waitUntilIdle();
        state.PauseTiming();
        // Closing is left out of the time; only opening and the wait for idle are measured.
        reopened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_REGISTER_F(Scheduled, Restart10000)
    ->Arg(kCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The next fire date of one trigger, by kind.
void BM_NextTriggerDate(benchmark::State& state, NotificationTrigger trigger) {
    const double added = 1'766'000'000;
    double after = added;
    for (auto _ : state) {
        auto next = nextTriggerDate(trigger, added, after);
        benchmark::DoNotOptimize(next);
        // With the repeating interval of 7200, successive steps land at offsets 0, 3607, 14 and
        // 3621 within the interval, so the result is not computed for the same phase over and
        // over.
        after += 3607;  // a different moment each time
    }
}

// Builds components from pairs of member pointer and value, so each case below names just the
// fields it fixes. Fields not listed keep their defaults.
DateComponents components(
    std::initializer_list<std::pair<std::optional<std::int64_t> DateComponents::*, std::int64_t>>
        fields) {
    DateComponents c;
    for (const auto& [field, value] : fields) c.*field = value;
    return c;
}

BENCHMARK_CAPTURE(BM_NextTriggerDate, interval_once,
                  NotificationTrigger{TimeIntervalTrigger{1e9, false}});
BENCHMARK_CAPTURE(BM_NextTriggerDate, interval_repeating,
                  NotificationTrigger{TimeIntervalTrigger{7200, true}});
BENCHMARK_CAPTURE(BM_NextTriggerDate, calendar_once,
                  NotificationTrigger{CalendarTrigger{components({{&DateComponents::year, 2090},
                                                                  {&DateComponents::month, 6},
                                                                  {&DateComponents::day, 1},
                                                                  {&DateComponents::hour, 8},
                                                                  {&DateComponents::minute, 30},
                                                                  {&DateComponents::second, 0}}),
                                                      false}});
// Without year, month or day the pattern can match on any day, at 8:30:00.
BENCHMARK_CAPTURE(BM_NextTriggerDate, calendar_daily,
                  NotificationTrigger{CalendarTrigger{components({{&DateComponents::hour, 8},
                                                                  {&DateComponents::minute, 30},
                                                                  {&DateComponents::second, 0}}),
                                                      true}});
BENCHMARK_CAPTURE(BM_NextTriggerDate, calendar_weekly,
                  NotificationTrigger{CalendarTrigger{components({{&DateComponents::weekday, 4},
                                                                  {&DateComponents::hour, 8},
                                                                  {&DateComponents::minute, 30},
                                                                  {&DateComponents::second, 0}}),
                                                      true}});
// 29 February exists only in leap years, so this pattern has to cope with years that hold no
// match, such as 2026.
BENCHMARK_CAPTURE(BM_NextTriggerDate, calendar_yearly,
                  NotificationTrigger{CalendarTrigger{components({{&DateComponents::month, 2},
                                                                  {&DateComponents::day, 29},
                                                                  {&DateComponents::hour, 9},
                                                                  {&DateComponents::second, 0}}),
                                                      true}});
// This trigger describes a place and carries neither an interval nor date fields, so it covers the
// kind with no time to calculate from.
BENCHMARK_CAPTURE(BM_NextTriggerDate, region,
                  NotificationTrigger{LocationTrigger{{48.2, 16.37, 100, "1", true, false}, true}});

}  // namespace

BENCHMARK_MAIN();
