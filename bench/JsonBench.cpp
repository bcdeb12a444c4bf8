// JSON writer and reader of the value module against simdjson on the same data.
//
//   JsonBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Writer: json::appendCompact / json::write against simdjson::minify writing a parsed
// simdjson DOM of the same value (simdjson writes "/" unescaped, so its text is a few bytes
// shorter). Reader: json::read building pendra::Value against a bare simdjson DOM parse of
// the same batch text (parser reused, text already padded); and json::read on the same batch
// led by one number that its own reader leaves to simdjson, so that simdjson reads all of it
// and the Values are built from simdjson's document: what the reader would cost without its
// own reader for the usual text.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "value/Base64.h"
#include "value/Json.h"
#include "value/Utf.h"
#include "value/Value.h"

namespace {

using namespace pendra;

// A device-record-like dictionary of 20 mixed fields.
Value makeRecord(int i) {
    Dictionary d;
    d.set("id", i);
    d.set("uuid", "6F1C2A4E-3B7D-4C8E-9A1F-" + std::to_string(100000000000 + i));
    d.set("model", "iPhone14,5");
    d.set("platform", "iOS");
    d.set("version", "17.4.1");
    d.set("manufacturer", "Apple");
    d.set("isVirtual", false);
    d.set("serial", Value());
    d.set("title",
          "Caf\xC3\xA9 \xE2\x80\x94 Level " + std::to_string(i % 40) + " \xF0\x9F\x8E\xAE");
    d.set("url", "https://games.example.com/assets/levels/" + std::to_string(i) + "/map.json");
    d.set("path", "/var/mobile/Containers/Data/Application/www/index.html");
    d.set("score", 1234567 + i);
    d.set("ratio", 0.618033988749895 * (i + 1));
    d.set("elapsed", 12.5);
    d.set("timestamp", 1718000000000 + i);
    d.set("tags", Array{"action", "puzzle", "co-op", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"});
    d.set("levels", Array{1, 2, 3, 5, 8, 13, 21});
    d.set("position", Array{Dictionary{{"x", 10.25}, {"y", -3.5}}, Dictionary{{"x", 0}, {"y", 7}}});
    d.set("settings", Dictionary{{"sound", true}, {"music", 0.8}, {"lang", "fr-CA"}});
    d.set("message", "Say \"hello\" to the \"world\"\tand a/b\\c");
    return Value(std::move(d));
}

const Value& record() {
    static const Value value = makeRecord(7);
    return value;
}

const Value& recordList() {
    static const Value value = [] {
        Array list;
        for (int i = 0; i < 1000; ++i) list.push_back(makeRecord(i));
        return Value(std::move(list));
    }();
    return value;
}

// The same data as a simdjson document, parsed from our own text of the value.
const simdjson::dom::element& simdjsonDocument(const Value& v) {
    struct Parsed {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
    };
    static std::unique_ptr<Parsed> single, list;
    auto& slot = &v == &record() ? single : list;
    if (!slot) {
        slot = std::make_unique<Parsed>();
        const simdjson::padded_string text(*json::write(v).text);
        if (slot->parser.parse(text).get(slot->root) != simdjson::SUCCESS) std::abort();
    }
    return slot->root;
}

const Value& writeInput(int which) { return which == 0 ? record() : recordList(); }

void BM_Write_Pendra_appendCompact(benchmark::State& state) {
    const Value& v = writeInput(static_cast<int>(state.range(0)));
    std::string out;
    std::string error;
    for (auto _ : state) {
        out.clear();
        if (!json::appendCompact(out, v, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_Write_Pendra_write(benchmark::State& state) {
    const Value& v = writeInput(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        auto result = json::write(v);
        size = result.text->size();
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Write_simdjson_minify(benchmark::State& state) {
    const simdjson::dom::element& root =
        simdjsonDocument(writeInput(static_cast<int>(state.range(0))));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = simdjson::minify(root);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Arg 0: one record of 20 fields; arg 1: a list of 1,000 records.
BENCHMARK(BM_Write_Pendra_appendCompact)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_Pendra_write)->Arg(0)->Arg(1);
BENCHMARK(BM_Write_simdjson_minify)->Arg(0)->Arg(1);

// A batch as the script side returns it: 10,000 command entries, most without arguments,
// some with strings, numbers and small option dictionaries.
std::string makeBatch(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                text += R"(["Device)" + n + R"(","Device","getDeviceInfo",[]])";
                break;
            case 1:
                text += R"(["Haptics)" + n +
                        R"(","Haptics","impact",[{"style":"medium","intensity":0.75}]])";
                break;
            case 2:
                text +=
                    R"(["LocalNotification)" + n + R"(","LocalNotification","schedule",[{"id":)" +
                    n +
                    R"(,"title":"Caf\u00e9 \u2014 r\u00e9compense","text":"Come back to \"Level )" +
                    n +
                    R"(\" \ud83c\udfae","trigger":{"in":15,"unit":"minute"},"sound":"res:\/\/platform_default","foreground":true,"data":null}]])";
                break;
            default:
                text += R"([null,"Gamepad","getState",["pad)" + n +
                        R"(",1,-2.5e-3,true,"https://games.example.com/levels/)" + n +
                        R"(/map.json","日本語のテキスト"]])";
                break;
        }
    }
    text += ']';
    return text;
}

const std::string& batch() {
    static const std::string text = makeBatch(10000);
    return text;
}

const std::string& singleEntry() {
    static const std::string text = R"([["Device12","Device","getDeviceInfo",[]]])";
    return text;
}

const std::string& smallBatch() {
    static const std::string text = makeBatch(100);
    return text;
}

const std::string& readInput(int which) {
    return which == 0 ? singleEntry() : which == 1 ? batch() : smallBatch();
}

void BM_Read_Pendra_read(benchmark::State& state) {
    const std::string& text = readInput(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = json::read(text, json::ReadMode::Containers);
        if (!result.value) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Read_simdjson_parse(benchmark::State& state) {
    const simdjson::padded_string text(readInput(static_cast<int>(state.range(0))));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("parse error");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The text led by a number below the double range, which json::read's own reader leaves to
// simdjson: simdjson reads the whole text and the Values are built from its document.
void BM_Read_Pendra_readBySimdjson(benchmark::State& state) {
    const std::string text = "[1e-400," + readInput(static_cast<int>(state.range(0))) + "]";
    for (auto _ : state) {
        auto result = json::read(text, json::ReadMode::Containers);
        if (!result.value) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The batch with a last entry whose number (21 significant digits) json::read's own reader
// leaves to simdjson: it gives up at the very end and simdjson reads the whole text again,
// the worst case.
void BM_Read_Pendra_readFallback(benchmark::State& state) {
    static const std::string text = [] {
        std::string t = batch();
        t.pop_back();
        return t + R"(,[null,"Gamepad","getState",[12345678901234567890.5]]])";
    }();
    for (auto _ : state) {
        auto result = json::read(text, json::ReadMode::Containers);
        if (!result.value) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Arg 0: one command entry; arg 1: a batch of 10,000 entries; arg 2: a batch of 100.
BENCHMARK(BM_Read_Pendra_read)->Arg(0)->Arg(2)->Arg(1);
BENCHMARK(BM_Read_Pendra_readBySimdjson)->Arg(0)->Arg(2)->Arg(1);
BENCHMARK(BM_Read_Pendra_readFallback);
BENCHMARK(BM_Read_simdjson_parse)->Arg(0)->Arg(2)->Arg(1);

void BM_Utf16Length_Batch(benchmark::State& state) {
    const std::string& text = batch();
    for (auto _ : state) benchmark::DoNotOptimize(utf::utf16Length(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16Length_Batch);

void BM_Base64_Decode4KiB(benchmark::State& state) {
    Bytes bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string text = base64::encode(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(base64::decode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64_Decode4KiB);

void BM_Base64_Encode4KiB(benchmark::State& state) {
    Bytes bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) benchmark::DoNotOptimize(base64::encode(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64_Encode4KiB);

}  // namespace

BENCHMARK_MAIN();
