// The desktop game service with its SQLite store in a temporary folder: a leaderboard of
// 100,000 scores submitted one call at a time (as the GameCenter plug-in submits them) and in
// one call, then listed best first as the Game Center screen lists it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "platform/desktop/gameservice/DesktopGameService.h"
#include "tests/unit/support/TemporaryFolder.h"

namespace {

using namespace pendra;
using pendra::desktop::DesktopGameService;

constexpr int kCount = 100'000;
constexpr const char* kBoard = "bench.board";

std::unique_ptr<DesktopGameService> makeService(const std::filesystem::path& directory) {
    DesktopGameService::Setup setup;
    setup.directory = directory;
    setup.userName = "bench";
    return std::make_unique<DesktopGameService>(std::move(setup));
}

// Scores in no order, so the list has to rank them.
std::int64_t scoreOf(int i) { return (static_cast<std::int64_t>(i) * 7919) % 1'000'003; }

// Every submission answered before it returns.
void submitOneByOne(DesktopGameService& service) {
    std::atomic<int> failed{0};
    for (int i = 0; i < kCount; ++i) {
        service.reportScores({{kBoard, scoreOf(i), 0}}, [&](platform::GameServiceError error) {
            if (error) ++failed;
        });
    }
    service.waitUntilIdle();
    if (failed > 0) std::abort();
}

void BM_Submit100000OneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TemporaryFolder>("pendra-bench");
        auto service = makeService(folder->path());
        state.ResumeTiming();
        submitOneByOne(*service);
        state.PauseTiming();
        service.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Submit100000OneByOne)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Submit100000InOneCall(benchmark::State& state) {
    std::vector<platform::GameScore> scores;
    scores.reserve(kCount);
    for (int i = 0; i < kCount; ++i) scores.push_back({kBoard, scoreOf(i), 0});
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TemporaryFolder>("pendra-bench");
        auto service = makeService(folder->path());
        auto copy = scores;
        state.ResumeTiming();
        service->reportScores(std::move(copy), [](platform::GameServiceError error) {
            if (error) std::abort();
        });
        service->waitUntilIdle();
        state.PauseTiming();
        service.reset();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Submit100000InOneCall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A store holding a leaderboard of 100,000 scores.
class Filled : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        if (service) return;
        folder = std::make_unique<test::TemporaryFolder>("pendra-bench");
        service = makeService(folder->path());
        std::vector<platform::GameScore> scores;
        for (int i = 0; i < kCount; ++i) scores.push_back({kBoard, scoreOf(i), 0});
        service->reportScores(std::move(scores), [](platform::GameServiceError) {});
        service->waitUntilIdle();
    }
    static std::unique_ptr<test::TemporaryFolder> folder;
    static std::unique_ptr<DesktopGameService> service;
};
std::unique_ptr<test::TemporaryFolder> Filled::folder;
std::unique_ptr<DesktopGameService> Filled::service;

// The best N, best first: N = 100 is what the screen shows of a chosen leaderboard.
BENCHMARK_DEFINE_F(Filled, ListBest)(benchmark::State& state) {
    const auto limit = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto scores = service->store().scores(kBoard, limit);
        if (scores.size() != limit) std::abort();
        benchmark::DoNotOptimize(scores.data());
    }
}
BENCHMARK_REGISTER_F(Filled, ListBest)
    ->Arg(10)
    ->Arg(100)
    ->Arg(kCount)
    ->Unit(benchmark::kMicrosecond);

// What the screen reads when it opens without a chosen leaderboard.
BENCHMARK_DEFINE_F(Filled, ScreenContent)(benchmark::State& state) {
    for (auto _ : state) {
        auto& store = service->store();
        auto boards = store.leaderboards();
        for (const auto& board : boards) {
            benchmark::DoNotOptimize(store.scores(board, 10).data());
            benchmark::DoNotOptimize(store.scoreCount(board));
        }
    }
}
BENCHMARK_REGISTER_F(Filled, ScreenContent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
