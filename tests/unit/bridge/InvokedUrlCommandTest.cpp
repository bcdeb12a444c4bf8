/*
 * Checks how one JSON entry of the form [callback id, service, action, arguments] becomes a
 * command and how its arguments are read back. The parse helper turns text into a Value, and
 * commandFromJson then returns a command or gives the reason for refusing through its second
 * parameter. During that step, ArrayBuffer markers at the top level of the arguments are replaced
 * by bytes, and a marker that does not qualify stays a dictionary without making the command fail.
 */
#include "bridge/PDRInvokedUrlCommand.h"

#include <gtest/gtest.h>

#include "value/Json.h"

namespace pendra {
namespace {

// The result is dereferenced unchecked, so callers must pass text that is valid JSON.
Value parse(const char* text) { return *json::read(text, json::ReadMode::Fragments).value; }

TEST(InvokedUrlCommand, DecodesEntryWithNullCallbackId) {
    auto command = PDRInvokedUrlCommand::commandFromJson(parse(R"([null,"Device","getInfo",[1]])"));
    ASSERT_TRUE(command);
    // A null id is accepted and becomes an absent one. That differs from an id of the wrong type,
    // such as 7, which refuses the whole entry.
    EXPECT_FALSE(command->callbackId());
    EXPECT_EQ(command->className(), "Device");
    EXPECT_EQ(command->methodName(), "getInfo");
    EXPECT_EQ(command->arguments(), Array{1});
}

TEST(InvokedUrlCommand, RefusesMalformedEntries) {
    // The rows have one defect each, so the reason is unambiguous. Both three and five elements
    // are refused: the length must be exactly four.
    struct Case {
        const char* entry;
        const char* why;
    } cases[] = {
        {R"({"a":1})", "command entry is not a list"},
        {R"(["id","S","a"])", "command entry does not have four elements"},
        {R"(["id","S","a",[],5])", "command entry does not have four elements"},
        {R"([7,"S","a",[]])", "callback id is not a string"},
        {R"(["id",null,"a",[]])", "service name is not a string"},
        {R"(["id","S",{},[]])", "action name is not a string"},
        {R"(["id","S","a","x"])", "arguments are not a list"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(PDRInvokedUrlCommand::commandFromJson(parse(c.entry), &why)) << c.entry;
        EXPECT_EQ(why, c.why) << c.entry;
    }
}

TEST(InvokedUrlCommand, ArgumentAtIndexFallsBackForMissingNullAndWrongKind) {
    // Four arguments, so valid indexes run from 0 to 3. The null at index 1 counts as not given,
    // and the default takes its place.
    PDRInvokedUrlCommand command(Array{"text", Value(), 5, true}, "id", "S", "a");
    EXPECT_EQ(command.argumentAtIndex(0), Value("text"));
    EXPECT_EQ(command.argumentAtIndex(4, "dflt"), Value("dflt"));  // index == count
    EXPECT_EQ(command.argumentAtIndex(1, "dflt"), Value("dflt"));  // null marker
    EXPECT_EQ(command.argumentAtIndex(2, "dflt", ArgumentKind::String), Value("dflt"));
    EXPECT_EQ(command.argumentAtIndex(2, "dflt", ArgumentKind::Number), Value(5));
    // Booleans are numbers.
    Value flag = command.argumentAtIndex(3, Value(), ArgumentKind::Number);
    // The value passes the number check but is handed back as a boolean, not converted to 1.
    EXPECT_TRUE(flag.isBool());
    EXPECT_TRUE(command.argumentAtIndex(9).isNull());
}

TEST(InvokedUrlCommand, DecodesTopLevelArrayBufferMarkersOnly) {
    Value entry = parse(R"(["id","S","a",[
        "s",
        {"PDRType":"ArrayBuffer","data":"AAEC"},
        {"PDRType":"MultiPart","messages":[]},
        {"PDRType":"ArrayBuffer"},
        [{"PDRType":"ArrayBuffer","data":"AAEC"}],
        {"PDRType":"ArrayBuffer","data":""}
    ]])");
    auto command = PDRInvokedUrlCommand::commandFromJson(entry);
    ASSERT_TRUE(command);
    const Array& args = command->arguments();
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], Value("s"));
    EXPECT_EQ(args[1], Value(Bytes{0, 1, 2}));
    EXPECT_EQ(args[2], entry.asArray()[3].asArray()[2]);  // MultiPart is never decoded
    EXPECT_TRUE(args[3].isDictionary());                   // no data: stays a marker
    EXPECT_TRUE(args[4].asArray()[0].isDictionary());       // nested: stays a marker
    EXPECT_EQ(args[5], Value(Bytes{}));
}

TEST(InvokedUrlCommand, KeepsMarkersWhoseDataIsNotStrictBase64) {
    // The cases are a space inside the text, a length that is not a multiple of four, the URL-safe
    // alphabet, a number and null. Strict decoding accepts none of them.
    for (const char* data : {R"("AA EC")", R"("AAE")", R"("AA-_")", "17", "null"}) {
        std::string text = std::string(R"(["id","S","a",[{"PDRType":"ArrayBuffer","data":)") +
                           data + "}]]";
        auto command = PDRInvokedUrlCommand::commandFromJson(parse(text.c_str()));
        ASSERT_TRUE(command) << data;
        ASSERT_EQ(command->arguments().size(), 1u) << data;
        // The plug-in receives the marker as it was sent, so a bad buffer shows up in the action
        // and not as a malformed command.
        EXPECT_TRUE(command->arguments()[0].isDictionary()) << data;
    }
}

}  // namespace
}  // namespace pendra
