/*
 * Checks what a plug-in result carries back to the page: the payload as JSON text, the status and
 * the keep-callback flag. Factories wrap a native value, and argumentsAsJSON turns it into text,
 * falling back to null when the value has no JSON form. The verbose flag belongs to the class and
 * not to a result, so a test that changes it has to put it back.
 */
#include "bridge/PDRPluginResult.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim/SimPlatform.h"

namespace pendra {
namespace {

TEST(PluginResult, PayloadTextOfEveryFactory) {
    using R = PDRPluginResult;
    // The unsigned rows climb past 2^32 to 2^63, one more than a signed 64-bit integer holds, and
    // on to 2^64 - 1, so digits would go wrong if the value passed through a signed type or a
    // double. Slashes are escaped as \/ while UTF-8 text stays raw. Bytes inside a multipart
    // message become markers of their own.
    struct Case {
        PDRPluginResult result;
        const char* text;
    } cases[] = {
        {R::resultWithStatus(PDRCommandStatus_OK), "null"},
        {R(), "null"},
        {R::resultWithStatusMessageAsBool(1, true), "true"},
        {R::resultWithStatusMessageAsBool(1, false), "false"},
        {R::resultWithStatusMessageAsInt(1, 42), "42"},
        {R::resultWithStatusMessageAsNSInteger(1, -9000000000LL), "-9000000000"},
        {R::resultWithStatusMessageAsNSUInteger(1, 4294967296ULL), "4294967296"},
        {R::resultWithStatusMessageAsNSUInteger(1, 9223372036854775808ULL), "9223372036854775808"},
        {R::resultWithStatusMessageAsNSUInteger(1, 18446744073709551615ULL),
         "18446744073709551615"},
        {R::resultWithStatusMessageAsDouble(1, 0.5), "0.5"},
        {R::resultWithStatusMessageAsArray(1, Array{1, true}), "[1,true]"},
        {R::resultWithStatusMessageToErrorObject(9, 3), R"({"code":3})"},
        {R::resultWithStatusMessageAsString(1, "a\"b/c"), R"("a\"b\/c")"},
        {R::resultWithStatusMessageAsString(1, "h\xC3\xA9llo"), "\"h\xC3\xA9llo\""},
        {R::resultWithStatusMessageAsDictionary(1, Dictionary{{"type", "tap"}}),
         R"({"type":"tap"})"},
        {R::resultWithStatusMessageAsArrayBuffer(1, Bytes{0, 1, 2}),
         R"({"PDRType":"ArrayBuffer","data":"AAEC"})"},
        {R::resultWithStatusMessageAsArrayBuffer(1, Bytes{}),
         R"({"PDRType":"ArrayBuffer","data":""})"},
        {R::resultWithStatusMessageAsMultipart(1, Array{"x", Bytes{255}, 3}),
         R"({"PDRType":"MultiPart","messages":["x",{"PDRType":"ArrayBuffer","data":"\/w=="},3]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result.argumentsAsJSON(), c.text);
}

TEST(PluginResult, UnwritablePayloadBecomesNullAndIsLogged) {
    // This test has no fixture, and the check for exactly one log line needs an empty log.
    sim::reset();
    // JSON has no way to write NaN, so the payload cannot be turned into text.
    PDRPluginResult result(1, Value(std::nan("")));
    EXPECT_EQ(result.argumentsAsJSON(), "null");
    auto lines = sim::log().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("NSArray JSONString error: ", 0), 0u) << lines[0];
}

TEST(PluginResult, KeepCallbackStatusTextsAndVerboseFlag) {
    auto result = PDRPluginResult::resultWithStatus(PDRCommandStatus_OK);
    EXPECT_FALSE(result.keepCallback());
    result.setKeepCallbackAsBool(true);
    EXPECT_TRUE(result.keepCallback());
    // This setter takes a general value, and the number 0 counts as false.
    result.setKeepCallback(Value(0));
    EXPECT_FALSE(result.keepCallback());
    // 12 lies outside the ten statuses that have a text, and is neither clamped nor refused.
    EXPECT_EQ(PDRPluginResult(12, Value()).status(), 12u);  // passed through unchanged

    // The position in the array is the status code, so inserting or reordering a text would change
    // its meaning.
    const char* texts[] = {"No result",          "OK",       "Class not found", "Illegal access",
                           "Instantiation error", "Malformed url", "IO error", "Invalid action",
                           "JSON error",          "Error"};
    for (unsigned code = 0; code < 10; ++code) EXPECT_EQ(PDRPluginResult::statusText(code), texts[code]);

    EXPECT_FALSE(PDRPluginResult::isVerbose());
    PDRPluginResult::setVerbose(true);
    EXPECT_TRUE(PDRPluginResult::isVerbose());
    // Restores the shared flag, as the first check on it expects false.
    PDRPluginResult::setVerbose(false);
}

}  // namespace
}  // namespace pendra
