/*
 * Runs JavaScript snippets in a real JSC context and compares what valueFromJSCValue makes of them
 * with Value trees written in C++. The fixture gives a test its own context and an emptied
 * simulated system log, so the tests can check both the converted value and whether the conversion
 * reported anything. The cases go from scalars and damaged text through containers and special
 * objects to the bounds on depth, self-reference and total count, where the result is cut short
 * and a log line is expected.
 */
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/SystemLog.h"
#include "platform/desktop/DesktopJSCValue.h"
#include "platform/sim/SimSystemLog.h"

namespace pendra::desktop {
namespace {

// GoogleTest builds a new fixture object for each test, so the context starts without globals or a
// pending exception from another test. The log is reached through a global accessor and outlives
// the fixture, which is why SetUp has to empty it.
class JSCValueTest : public ::testing::Test {
protected:
    void SetUp() override { log().clear(); }
    void TearDown() override { g_object_unref(context_); }

    // Evaluation hands back a reference owned by the caller, so it is released here once the
    // conversion is done; the returned Value is used after that. The length -1 means the script
    // ends at its terminator, so scripts spell a NUL as an escape.
    Value convert(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context_, script.c_str(), -1);
        Value result = valueFromJSCValue(value);
        g_object_unref(value);
        return result;
    }

    // The cast is unchecked: it holds only while the test program is linked with the simulated log
    // as its system log.
    static sim::SimSystemLog& log() {
        return static_cast<sim::SimSystemLog&>(platform::systemLog());
    }
    static bool logged(const std::string& part) {
        for (const auto& line : log().lines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    JSCContext* context_ = jsc_context_new();
};

TEST_F(JSCValueTest, ScalarsKeepTheirKind) {
    struct Case {
        const char* script;
        Value expected;
        Value::Type type;
    };
    // Whole numbers stay Integer up to 2^53 in either direction; 2^53 + 2, the next number a
    // double can hold, already comes back as Double. Negative zero becomes the integer 0. Symbols,
    // BigInts and functions have no counterpart and turn into null.
    const std::vector<Case> cases = {
        {"undefined", Value(), Value::Type::Null},
        {"null", Value(), Value::Type::Null},
        {"true", Value(true), Value::Type::Boolean},
        {"false", Value(false), Value::Type::Boolean},
        {"42", Value(42), Value::Type::Integer},
        {"-0", Value(0), Value::Type::Integer},
        {"-7", Value(-7), Value::Type::Integer},
        {"1.5", Value(1.5), Value::Type::Double},
        {"2 ** 53", Value(9007199254740992LL), Value::Type::Integer},
        {"-(2 ** 53)", Value(-9007199254740992LL), Value::Type::Integer},
        {"2 ** 53 + 2", Value(9007199254740994.0), Value::Type::Double},
        {"Infinity", Value(INFINITY), Value::Type::Double},
        {"'a\\u0000b'", Value(std::string("a\0b", 3)), Value::Type::String},
        {"'\\u00e9\\ud83d\\ude00'", Value("\xC3\xA9\xF0\x9F\x98\x80"), Value::Type::String},
        {"Symbol('s')", Value(), Value::Type::Null},
        {"10n", Value(), Value::Type::Null},
        {"(function () {})", Value(), Value::Type::Null},
    };
    // The type is compared apart from the value, so the check does not depend on how equality
    // treats an integer and a double of the same size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Value value = convert(c.script);
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(value, c.expected);
    }
    // NaN differs from itself, so it cannot be checked by equality in the table.
    const Value nan = convert("NaN");
    ASSERT_TRUE(nan.isDouble());
    EXPECT_TRUE(std::isnan(nan.asDouble()));
    EXPECT_TRUE(log().lines().empty());
}

TEST_F(JSCValueTest, LoneSurrogatesAndKeysHoldingNulStayWhole) {
    // Only the bad text is mended; its neighbours and the rest of the string are kept.
    EXPECT_EQ(convert("['a\\ud800b', 'ok', '\\udc00', '\\ud83d\\ude00']"),
              Value(Array{"a\xEF\xBF\xBD" "b", "ok", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"}));
    // A key cut at its NUL would turn "k\0x" into "k" and collide with the second key, so both
    // entries must survive. The expected key is built with an explicit length of 3 for the same
    // reason.
    EXPECT_EQ(convert("({'k\\u0000x': 1, 'k': 2, 's\\udbff': {v: 'x\\udfffy'}})"),
              Value(Dictionary{{std::string("k\0x", 3), 1},
                               {"k", 2},
                               {"s\xEF\xBF\xBD", Dictionary{{"v", "x\xEF\xBF\xBDy"}}}}));
    // A whole command entry arrives with its arguments intact.
    EXPECT_EQ(convert("['C1', 'Echo', 'echo', ['\\ud800', 2]]"),
              Value(Array{"C1", "Echo", "echo", Array{"\xEF\xBF\xBD", 2}}));
    EXPECT_TRUE(log().lines().empty());
}

TEST_F(JSCValueTest, ContainersKeepOrderAndNesting) {
    // A hole and an undefined element both become null instead of being skipped, so later elements
    // keep their index.
    EXPECT_EQ(convert("[1, 'x', [null, true], , undefined]"),
              Value(Array{1, "x", Array{Value(), true}, Value(), Value()}));

    const Value object = convert("({b: 1, a: [2], 10: 't', 2: 's', f() {}, u: undefined})");
    ASSERT_TRUE(object.isDictionary());
    // JavaScript lists integer-like keys first in ascending number order, then the others in order
    // of insertion, so 2 and 10 come before b although they were written last. A function or
    // undefined value keeps its key.
    EXPECT_EQ(object.asDictionary().keys(),
              (std::vector<std::string>{"2", "10", "b", "a", "f", "u"}));
    EXPECT_EQ(
        object,
        Value(Dictionary{
            {"2", "s"}, {"10", "t"}, {"b", 1}, {"a", Array{2}}, {"f", Value()}, {"u", Value()}}));

    // Shared, not circular: each place gets its copy.
    EXPECT_EQ(convert("(() => { const s = {v: 1}; return [s, s]; })()"),
              Value(Array{Dictionary{{"v", 1}}, Dictionary{{"v", 1}}}));
}

TEST_F(JSCValueTest, ObjectsOfOtherKinds) {
    // JavaScript dates count milliseconds, so 1500 becomes 1.5 seconds; an invalid date has no
    // time and becomes null.
    const Value date = convert("new Date(1500)");
    ASSERT_TRUE(date.isDate());
    EXPECT_DOUBLE_EQ(date.asDate().secondsSince1970, 1.5);
    EXPECT_TRUE(convert("new Date(NaN)").isNull());
    // The elements are not carried over, even though JavaScript lists the typed array's indexes 0
    // and 1 as keys.
    EXPECT_EQ(convert("new Uint8Array([1, 2])"), Value(Dictionary()));
    EXPECT_EQ(convert("new ArrayBuffer(8)"), Value(Dictionary()));
    EXPECT_EQ(convert("new Map([[1, 2]])"), Value(Dictionary()));

    // A throwing getter gives null and leaves no exception behind.
    EXPECT_EQ(convert("({get x() { throw new Error('no'); }, y: 2})"),
              Value(Dictionary{{"x", Value()}, {"y", 2}}));
    EXPECT_EQ(jsc_context_get_exception(context_), nullptr);
}

// The depth of the innermost array of a chain of first elements.
int nesting(const Value& value) {
    int depth = 0;
    // The break must come before the step to the next element, because front() on an empty array
    // is undefined. For [[]] the loop counts the outer array, steps in, counts the inner one and
    // stops at 2.
    for (const Value* at = &value; at->isArray(); at = &at->asArray().front()) {
        ++depth;
        if (at->asArray().empty()) break;
    }
    return depth;
}

TEST_F(JSCValueTest, DeepValuesAreCutAtTheLimit) {
    // Builds N arrays, the top one plus N - 1 inner ones, in a loop. The first capital N in the
    // text is the placeholder, so none may appear before it.
    const std::string nest =
        "(() => { const top = []; let at = top; for (let i = 1; i < N; i++) "
        "{ const inner = []; at.push(inner); at = inner; } return top; })()";
    auto nested = [&](int levels) {
        std::string script = nest;
        script.replace(script.find('N'), 1, std::to_string(levels));
        return convert(script);
    };

    // A chain of exactly the limit passes whole and unreported; the limit is inclusive.
    EXPECT_EQ(nesting(nested(kMaxScriptValueDepth)), kMaxScriptValueDepth);
    EXPECT_TRUE(log().lines().empty());

    const Value cut = nested(kMaxScriptValueDepth + 88);
    EXPECT_EQ(nesting(cut), kMaxScriptValueDepth);
    EXPECT_TRUE(logged("nested deeper than 512 levels"));
}

TEST_F(JSCValueTest, ValuesInsideThemselvesBecomeNull) {
    // Only a reference back to a container still being converted becomes null, at whatever depth
    // it occurs, as with o inside list and again under k.
    EXPECT_EQ(convert("(() => { const a = [1]; a.push(a, a); return a; })()"),
              Value(Array{1, Value(), Value()}));
    EXPECT_EQ(
        convert("(() => { const o = {}; o.self = o; o.list = [o, {k: o}]; "
                "return o; })()"),
        Value(Dictionary{{"self", Value()}, {"list", Array{Value(), Dictionary{{"k", Value()}}}}}));
    EXPECT_TRUE(logged("contains itself"));
}

TEST_F(JSCValueTest, HugeValuesStopAtTheCountLimit) {
    // Claims four billion slots; the walk ends after the budget.
    const Value value = convert("new Array(2 ** 32 - 1)");
    ASSERT_TRUE(value.isArray());
    // The array itself uses one unit of the budget, and each hole uses another, so 1048576 - 1 =
    // 1048575 elements remain.
    EXPECT_EQ(value.asArray().size(), kMaxScriptValueCount - 1);
    EXPECT_TRUE(logged("more than 1048576 values"));
}

}  // namespace
}  // namespace pendra::desktop
