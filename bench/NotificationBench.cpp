// Local notifications: scheduling a batch of records through the plug-in (content, request,
// replacement lookup, "add" event scripts) on the simulated centre, adding and removing many
// requests on that centre alone, looking records up by id among many, and turning one record
// into its request.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bridge/PDRInvokedUrlCommand.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserNotificationCenter.h"
#include "plugins/notification/APPLocalNotification.h"
#include "plugins/notification/APPLocalNotificationCenter.h"
#include "plugins/notification/APPNotificationContent.h"
#include "tests/unit/support/TestHost.h"

namespace {

using namespace pendra;

Dictionary record(std::int64_t id) {
    return Dictionary{
        {"id", id},
        {"title", "Harvest ready\nField " + std::to_string(id)},
        {"text", "Your crops are ready"},
        {"badge", 1},
        {"trigger", Dictionary{{"type", "calendar"}, {"in", 10}, {"unit", "minute"}}}};
}

Array records(std::int64_t count) {
    Array list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t id = 1; id <= count; ++id) list.emplace_back(record(id));
    return list;
}

void settle() {
    for (;;) {
        std::size_t ran = sim::background().runAll();
        sim::notificationCenter().waitUntilIdle();
        ran += sim::runLoop().runUntilIdle();
        if (ran == 0) return;
    }
}

// One "schedule" command with N records, half of them replacing notifications already there.
void BM_ScheduleBatch(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const Array batch = records(count);
    const Array existing = records(count / 2);
    for (auto _ : state) {
        state.PauseTiming();
        sim::reset();
        auto host = test::TestHost::create();
        auto plugin = host->add<APPLocalNotification>("LocalNotification");
        plugin->ready(PDRInvokedUrlCommand({}, std::nullopt, "LocalNotification", "ready"));
        plugin->schedule(PDRInvokedUrlCommand(existing, "LN1", "LocalNotification", "schedule"));
        settle();
        state.ResumeTiming();
        plugin->schedule(PDRInvokedUrlCommand(batch, "LN2", "LocalNotification", "schedule"));
        settle();
        benchmark::DoNotOptimize(host->scripts().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScheduleBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// getNotificationOptionsById with 100 ids among N pending notifications.
void BM_OptionsById(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    sim::reset();
    auto& centre = sim::notificationCenter();
    for (const Value& entry : records(count)) {
        centre.addNotificationRequest(APPNotificationContent(entry.asDictionary()).request(),
                                      [](std::optional<std::string>) {});
    }
    centre.waitUntilIdle();
    Array ids;
    for (std::int64_t id = 1; id <= count; id += count / 100) ids.emplace_back(id);
    APPLocalNotificationCenter extensions(centre);
    for (auto _ : state) {
        benchmark::DoNotOptimize(extensions.getNotificationOptionsById(ids));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OptionsById)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The simulated centre alone: N requests added one by one, then removed one by one.
void BM_SimCentreAddRemove(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    std::vector<platform::NotificationRequest> requests;
    for (const Value& entry : records(count))
        requests.push_back(APPNotificationContent(entry.asDictionary()).request());
    auto& centre = sim::notificationCenter();
    for (auto _ : state) {
        state.PauseTiming();
        sim::reset();
        state.ResumeTiming();
        for (const auto& request : requests) centre.addNotificationRequest(request, nullptr);
        for (const auto& request : requests)
            centre.removePendingNotificationRequests({request.identifier});
        benchmark::DoNotOptimize(centre.pending().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SimCentreAddRemove)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A record to its request, with a weekly calendar trigger (components and next fire date).
void BM_RecordToRequest(benchmark::State& state) {
    sim::reset();
    Dictionary weekly = record(7);
    weekly.set("trigger",
               Dictionary{{"type", "calendar"}, {"every", "week"}, {"at", 1767771000000}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(APPNotificationContent(weekly).request());
        state.PauseTiming();
        sim::log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordToRequest);

}  // namespace

BENCHMARK_MAIN();
