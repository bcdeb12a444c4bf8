/*
 * Exercises the bridge's helpers for preferences, timers, console logging and JSON against the
 * simulated platform. The fixture resets the simulator before each test, because the tests judge
 * much of the behaviour by comparing the simulated log with exact lines. Preference and JSON calls
 * are made directly on values, timers run on the simulated clock, and the logger is reached
 * through a host's command queue by executing a JSON batch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bridge/JSONSerialize.h"
#include "bridge/PDRLogger.h"
#include "bridge/PDRPreferences.h"
#include "bridge/PDRTimer.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

class SupportTest : public ::testing::Test {
protected:
    // Log comparisons below cover the whole log, so a line left by an earlier test would make them
    // fail.
    void SetUp() override { sim::reset(); }
};

TEST_F(SupportTest, PreferenceNamesAreCaseInsensitive) {
    Dictionary settings;
    setPendraSetting(settings, "true", "FullScreen");
    for (const char* name : {"fullscreen", "FULLSCREEN", "FullScreen"}) {
        ASSERT_NE(pendraSettingForKey(settings, name), nullptr) << name;
        EXPECT_EQ(*pendraSettingForKey(settings, name), Value("true"));
    }
    EXPECT_EQ(pendraSettingForKey(settings, "other"), nullptr);
}

TEST_F(SupportTest, BoolSettingReadings) {
    struct Case {
        Value value;
        bool expected;  // with default true / false the answer for "default" cases differs
        // When set, the expected field is ignored and the result has to follow the fallback: 2
        // reads true with fallback true and false with fallback false.
        bool isDefault;
    } cases[] = {
        {"TRUE", true, false},  {"True", true, false},  {"true", true, false}, {"1", true, false},
        {1, true, false},       {true, true, false},    {"false", false, false},
        {"FALSE", false, false}, {"0", false, false},   {0, false, false},     {false, false, false},
        {"yes", false, true},   {"on", false, true},    {"", false, true},     {2, false, true},
        {0.5, false, true},     {Array{}, false, true},
    };
    for (const auto& c : cases) {
        Dictionary settings{{"key", c.value}};
        for (bool fallback : {true, false}) {
            bool want = c.isDefault ? fallback : c.expected;
            EXPECT_EQ(pendraBoolSettingForKey(settings, "Key", fallback), want);
        }
    }
    // A value that is present but not a boolean, such as "yes", falls back without a log line; the
    // two messages below come from absent keys.
    EXPECT_TRUE(sim::log().lines().empty());
    EXPECT_TRUE(pendraBoolSettingForKey({}, "MissingKey", true));
    EXPECT_FALSE(pendraBoolSettingForKey({}, "MissingKey", false));
    EXPECT_EQ(sim::log().lines(),
              (std::vector<std::string>{
                  "The preference key \"MissingKey\" is not defined and will default to \"TRUE\"",
                  "The preference key \"MissingKey\" is not defined and will default to \"FALSE\""}));
}

TEST_F(SupportTest, FloatSettingReadsAtSinglePrecision) {
    Dictionary settings{{"a", "0.1"}, {"b", "  2.5px"}, {"c", "abc"}, {"d", 0.1}, {"e", "-3"},
                        {"f", "+4.25"}, {"g", ""}};
    EXPECT_EQ(pendraFloatSettingForKey(settings, "A", 9), static_cast<double>(0.1f));
    // 0.1 as a float widens to about 0.1000000015, so a reader working in double precision would
    // fail here.
    EXPECT_NE(pendraFloatSettingForKey(settings, "a", 9), 0.1);
    EXPECT_EQ(pendraFloatSettingForKey(settings, "b", 9), 2.5);
    // Text without a leading number reads as 0 and not as the default 9, which is kept for an
    // absent key.
    EXPECT_EQ(pendraFloatSettingForKey(settings, "c", 9), 0.0);
    EXPECT_EQ(pendraFloatSettingForKey(settings, "d", 9), static_cast<double>(0.1f));
    EXPECT_EQ(pendraFloatSettingForKey(settings, "e", 9), -3.0);
    EXPECT_EQ(pendraFloatSettingForKey(settings, "f", 9), 4.25);
    EXPECT_EQ(pendraFloatSettingForKey(settings, "g", 9), 0.0);
    EXPECT_EQ(pendraFloatSettingForKey(settings, "missing", 9), 9.0);

    // Outside the float range: too small reads 0 (keeping the sign), too large infinity.
    const std::vector<std::pair<const char*, double>> outOfRange = {
        {"1e-50", 0.0},        {"-1e-50", -0.0},     {"0.000000000000000000000000000000000000000000000001", 0.0},
        {"1e50", HUGE_VAL},    {"-1e50", -HUGE_VAL}, {"123456789012345678901234567890123456789012", HUGE_VAL},
        {"1e-400", 0.0},       {"5e-99999999999999", 0.0}, {"1e99999999999999", HUGE_VAL},
    };
    for (const auto& [text, expected] : outOfRange) {
        const double read = pendraFloatSettingForKey(Dictionary{{"x", text}}, "x", 9);
        EXPECT_EQ(read, expected) << text;
        // -0.0 == 0.0 holds, so the sign needs its own check.
        EXPECT_EQ(std::signbit(read), std::signbit(expected)) << text;
    }
}

TEST_F(SupportTest, TimersByCaseInsensitiveName) {
    PDRTimer::clearAll();
    PDRTimer::start("Load");
    // The start time is copied out as a number, so the comparison after the second start still has
    // the first value.
    double started = PDRTimer::sharedInstance().item("load")->started;
    sim::runLoop().advanceClock(0.25);
    PDRTimer::start("Load");
    EXPECT_EQ(PDRTimer::sharedInstance().item("LOAD")->started, started);  // first start kept
    PDRTimer::stop("LOAD");
    // The first stop removed the timer, so this one finds nothing and logs that it does not exist.
    PDRTimer::stop("Load");
    PDRTimer::start("other");
    // Clearing drops the running timer without logging a duration, which is why the last expected
    // line is about a missing timer.
    PDRTimer::clearAll();
    PDRTimer::stop("other");
    EXPECT_EQ(sim::log().lines(),
              (std::vector<std::string>{"Timer called 'Load' already exists.",
                                        "[PDRTimer][Load] 250.000000ms",
                                        "Timer called 'Load' does not exist.",
                                        "Timer called 'other' does not exist."}));
}

TEST_F(SupportTest, LoggerPlugin) {
    auto host = test::TestHost::create();
    auto logger = host->add<PDRLogger>("Console");
    // L4 passes no arguments, so level and message are both empty and the line is just the
    // separator. LOG leaves out the prefix that WARN and lower-case log get.
    host->commandQueue()->enqueueCommandBatch(R"([
        ["L1","Console","logLevel",["LOG","hello"]],
        ["L2","Console","logLevel",["WARN","hello"]],
        ["L3","Console","logLevel",["log",{"n":1}]],
        ["L4","Console","logLevel",[]]
    ])");
    host->commandQueue()->executePending();
    EXPECT_EQ(sim::log().lines(),
              (std::vector<std::string>{"hello", "WARN: hello", "log: {\"n\":1}", ": "}));
    EXPECT_TRUE(host->scripts().empty());  // no result is sent
}

TEST_F(SupportTest, JsonTextAndQueueOperations) {
    EXPECT_EQ(pdr_JSONString(Array{1, true}), "[1,true]");
    EXPECT_EQ(pdr_JSONString(Array{Value(Bytes{1})}), std::nullopt);
    EXPECT_EQ(sim::log().lines().size(), 1u);
    EXPECT_EQ(sim::log().lines()[0].rfind("NSArray JSONString error: ", 0), 0u);
    auto pretty = pdr_JSONString(Dictionary{{"a", 1}, {"b", Array{}}});
    ASSERT_TRUE(pretty);
    EXPECT_NE(pretty->find('\n'), std::string::npos);

    // A fragment may be a bare number or string; pdr_JSONObject below refuses the same two texts
    // and logs the malformed data.
    EXPECT_EQ(pdr_JSONFragment("42"), Value(42));
    EXPECT_EQ(pdr_JSONFragment("\"abc\""), Value("abc"));
    sim::log().clear();
    EXPECT_EQ(pdr_JSONObject("42"), std::nullopt);
    EXPECT_EQ(pdr_JSONObject("\"abc\""), std::nullopt);
    auto lines = sim::log().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("NSString JSONObject error: ", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with(", Malformed Data: 42")) << lines[0];

    auto batch = pdr_JSONObject(R"([["id","S","a",[]]])");
    ASSERT_TRUE(batch);
    batch->asArray()[0].asArray().push_back(5);  // inner entries can be changed
    EXPECT_EQ(batch->asArray()[0].asArray().size(), 5u);

    Array list{"a", "b", "c"};
    // Pop takes from the front, as dequeue does: a, b, c becomes b, c.
    EXPECT_EQ(pdr_pop(list), Value("a"));
    EXPECT_EQ(list, (Array{"b", "c"}));
    // Reading the head leaves it in place, so the dequeue after it returns the same b.
    EXPECT_EQ(pdr_queueHead(list), Value("b"));
    EXPECT_EQ(pdr_dequeue(list), Value("b"));
    pdr_enqueue(list, "d");
    EXPECT_EQ(list, (Array{"c", "d"}));
    Array empty;
    EXPECT_EQ(pdr_queueHead(empty), std::nullopt);
    EXPECT_EQ(pdr_dequeue(empty), std::nullopt);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace pendra
