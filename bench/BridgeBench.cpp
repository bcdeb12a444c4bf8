// Native bridge throughput: decode a batch, dispatch each entry to an answering plug-in,
// render each callback script. Also compares the batch decode with a bare parse of the same
// text by the JSON library.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

#include "bridge/JSONSerialize.h"
#include "bridge/PDRCommandDelegateImpl.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "platform/sim/SimPlatform.h"
#include "value/Json.h"

namespace {

using namespace pendra;

// Counts scripts instead of keeping them.
class CountingEngine : public PDRWebViewEngineProtocol {
public:
    NavigationId loadRequest(const platform::URLRequest&) override { return 0; }
    NavigationId loadHTMLString(const std::string&, const std::string&) override { return 0; }
    // The completion is dropped, so code that waits for one would not go on with this engine.
    void evaluateJavaScript(const std::string& script, EvaluationCompletion) override {
        ++scripts;
        bytes += script.size();
    }
    std::string URL() const override { return {}; }
    bool canLoadRequest(const platform::URLRequest&) override { return false; }
    void initWithFrame(const platform::Rect&) override {}
    void updateWithInfo(const Dictionary&) override {}
    std::shared_ptr<platform::View> engineWebView() const override { return view; }
    std::shared_ptr<platform::View> view = std::make_shared<platform::View>();
    std::size_t scripts = 0, bytes = 0;
};

// Answers every call with its first argument, or a small record.
class Answering : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;
    // A call without arguments is answered with a null value. The Haptics entries of the batch get
    // back the string "impact", the Gamepad entries a whole dictionary, so the rendered results
    // differ in size.
    void echo(const PDRInvokedUrlCommand& command) {
        const Array& args = command.arguments();
        commandDelegate()->sendPluginResult(
            PDRPluginResult(PDRCommandStatus_OK, args.empty() ? Value() : args[0]),
            command.callbackId());
    }
    void info(const PDRInvokedUrlCommand& command) {
        commandDelegate()->sendPluginResult(
            PDRPluginResult::resultWithStatusMessageAsDictionary(
                PDRCommandStatus_OK, Dictionary{{"platform", "iOS"},
                                                {"version", "17.2"},
                                                {"model", "iPhone15,2"},
                                                {"uuid", "7A0C3E3B-5B7B-4C1E-9E0C-7F6A1B2C3D4E"}}),
            command.callbackId());
    }
    // Built once, on the first call, and shared by all instances, so later lookups do not pay for
    // it.
    const ActionTable& actions() const override {
        static const ActionTable table =
            ActionTable::of<Answering>({{"echo", &Answering::echo}, {"info", &Answering::info}});
        return table;
    }
};

// The smallest host the bridge can run against: it owns one engine, queue, delegate and plug-in,
// and answers the other questions with fixed values.
class Host : public PDRViewControllerProtocol, public std::enable_shared_from_this<Host> {
public:
    // The queue, the delegate and the plug-in need a shared pointer to the host, which does not
    // exist yet inside its constructor, so they are attached here. Create hosts through this
    // function; one made directly has a null queue, delegate and plug-in.
    static std::shared_ptr<Host> create() {
        auto host = std::make_shared<Host>();
        host->queue = std::make_shared<PDRCommandQueue>(host);
        host->delegate = std::make_shared<PDRCommandDelegateImpl>(host);
        host->plugin = std::make_shared<Answering>(host->engine);
        host->plugin->setViewController(host);
        // Needed before any dispatch, because both actions answer through commandDelegate().
        host->plugin->setCommandDelegate(host->delegate);
        return host;
    }
    std::shared_ptr<PDRCommandDelegate> commandDelegate() const override { return delegate; }
    std::shared_ptr<PDRCommandQueue> commandQueue() const override { return queue; }
    std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine() const override { return engine; }
    const Dictionary& settings() const override { return settingsDictionary; }
    std::string wwwFolderName() const override { return "www"; }
    std::optional<std::string> startPage() const override { return std::nullopt; }
    std::optional<std::string> appScheme() const override { return std::nullopt; }
    std::shared_ptr<platform::View> webView() const override { return engine->view; }
    // Each class name leads to the same plug-in, so "Device" and "Gamepad" need no registration,
    // and the method name alone selects the action.
    std::shared_ptr<PDRPlugin> getCommandInstance(const std::string&) override { return plugin; }
    void parseSettingsWithParser(const std::shared_ptr<PDRXMLParserDelegate>&) override {}

    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();
    std::shared_ptr<PDRCommandQueue> queue;
    std::shared_ptr<PDRCommandDelegateImpl> delegate;
    std::shared_ptr<Answering> plugin;
    Dictionary settingsDictionary;
};

// Entries like a game sends: device queries, haptics, gamepad polls, scores, notifications.
std::string realisticBatch(int n) {
    // The five kinds take turns, so 100 entries hold 20 of each, while a batch of one is just
    // [["Device0","Device","info",[]]]. The index is part of the callback id, which keeps ids
    // distinct within a batch.
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
        if (i) text += ',';
        std::string id = std::to_string(i);
        switch (i % 5) {
            case 0: text += "[\"Device" + id + "\",\"Device\",\"info\",[]]"; break;
            case 1:
                text += "[\"Haptics" + id + "\",\"Haptics\",\"echo\",[\"impact\",{\"style\":\"heavy\"}]]";
                break;
            case 2:
                text += "[\"Gamepad" + id +
                        "\",\"Gamepad\",\"echo\",[{\"id\":\"Xbox Wireless Controller\",\"index\":0,"
                        "\"buttons\":[0,0,1,0],\"axes\":[0.25,-0.5,0,0]}]]";
                break;
            case 3:
                text += "[\"GameCenter" + id +
                        "\",\"GameCenter\",\"echo\",[{\"score\":" + id +
                        ",\"leaderboardId\":\"com.studio.game/high_scores\"}]]";
                break;
            default:
                // The title holds a multi-byte UTF-8 character, so decoding and rendering also
                // meet text outside ASCII.
                text += "[\"Notification" + id +
                        "\",\"LocalNotification\",\"echo\",[{\"id\":" + id +
                        ",\"title\":\"Your energy is full \xE2\x9A\xA1\",\"text\":\"Come back "
                        "and play!\",\"trigger\":{\"in\":30,\"unit\":\"minute\"}}]]";
                break;
        }
    }
    return text + "]";
}

// Host and batch text are made before the loop and are not timed. Each pass takes the same text
// from enqueueing to the last callback script, and leaves both queues empty for the next pass.
void BM_BridgeRoundTrip(benchmark::State& state) {
    sim::reset();
    auto host = Host::create();
    std::string batch = realisticBatch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        host->queue->enqueueCommandBatch(batch);
        // Runs whatever the enqueue has left for the background before pending commands are
        // executed.
        sim::background().runAll();
        host->queue->executePending();
        // Delivers what is still waiting on the run loop, so this work is timed in the pass that
        // caused it.
        sim::runLoop().runUntilIdle();
    }
    // Counts commands, not batches: 1,000 passes with an argument of 100 make 100,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate);
}
// A batch of one shows mostly the fixed cost per batch; 10,000 entries show the cost per command.
BENCHMARK(BM_BridgeRoundTrip)->Arg(1)->Arg(100)->Arg(10000);

// Our batch decode: text to entries to commands (what the queue does before dispatch).
void BM_BatchDecode(benchmark::State& state) {
    // The same text as in the bare parse below, so the bytes per second of the two can be compared
    // directly.
    std::string batch = realisticBatch(10000);
    for (auto _ : state) {
        auto decoded = json::read(batch, json::ReadMode::Containers);
        std::size_t commands = 0;
        // The value is used without a check, which relies on realisticBatch producing valid JSON
        // with an array at the top.
        for (Value& entry : decoded.value->asArray()) {
            // Moving the entry avoids a copy but uses up the decoded array, so each pass has to
            // read the text again.
            auto command = PDRInvokedUrlCommand::commandFromJson(std::move(entry));
            commands += command.has_value();
        }
        // Keeps the compiler from discarding the decode as unused work.
        benchmark::DoNotOptimize(commands);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
}
BENCHMARK(BM_BatchDecode);

// The JSON library's bare parse of the same text into its own document.
void BM_BareLibraryParse(benchmark::State& state) {
    // simdjson may read beyond the end of the text and needs padding there. The padded copy is
    // made once, outside the timing.
    const simdjson::padded_string batch(realisticBatch(10000));
    // Reused across passes, so its buffers need not be allocated each time. An element points into
    // the parser's document and is valid only until the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(batch).get(document) != simdjson::SUCCESS) state.SkipWithError("parse");
        // Only the type of the root is looked at; no Values or commands are built, which is the
        // difference from the decode above.
        benchmark::DoNotOptimize(document.is_array());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
}
BENCHMARK(BM_BareLibraryParse);

}  // namespace

BENCHMARK_MAIN();
