// App-file serving throughput through the scheme handler: one 64 MiB media file (mapped and
// handed on in pieces) and 1,000 small script, image and style files (read whole), from a
// temporary bundle, answered to a task that only counts bytes. For comparison: the same media
// file with every page touched by the task, and a 64 MiB file of a non-media type, read whole.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/PDRPlugin.h"
#include "host/PDRURLSchemeHandler.h"
#include "host/PDRViewController.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

namespace {

using namespace pendra;
namespace fs = std::filesystem;

// 64 << 20 is 67,108,864 bytes. Both large files are written with this size and serveLarge
// compares the bytes received with it, so a change here carries through to the check.
constexpr std::size_t kLargeSize = std::size_t{64} << 20;
constexpr int kSmallFiles = 1000;

// One task is made per request, and its public counters are read as soon as startURLSchemeTask
// returns. The benchmarks therefore depend on the whole answer having been delivered within that
// call.
class CountingTask : public platform::URLSchemeTask {
public:
    explicit CountingTask(std::string url, bool touchPages) : touchPages_(touchPages) {
        request_.url = std::move(url);
    }
    const platform::URLRequest& request() const override { return request_; }
    void didReceiveResponse(const platform::URLResponse& response) override {
        // A response that is not HTTP has no status code to take and counts as 200. Without any
        // response the status stays 0, so the callers' test for 200 also catches a request that
        // was never answered.
        status = response.isHTTP ? response.statusCode : 200;
    }
    void didReceiveData(const std::uint8_t* data, std::size_t size) override {
        bytes += size;
        if (touchPages_) {
            // One read per 4096 bytes is enough to bring in each 4 KiB page of a mapping when the
            // piece starts on a page boundary, without the cost of summing every byte.
            for (std::size_t i = 0; i < size; i += 4096) checksum += data[i];
        }
    }
    void didFinish() override {}

    int status = 0;
    std::size_t bytes = 0;
    std::uint64_t checksum = 0;

private:
    platform::URLRequest request_;
    bool touchPages_;
};

void writeFile(const fs::path& path, std::size_t size) {
    std::vector<char> content(size);
    // The pattern starts 7, 38, 69 and repeats after 256 bytes, since 31 is odd.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 7);
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
}

// A bundle in the temporary folder and a host serving it under the scheme "app".
struct Fixture {
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "pendra-scheme-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why the string is not const and
        // root is set from it only afterwards.
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        const fs::path www = root / "www";
        fs::create_directories(www);
        writeFile(www / "index.html", 512);
        writeFile(www / "clip.mp4", kLargeSize);
        writeFile(www / "level.pak", kLargeSize);
        const char* extensions[] = {"js", "png", "css"};
        // File 0 is asset0.js with 1024 bytes. File 1 is asset1.png with 1024 + 7919 % 7169 = 1774
        // bytes, and file 2 is asset2.css with 2524.
        for (int i = 0; i < kSmallFiles; ++i) {
            // 1 to 8 KiB, spread over the range.
            const std::size_t size = 1024 + (static_cast<std::size_t>(i) * 7919) % (7 * 1024 + 1);
            const std::string name = "asset" + std::to_string(i) + "." + extensions[i % 3];
            writeFile(www / name, size);
            smallURLs.push_back("app://localhost/" + name);
        }

        sim::reset();
        platform::Bundle::setMain(root);
        host = PDRViewController::create();
        host->setStartPage("index.html");
        host->setAppScheme("app");
        // Plug-ins without the scheme hook, as an app has them, are asked first.
        for (int i = 0; i < 8; ++i) {
            host->registerPluginWithClassName(std::make_shared<PDRPlugin>(),
                                              "Plugin" + std::to_string(i));
        }
        handler = std::make_shared<PDRURLSchemeHandler>(host);
    }
    // The handler and then the host are let go before the folder they serve from is deleted. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~Fixture() {
        handler.reset();
        host.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    std::vector<std::string> smallURLs;
    std::shared_ptr<PDRViewController> host;
    std::shared_ptr<PDRURLSchemeHandler> handler;
    sim::SimWebView webView;
};

// Benchmark functions receive nothing but a State, so they reach the bundle through this pointer.
// It is valid only while main runs the benchmarks.
Fixture* fixture = nullptr;

void serveLarge(benchmark::State& state, const std::string& url, bool touchPages) {
    std::size_t total = 0;
    for (auto _ : state) {
        auto task = std::make_shared<CountingTask>(url, touchPages);
        fixture->handler->startURLSchemeTask(fixture->webView, task);
        // A short or failed answer would make the throughput figure meaningless, so the run ends
        // with an error before any bytes are reported.
        if (task->status != 200 || task->bytes != kLargeSize) {
            state.SkipWithError("large file not served whole");
            return;
        }
        // Without this the compiler could drop the page reads, as nothing else uses their sum.
        benchmark::DoNotOptimize(task->checksum);
        total += task->bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

void BM_ServeMediaFile(benchmark::State& state) {
    serveLarge(state, "app://localhost/clip.mp4", false);
}
BENCHMARK(BM_ServeMediaFile)->Unit(benchmark::kMillisecond);

void BM_ServeMediaFileTouchingPages(benchmark::State& state) {
    serveLarge(state, "app://localhost/clip.mp4", true);
}
BENCHMARK(BM_ServeMediaFileTouchingPages)->Unit(benchmark::kMillisecond);

void BM_ServeLargeNonMediaFile(benchmark::State& state) {
    serveLarge(state, "app://localhost/level.pak", false);
}
BENCHMARK(BM_ServeLargeNonMediaFile)->Unit(benchmark::kMillisecond);

void BM_ServeSmallFiles(benchmark::State& state) {
    std::size_t total = 0;
    for (auto _ : state) {
        for (const auto& url : fixture->smallURLs) {
            auto task = std::make_shared<CountingTask>(url, false);
            fixture->handler->startURLSchemeTask(fixture->webView, task);
            if (task->status != 200) {
                state.SkipWithError("small file not served");
                return;
            }
            total += task->bytes;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    // One iteration serves the whole set, so 3 iterations count as 3,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSmallFiles);
}
BENCHMARK(BM_ServeSmallFiles)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks need a bundle on disk, so main is written out instead of using BENCHMARK_MAIN.
// Arguments are checked first, so that a mistyped flag ends the program before 128 MiB of large
// files are written.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture bundle;
    fixture = &bundle;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
