// Controller input latency: from a value set on an SDL virtual controller to the gamepad
// plug-in's record showing it, on the GLib main loop, at 1,000 changes a second. A change the
// poll interval folds into a later one counts until the later value is shown. Reported per
// poll interval: median and 99th percentile in milliseconds.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/GameControllers.h"
#include "platform/desktop/controllers/DesktopGameControllers.h"
#include "plugins/gamepad/PendraPluginGamepad.h"

namespace {

using namespace pendra;
using Clock = std::chrono::steady_clock;

// Change i sets the axis to i * 10, so the last one is 30,000 and still fits a signed 16-bit axis.
// At the spacing below, a run sends changes for about three seconds.
constexpr int kEvents = 3000;
constexpr auto kSpacing = std::chrono::microseconds(1000);
constexpr int kLeftX = 0;

// Nearest-rank percentile: of 3,000 values, p = 0.5 picks index 1,499 and p = 1 picks index 2,999.
// The list must not be empty and p must be above 0, or the index would wrap. It is taken by value,
// so sorting leaves the caller's order alone.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(i, values.size() - 1)];
}

void BM_ControllerChangeToRecord(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    desktop::setControllerPollMilliseconds(static_cast<unsigned>(state.range(0)));
    auto id = desktop::attachVirtualController("Bench Pad", true);
    if (!id) {
        state.SkipWithError("no virtual controller");
        return;
    }
    // The controller must be known before the plug-in starts, as the check below expects a record
    // without running the loop first.
    desktop::pumpGameControllers();
    auto plugin = std::make_shared<PendraPluginGamepad>();
    plugin->pluginInitialize();
    if (plugin->gamepads().empty()) {
        state.SkipWithError("the plug-in has no record");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        // Changes count from 1, so slot 0 stays unused.
        std::vector<Clock::time_point> sent(kEvents + 1);
        std::atomic<int> last{0};
        std::thread producer([&] {
            const auto start = Clock::now();
            for (int i = 1; i <= kEvents; ++i) {
                // Waiting for absolute times keeps a late wake-up from delaying all later changes.
                std::this_thread::sleep_until(start + i * kSpacing);
                sent[static_cast<std::size_t>(i)] = Clock::now();
                // Published after the time is written and before the axis moves. The acquire load
                // in the reader pairs with it, so sent[k] is complete for each k up to the value
                // read.
                last.store(i, std::memory_order_release);
                desktop::setVirtualControllerAxis(*id, kLeftX, static_cast<std::int16_t>(i * 10));
            }
        });
        int seen = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (seen < kEvents && Clock::now() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
            const auto now = Clock::now();
            const auto& axes = plugin->gamepads().front().find("axes")->asArray();
            // Undoes the scaling: change 1,500 sets 15,000, shows as about 0.4578 and comes back
            // as 1,500. Rounding absorbs the floating-point error.
            const int shown = static_cast<int>(std::lround(axes[0].numberValue() * 32767.0 / 10.0));
            const int upTo = std::min(shown, last.load(std::memory_order_acquire));
            // If seen is 4 and the record shows 7, changes 5, 6 and 7 are each measured against
            // the same moment.
            for (int k = seen + 1; k <= upTo; ++k) {
                latencies.push_back(std::chrono::duration<double, std::milli>(
                                        now - sent[static_cast<std::size_t>(k)])
                                        .count());
            }
            seen = std::max(seen, upTo);
        }
        producer.join();
        // Back to zero, or the old position would read as change 3,000 when another iteration
        // starts.
        desktop::setVirtualControllerAxis(*id, kLeftX, 0);
        desktop::pumpGameControllers();
    }
    plugin->dispose();
    desktop::detachVirtualController(*id);
    desktop::pumpGameControllers();
    if (latencies.empty()) {
        state.SkipWithError("no change reached the record");
        return;
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["changes"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_ControllerChangeToRecord)
    ->Arg(1)
    ->Arg(desktop::kControllerPollMilliseconds)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
