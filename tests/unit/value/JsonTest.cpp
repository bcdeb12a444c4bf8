/*
 * Pins down the JSON writer and reader by exact text, exact values and error messages. Writer
 * tests go through compact and pretty or call json::write and json::appendCompact directly; reader
 * tests go through readOk and readError. Where both ways through the reader matter, readElement
 * and elementErrors parse the same element twice, once plainly and once behind kLibraryPrefix, and
 * check the two outcomes. Random input comes from generators with fixed seeds, so a failing case
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "value/Json.h"

namespace pendra {
namespace {

using namespace std::string_literals;

// A failed write is reported here and also returned as "<error: ...>", so the caller's comparison
// fails with the reason visible and no empty optional is dereferenced.
std::string compact(const Value& value) {
    auto result = json::write(value);
    EXPECT_TRUE(result.text) << result.error;
    return result.text.value_or("<error: " + result.error + ">");
}

std::string pretty(const Value& value) {
    auto result = json::write(value, json::WriteStyle::Pretty);
    EXPECT_TRUE(result.text) << result.error;
    return result.text.value_or("<error: " + result.error + ">");
}

Value readOk(std::string_view text, json::ReadMode mode = json::ReadMode::Fragments) {
    auto result = json::read(text, mode);
    EXPECT_TRUE(result.value) << "text: " << text << " error: " << result.error;
    EXPECT_TRUE(result.error.empty());
    return result.value.value_or(Value("<error>"));
}

// The counterpart of readOk: a refusal must give no value and a message that is not empty. Some
// callers drop the returned message, because the expectations in here already do the checking.
std::string readError(std::string_view text, json::ReadMode mode = json::ReadMode::Fragments) {
    auto result = json::read(text, mode);
    EXPECT_FALSE(result.value) << "text: " << text;
    EXPECT_FALSE(result.error.empty());
    return result.error;
}

// nested(3) is "[[[]]]": the number of levels equals depth, and the innermost array is empty.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The reader reads ordinary text itself and hands the rest to the library; a leading element
// it leaves to the library (a number below the double range, read as 0) sends all of a text
// down the library's path. Both paths must give the same values and refuse the same texts.
constexpr std::string_view kLibraryPrefix = "[1e-400,";

// The element read from "[element]" along both paths; the two must agree exactly.
Value readElement(const std::string& element) {
    auto direct = json::read("[" + element + "]", json::ReadMode::Containers);
    // For the element 42 the two texts are "[42]" and "[1e-400,42]", so the element sits at index
    // 0 in the first and at index 1 in the second.
    auto library =
        json::read(std::string(kLibraryPrefix) + element + "]", json::ReadMode::Containers);
    EXPECT_TRUE(direct.value) << element << ": " << direct.error;
    EXPECT_TRUE(library.value) << element << ": " << library.error;
    // Without this return, a refused text would have its missing value dereferenced just below.
    if (!direct.value || !library.value) return Value("<error>");
    const Value& a = direct.value->asArray().at(0);
    const Value& b = library.value->asArray().at(1);
    // The type is compared besides the text because the writer prints the double 3.0 as 3, which
    // is also the text of the integer 3.
    EXPECT_EQ(a.type(), b.type()) << element;
    EXPECT_EQ(json::write(a).text, json::write(b).text) << element;
    return a;
}

// The messages refusing "[element]" along both paths.
std::pair<std::string, std::string> elementErrors(const std::string& element) {
    // The pair holds the direct message first and the library's second. The element starts at byte
    // 1 in one text and at byte 8 in the other, so offsets in the two messages can differ; callers
    // look for a part of a message instead of comparing the pair.
    auto direct = json::read("[" + element + "]", json::ReadMode::Containers);
    auto library =
        json::read(std::string(kLibraryPrefix) + element + "]", json::ReadMode::Containers);
    EXPECT_FALSE(direct.value) << element;
    EXPECT_FALSE(library.value) << element;
    return {direct.error, library.error};
}

// --- Writer --------------------------------------------------------------------------------

struct WriteCase {
    // Used just to label a failing case in the output.
    const char* name;
    Value value;
    std::string expected;
};

TEST(JsonWrite, CompactTextIsExact) {
    Dictionary marker;
    marker.set("PDRType", "ArrayBuffer");
    marker.set("data", "AAEC");
    const WriteCase cases[] = {
        {"null", Value(), "null"},
        {"true", Value(true), "true"},
        {"false", Value(false), "false"},
        {"int", Value(42), "42"},
        {"negative int", Value(-7), "-7"},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {"int64 min", Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"list of 1 and true", Value(Array{1, true}), "[1,true]"},
        {"empty list", Value(Array{}), "[]"},
        {"empty dictionary", Value(Dictionary{}), "{}"},
        {"tap", Value(Dictionary{{"type", "tap"}}), R"({"type":"tap"})"},
        {"error object", Value(Dictionary{{"code", 3}}), R"({"code":3})"},
        {"array buffer marker", Value(marker), R"({"PDRType":"ArrayBuffer","data":"AAEC"})"},
        {"quote and slash", Value(R"(say "hi" to a/b)"), R"("say \"hi\" to a\/b")"},
        {"backslash", Value(R"(C:\dir)"), R"("C:\\dir")"},
        {"short escapes", Value("\b\f\n\r\t"), R"("\b\f\n\r\t")"},
        {"other control characters", Value("\x01\x1f\x7f"s), "\"\\u0001\\u001f\x7f\""},
        {"NUL byte", Value("a\0b"s), R"("a\u0000b")"},
        {"UTF-8 unescaped", Value("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"),
         "\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"URL", Value("https://example.com/a?b=c"), R"("https:\/\/example.com\/a?b=c")"},
        {"long clean string", Value(std::string(40, 'x') + "/" + std::string(20, 'y')),
         "\"" + std::string(40, 'x') + "\\/" + std::string(20, 'y') + "\""},
        {"escape at every position of a word", Value("/a/bc/def/ghij/klmno//"),
         R"("\/a\/bc\/def\/ghij\/klmno\/\/")"},
        {"nested", Value(Array{Dictionary{{"a", Array{}}, {"b", Dictionary{}}}, Value()}),
         R"([{"a":[],"b":{}},null])"},
        {"key escaped", Value(Dictionary{{"a/\"b", 1}}), R"({"a\/\"b":1})"},
        {"insertion order", Value(Dictionary{{"z", 1}, {"a", 2}, {"m", 3}}),
         R"({"z":1,"a":2,"m":3})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact(c.value), c.expected) << c.name;
    }
}

// Byte-at-a-time statement of the escaping rules, to check the word-at-a-time writer.
std::string referenceEscape(std::string_view text) {
    std::string out = "\"";
    // The characters are taken as unsigned so that bytes from 0x80 up stay above 0x20. As signed
    // char they would be negative and end up in the control character branch.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Puts each byte value at each position of a 20-byte text. With eight-byte words that is two whole
// words and a tail of four bytes, so an escape is tried in the word loop as well as in the
// leftover. Single bytes from 0x80 up are not valid UTF-8, and the writer is expected to copy them
// as they are.
TEST(JsonWrite, EveryByteAtEveryPositionIsEscapedByTheRules) {
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t position = 0; position < 20; ++position) {
            std::string text(20, 'a');
            text[position] = static_cast<char>(byte);
            ASSERT_EQ(compact(Value(text)), referenceEscape(text)) << byte << " at " << position;
        }
    }
    std::mt19937 random(99);
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 40, ' ');
        // About a quarter of the characters are drawn from below 0x30, a range that holds the
        // control characters, the quote and the slash, so that escapes come often and close
        // together. Lengths run from 0 to 39, which includes the empty string.
        for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 0x30 : random());
        ASSERT_EQ(compact(Value(text)), referenceEscape(text));
    }
}

// An integral double loses its decimal point, so 3.0 is written as 3, and an exponent has a sign
// and at least two digits, as in 1e-07.
TEST(JsonWrite, DoublesUseShortestTextThatReadsBack) {
    const WriteCase cases[] = {
        {"integral", Value(3.0), "3"},
        {"negative integral", Value(-12.0), "-12"},
        {"zero", Value(0.0), "0"},
        {"fraction", Value(0.5), "0.5"},
        {"tenth", Value(0.1), "0.1"},
        {"pi", Value(3.141592653589793), "3.141592653589793"},
        {"large", Value(1e21), "1e+21"},
        {"small", Value(1e-7), "1e-07"},
        {"largest", Value(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact(c.value), c.expected) << c.name;
        // Every text is valid JSON that reads back as the same number.
        Value back = readOk(c.expected);
        // The comparison uses numberValue because the text 3 comes back as an integer although the
        // value written was a double.
        EXPECT_EQ(back.numberValue(), c.value.asDouble()) << c.name;
    }
}

TEST(JsonWrite, RandomDoublesRoundTripExactly) {
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double d;
        // Copying random bits into the double reaches subnormals and extreme exponents that
        // arithmetic on random numbers would rarely produce.
        std::memcpy(&d, &bits, sizeof d);
        // NaN and the infinities have no JSON text and the writer refuses them, so those bit
        // patterns are skipped.
        if (!std::isfinite(d)) continue;
        // The number is wrapped in an array because Containers mode refuses a bare number at the
        // top level.
        auto text = json::write(Value(Array{d}));
        ASSERT_TRUE(text.text);
        auto back = json::read(*text.text, json::ReadMode::Containers);
        ASSERT_TRUE(back.value) << *text.text << ": " << back.error;
        const Value& element = back.value->asArray().at(0);
        ASSERT_EQ(element.numberValue(), d) << *text.text;
    }
}

// A single unwritable value makes the whole write fail, however deep it lies in a list or
// dictionary. The error names the kind of value and is the same for both styles and for
// appendCompact.
TEST(JsonWrite, UnwritableValuesGiveAnError) {
    struct Case {
        const char* name;
        Value value;
        const char* error;
    };
    const Case cases[] = {
        {"NaN", Value(std::nan("")), "Invalid number value (NaN) in JSON write"},
        {"infinity", Value(std::numeric_limits<double>::infinity()),
         "Invalid number value (infinite) in JSON write"},
        {"negative infinity", Value(-std::numeric_limits<double>::infinity()),
         "Invalid number value (infinite) in JSON write"},
        {"bytes", Value(Bytes{1, 2}), "Invalid type in JSON write (bytes)"},
        {"date", Value(Date{1.5}), "Invalid type in JSON write (date)"},
        {"bytes inside a list", Value(Array{1, Bytes{}}), "Invalid type in JSON write (bytes)"},
        {"NaN inside a dictionary", Value(Dictionary{{"x", std::nan("")}}),
         "Invalid number value (NaN) in JSON write"},
    };
    for (const auto& c : cases) {
        for (auto style : {json::WriteStyle::Compact, json::WriteStyle::Pretty}) {
            auto result = json::write(c.value, style);
            EXPECT_FALSE(result.text) << c.name;
            EXPECT_EQ(result.error, c.error) << c.name;
        }
        std::string out = "[";
        std::string error;
        EXPECT_FALSE(json::appendCompact(out, c.value, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The error pointer may be null; the failure then shows in the return value alone.
        EXPECT_FALSE(json::appendCompact(out, c.value, nullptr)) << c.name;
    }
}

// Two appends and a plain comma build up one call text, "cb(" then [1,"a\/b"] then "x". Nothing
// already in out may be cleared, and the error text stays empty after a success.
TEST(JsonWrite, AppendCompactAppendsToTheCallersText) {
    std::string out = "cb(";
    std::string error;
    ASSERT_TRUE(json::appendCompact(out, Value(Array{1, "a/b"}), &error));
    out += ",";
    ASSERT_TRUE(json::appendCompact(out, Value("x"), &error));
    EXPECT_EQ(out, R"(cb([1,"a\/b"],"x")");
    EXPECT_TRUE(error.empty());
}

TEST(JsonWrite, AppendCompactKeepsExistingTextAndGrows) {
    std::string out;
    // Leaves far more capacity than content. Writing has to continue at the 7 characters of
    // "prefix:", not at the start or the end of the reserved space.
    out.reserve(10000);
    out = "prefix:";
    std::string error;
    ASSERT_TRUE(json::appendCompact(out, Value(Array{true}), &error));
    EXPECT_EQ(out, "prefix:[true]");

    // The opposite case: a one-character string has to grow by over 100000 characters while
    // keeping its first one. The slash in the second element checks that escaping still works
    // after the long run.
    std::string big(100000, 'x');
    std::string small = "s";
    ASSERT_TRUE(json::appendCompact(small, Value(Array{big, "/"}), &error));
    EXPECT_EQ(small, "s[\"" + big + "\",\"\\/\"]");
}

TEST(JsonWrite, NestingDeeperThanMaxDepthIsRefused) {
    // Starts with one empty array and wraps it kMaxDepth - 1 times, so the result is exactly
    // kMaxDepth levels deep and must still be written.
    Value deep = Array{};
    for (int i = 1; i < json::kMaxDepth; ++i) deep = Value(Array{std::move(deep)});
    auto ok = json::write(deep);
    ASSERT_TRUE(ok.text) << ok.error;
    EXPECT_EQ(*ok.text, nested(json::kMaxDepth));

    // One more wrapping goes a level past the limit. The move empties deep, so this has to follow
    // the successful write above.
    Value deeper = Array{std::move(deep)};
    auto refused = json::write(deeper);
    EXPECT_FALSE(refused.text);
    EXPECT_NE(refused.error.find("deeper than 512"), std::string::npos) << refused.error;
}

// Pretty text indents by two spaces per level and puts a space on both sides of the colon. Empty
// containers stay on one line as [] or {}, escaping is the same as in compact text, and there is
// no newline at the end.
TEST(JsonWrite, PrettyLayout) {
    Dictionary record;
    record.set("id", 1);
    record.set("title", "a/b");
    record.set("list", Array{1, Array{}, Dictionary{}, Dictionary{{"k", true}}});
    record.set("empty", Dictionary{});
    EXPECT_EQ(pretty(Value(record)),
              "{\n"
              "  \"id\" : 1,\n"
              "  \"title\" : \"a\\/b\",\n"
              "  \"list\" : [\n"
              "    1,\n"
              "    [],\n"
              "    {},\n"
              "    {\n"
              "      \"k\" : true\n"
              "    }\n"
              "  ],\n"
              "  \"empty\" : {}\n"
              "}");
    EXPECT_EQ(pretty(Value(Dictionary{})), "{}");
    EXPECT_EQ(pretty(Value(Array{})), "[]");
    EXPECT_EQ(pretty(Value("x")), "\"x\"");
    EXPECT_EQ(pretty(Value(2.5)), "2.5");
}

// --- Reader --------------------------------------------------------------------------------

TEST(JsonRead, BuildsValues) {
    // The text has the shape of a command batch: a list of entries, each with an id or null, two
    // names and an argument list. Between them the entries use null, booleans, a number, strings
    // and nested containers.
    Value batch = readOk(
        R"([["Device1","Device","getDeviceInfo",[]],[null,"S","a",[1,"x",{"k":[true,false,null]}]]])",
        json::ReadMode::Containers);
    ASSERT_TRUE(batch.isArray());
    ASSERT_EQ(batch.asArray().size(), 2u);
    const Array& first = batch.asArray()[0].asArray();
    EXPECT_EQ(first[0], Value("Device1"));
    EXPECT_EQ(first[2], Value("getDeviceInfo"));
    EXPECT_TRUE(first[3].isArray());
    EXPECT_TRUE(first[3].asArray().empty());
    const Array& second = batch.asArray()[1].asArray();
    EXPECT_TRUE(second[0].isNull());
    const Value& args = second[3];
    EXPECT_EQ(args, Value(Array{1, "x", Dictionary{{"k", Array{true, false, Value()}}}}));
    // Asks for the type itself, so that this check does not depend on how Value compares a boolean
    // with a number.
    EXPECT_TRUE(args.asArray()[2].get("k")->asArray()[0].isBool());
}

TEST(JsonRead, ContainersAreMutable) {
    Value batch =
        readOk(R"([["Device1","Device","getDeviceInfo",[]]])", json::ReadMode::Containers);
    // The reference points into batch, so the push below changes the tree in place and the 5
    // appears when the whole batch is written.
    Array& entry = batch.asArray()[0].asArray();
    entry.push_back(Value(5));
    EXPECT_EQ(compact(batch), R"([["Device1","Device","getDeviceInfo",[],5]])");
}

TEST(JsonRead, Numbers) {
    constexpr double kMaxDouble = std::numeric_limits<double>::max();
    struct Case {
        std::string text;
        Value::Type type;
        double number;
    };
    // The spelling decides the type: without fraction or exponent a number is an Integer if it
    // fits, while 3.0 and 1e3 stay Double. The last two rows straddle half of the smallest
    // subnormal, about 4.94e-324: 2.4703282292062327e-324 lies just under the half and becomes 0,
    // while the one ending in 28 lies just over and becomes 5e-324.
    const Case cases[] = {
        {"0", Value::Type::Integer, 0},
        {"-0", Value::Type::Integer, 0},
        {"42", Value::Type::Integer, 42},
        {"-42", Value::Type::Integer, -42},
        {"4294967296", Value::Type::Integer, 4294967296.0},
        {"-2147483649", Value::Type::Integer, -2147483649.0},
        {"9223372036854775807", Value::Type::Integer, 9223372036854775807.0},
        {"-9223372036854775808", Value::Type::Integer, -9223372036854775808.0},
        // Integers beyond 64 bits become the nearest double.
        {"18446744073709551616", Value::Type::Double, 18446744073709551616.0},
        {"-9223372036854775809", Value::Type::Double, -9223372036854775809.0},
        {"123456789012345678901234567890", Value::Type::Double, 1.2345678901234568e29},
        {"1" + std::string(308, '0'), Value::Type::Double, 1e308},
        {"1.5", Value::Type::Double, 1.5},
        {"3.0", Value::Type::Double, 3.0},
        {"1e3", Value::Type::Double, 1000.0},
        {"-2.5E-3", Value::Type::Double, -0.0025},
        {"0.1", Value::Type::Double, 0.1},
        {"2.2250738585072014e-308", Value::Type::Double, 2.2250738585072014e-308},
        {"12345678901234567890.5", Value::Type::Double, 1.2345678901234567e19},
        {"0.184467440737095516159", Value::Type::Double, 0.1844674407370955},
        {"17976931348623157e292", Value::Type::Double, kMaxDouble},
        // Zeros with any exponent, and numbers below the double range, are zero.
        {"0e-23", Value::Type::Double, 0},
        {"0e100", Value::Type::Double, 0},
        {"0.00000000000000000000000", Value::Type::Double, 0},
        {"4.1666666666666664e-333", Value::Type::Double, 0},
        {"1e-400", Value::Type::Double, 0},
        {"2.4703282292062327e-324", Value::Type::Double, 0},
        {"2.4703282292062328e-324", Value::Type::Double, 5e-324},
    };
    for (const auto& c : cases) {
        Value v = readElement(c.text);
        EXPECT_EQ(v.type(), c.type) << c.text;
        EXPECT_EQ(v.numberValue(), c.number) << c.text;
        EXPECT_EQ(readOk(c.text).numberValue(), c.number) << c.text;  // at the top level too
    }
    // The table compares doubles, and as a double 9223372036854775807 rounds to
    // 9223372036854775808. Only asInteger can show that the last digit survived at both ends of
    // the range.
    EXPECT_EQ(readElement("9223372036854775807").asInteger(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(readElement("-9223372036854775808").asInteger(),
              std::numeric_limits<std::int64_t>::min());
    // Negative zero equals zero under ==, so the sign bit has to be asked for. It belongs to the
    // Double forms; a plain -0 is read as the Integer 0.
    EXPECT_TRUE(std::signbit(readElement("-0.0").asDouble()));
    EXPECT_TRUE(std::signbit(readElement("-0e100").asDouble()));
    EXPECT_TRUE(std::signbit(readElement("-1e-400").asDouble()));
}

// From 2^63 up to 2^64 - 1 a number no longer fits a signed 64-bit integer, yet it must be kept
// digit for digit. From 2^64 on it becomes a double, as the Numbers test shows.
TEST(JsonRead, UnsignedIntegersAboveTheSignedRangeStayExact) {
    for (const char* text :
         {"9223372036854775808", "18446744073709551615", "18446744073709551614"}) {
        Value v = readElement(text);
        ASSERT_TRUE(v.isUnsigned()) << text;
        EXPECT_EQ(std::to_string(v.asUnsigned()), text);
        EXPECT_EQ(compact(v), text);
        EXPECT_EQ(compact(readOk(text)), text);
    }
    // As doubles both texts round to 2^64 and would be equal, so a difference here proves that no
    // rounding took place.
    EXPECT_NE(readElement("18446744073709551615"), readElement("18446744073709551614"));
}

TEST(JsonRead, NumbersOutOfTheDoubleRangeAreRefused) {
    // Overflow is judged on the value, not on the exponent alone: 0.1e310 equals 1e309 and is
    // refused, and so is 17976931348623159e292, although the same number ending in 57 is the
    // largest double and is accepted.
    const char* cases[] = {"1e400", "-1e400", "2444e306", "29e307", "17976931348623159e292",
                           "1e309", "0.1e310"};
    for (const char* text : cases) {
        auto [direct, library] = elementErrors(text);
        EXPECT_NE(direct.find("Number too big to be stored in double"), std::string::npos)
            << text << ": " << direct;
        EXPECT_NE(library.find("Number too big to be stored in double"), std::string::npos)
            << text << ": " << library;
    }
    // A number can overflow without an exponent. 309 nines are close to 1e309, above the largest
    // double of about 1.8e308, whereas a 1 followed by 308 zeros still reads.
    auto [direct, library] = elementErrors(std::string(309, '9'));
    EXPECT_NE(direct.find("Number too big"), std::string::npos) << direct;
    // The crashing batch reads, with the number as zero.
    Value batch = readOk(R"([["Device1","Device","getDeviceInfo",[4.1666666666666664e-333]]])");
    EXPECT_EQ(batch.asArray()[0].asArray()[3], Value(Array{0.0}));
}

// Random decimals of every length and exponent read as std::from_chars reads them, along both
// paths; those beyond the double range are refused rather than read as infinity.
TEST(JsonRead, RandomDecimalsMatchFromChars) {
    std::mt19937_64 random(20240611);
    auto digits = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + random() % 10);
        return out;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        // Between 1 and 22 digits, which covers integers on both sides of the 64-bit limits at 19
        // and 20 digits.
        std::string integer = digits(1 + random() % 22);
        // JSON forbids a leading zero before further digits, so it is replaced by a digit from 1
        // to 9. A single 0 is allowed and kept.
        if (integer.size() > 1 && integer[0] == '0') integer[0] = '1' + random() % 9;
        text += integer;
        if (random() % 3) text += "." + digits(1 + random() % 25);
        if (random() % 2) {
            text += random() % 2 ? "e" : "E";
            if (random() % 2) text += random() % 2 ? "-" : "+";
            // Exponents up to 339 reach past both ends of the double range, so overflow and
            // underflow both turn up.
            text += std::to_string(random() % 340);
        }
        double expected = 0;
        const auto converted = std::from_chars(text.data(), text.data() + text.size(), expected);
        // The whole text must have been consumed; otherwise the expected value would belong to a
        // shorter number.
        ASSERT_EQ(converted.ptr, text.data() + text.size()) << text;
        // std::from_chars reports overflow and underflow with the same code and leaves expected
        // untouched. std::strtod tells them apart: infinity means the reader has to refuse the
        // text, anything else is the tiny value it has to return.
        if (converted.ec == std::errc::result_out_of_range) {
            const double strtodValue = std::strtod(text.c_str(), nullptr);
            if (std::isinf(strtodValue)) {
                auto [direct, library] = elementErrors(text);
                ASSERT_NE(direct.find("Number too big"), std::string::npos) << text << direct;
                continue;
            }
            expected = strtodValue;  // below the range: zero or a subnormal
        }
        Value v = readElement(text);
        if (v.isInteger()) {
            ASSERT_EQ(v.numberValue(), expected) << text;
        } else {
            ASSERT_TRUE(v.isDouble()) << text;
            ASSERT_EQ(v.asDouble(), expected) << text;
            // Equality treats 0.0 and -0.0 alike, so the sign is compared separately. The integer
            // branch leaves this out because an integer zero has no sign.
            ASSERT_EQ(std::signbit(v.asDouble()), std::signbit(expected)) << text;
        }
    }
}

TEST(JsonRead, Strings) {
    struct Case {
        const char* name;
        std::string element;
        std::string decoded;
    };
    const Case cases[] = {
        {"short escapes", R"("a\/b\"c\\d")", "a/b\"c\\d"},
        {"control escapes", R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {"unicode escapes", R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"raw UTF-8", "\"h\xC3\xA9llo \xF0\x9F\x98\x80\"", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"NUL", R"("a\u0000b")", "a\0b"s},
        {"escaped backslash before udc00", R"("\\udc00\ud83d\ude00")", "\\udc00\xF0\x9F\x98\x80"},
        // Half a surrogate pair alone becomes U+FFFD; the rest of the string is kept.
        {"lone high surrogate", R"("\ud800")", "\xEF\xBF\xBD"},
        {"lone low surrogate", R"("a\uDFFFb")", "a\uFFFDb"},
        {"high surrogate then a letter", R"("\ud800x")", "\xEF\xBF\xBDx"},
        {"high surrogate then another escape", R"("\ud800\u0041")", "\uFFFDA"},
        {"two high surrogates", R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"reversed pair", R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high surrogate at the end", R"("ab\udbff")", "ab\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readElement(c.element).asString(), c.decoded) << c.name;
        // The same text as a key, kept whole.
        Value object = readOk("{" + c.element + ":1}", json::ReadMode::Containers);
        ASSERT_EQ(object.asDictionary().size(), 1u) << c.name;
        EXPECT_EQ(object.asDictionary().keyAt(0), c.decoded) << c.name;
        // The object comes second in the list, after the number in the prefix, hence index 1
        // below.
        Value library = readOk(std::string(kLibraryPrefix) + "{" + c.element + ":1}]");
        EXPECT_EQ(library.asArray()[1].asDictionary().keyAt(0), c.decoded) << c.name;
    }
    // The keys differ only after a NUL, or by having one at all. Code that stopped at the NUL
    // would take all three for "a" and merge them into one entry.
    Value keys = readOk(R"({"a\u0000b":1,"a":2,"a\u0000c":3})", json::ReadMode::Containers);
    EXPECT_EQ(keys.asDictionary().keys(), (std::vector<std::string>{"a\0b"s, "a", "a\0c"s}));
    EXPECT_EQ(*keys.asDictionary().find("a\0c"s), Value(3));
}

TEST(JsonRead, LoneSurrogateKeepsTheRestOfTheBatch) {
    Value batch =
        readOk(R"([["Device1","Device","getDeviceInfo",[]],["Echo2","Echo","echo",["\ud800"]],)"
               R"(["Device3","Device","getDeviceInfo",[]]])",
               json::ReadMode::Containers);
    // Half a surrogate pair costs one character in one argument; the entries before and after it
    // must still arrive.
    ASSERT_EQ(batch.asArray().size(), 3u);
    EXPECT_EQ(batch.asArray()[1].asArray()[3], Value(Array{"\xEF\xBF\xBD"}));
    EXPECT_EQ(batch.asArray()[2].asArray()[0], Value("Device3"));
}

// The repeated key replaces the value but keeps its first position: a stays at index 0 and now
// holds 3, b stays at index 1, and the size is 2.
TEST(JsonRead, DuplicateKeysKeepTheLastValue) {
    Value v = readElement(R"({"a":1,"b":2,"a":3})");
    const Dictionary& d = v.asDictionary();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.keyAt(0), "a");
    EXPECT_EQ(d.valueAt(0), Value(3));
    EXPECT_EQ(d.keyAt(1), "b");
}

TEST(JsonRead, LargeObjectKeepsOrder) {
    std::string text = "{";
    for (int i = 0; i < 100; ++i) {
        if (i) text += ',';
        // Key names count down while values count up, so insertion order differs from sorted
        // order. The key numbered n holds 99 - n, which gives 57 for key42.
        text += "\"key" + std::to_string(99 - i) + "\":" + std::to_string(i);
    }
    // Repeats a key that held 94. The object must stay at 100 entries with the new value found
    // under key5.
    text += ",\"key5\":\"last\"}";
    Value v = readElement(text);
    const Dictionary& d = v.asDictionary();
    ASSERT_EQ(d.size(), 100u);
    EXPECT_EQ(d.keyAt(0), "key99");
    EXPECT_EQ(d.keyAt(99), "key0");
    EXPECT_EQ(*d.find("key42"), Value(57));
    EXPECT_EQ(*d.find("key5"), Value("last"));
}

// White space around the value is accepted in both modes. What differs is the top level:
// Containers refuses a scalar, even a valid one, with a message of its own.
TEST(JsonRead, ModesAtTheTopLevel) {
    struct Case {
        const char* text;
        bool containers;  // accepted in Containers mode
    };
    const Case cases[] = {
        {"42", false},     {R"("abc")", false}, {"true", false}, {"null", false},
        {" -1.5 ", false}, {"[]", true},        {" {} ", true},  {"\n[1]\t", true},
    };
    for (const auto& c : cases) {
        auto fragment = json::read(c.text, json::ReadMode::Fragments);
        EXPECT_TRUE(fragment.value) << c.text << ": " << fragment.error;
        auto container = json::read(c.text, json::ReadMode::Containers);
        EXPECT_EQ(container.value.has_value(), c.containers) << c.text;
        if (!c.containers) {
            EXPECT_NE(container.error.find("did not start with an array or object"),
                      std::string::npos)
                << container.error;
        }
    }
    EXPECT_EQ(readOk("42"), Value(42));
    EXPECT_EQ(readOk(R"("abc")"), Value("abc"));
}

TEST(JsonRead, Errors) {
    struct Case {
        const char* name;
        std::string text;
        const char* messagePart;
    };
    // The texts are std::string so that the row with an embedded NUL keeps its full length; the
    // "[2]" behind the NUL has to be noticed. In "[01]" the 0 is a complete number, so the
    // complaint is about the missing comma before the 1.
    const Case cases[] = {
        {"empty", "", "The document is empty"},
        {"white space only", "  \n", "The document is empty"},
        {"missing comma", "[1 2]", "Missing a comma or ']' after an array element"},
        {"unterminated", "[1,", "Invalid value"},
        {"trailing comma", "[1,]", "Invalid value"},
        {"single quotes", "['a']", "Invalid value"},
        {"bad literal", "[tru]", "Invalid value"},
        {"object key", "{1:2}", "Missing a name for object member"},
        {"missing colon", R"({"a" 1})", "Missing a colon after a name of object member"},
        {"unterminated string", R"(["abc)", "Missing a closing quotation mark in string"},
        {"raw control character", "[\"a\x01\"]", "Invalid escape character in string"},
        {"bad escape", R"(["\x"])", "Invalid escape character in string"},
        {"short unicode escape", R"(["\u12"])", "Incorrect hex digit after \\u escape in string"},
        {"trailing garbage", "[1] x", "The document root must not be followed by other values"},
        {"two roots", "[1][2]", "The document root must not be followed by other values"},
        {"garbage after an embedded NUL", "[1]\0[2]"s,
         "The document root must not be followed by other values"},
        {"NaN literal", "[NaN]", "Invalid value"},
        {"number too big", "[1e400]", "Number too big to be stored in double"},
        {"leading zero", "[01]", "Missing a comma or ']' after an array element"},
        {"byte order mark", "\xEF\xBB\xBF[1]", "did not start with an array or object"},
    };
    for (const auto& c : cases) {
        std::string error = readError(c.text, json::ReadMode::Containers);
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.name << ": " << error;
    }
    // After a scalar at the top level, further text is refused just as it is after an array.
    EXPECT_NE(readError("42 43").find("The document root must not be followed by other values"),
              std::string::npos);
    EXPECT_NE(readError("\"abc\"x").find("The document root must not be followed by other values"),
              std::string::npos);
    // The message names the byte offset.
    EXPECT_EQ(readError("[1 2]"),
              "Invalid JSON: Missing a comma or ']' after an array element. (at byte offset 3)");
    // For a number that is too big the offset is that of its first byte: 3 here, and 8 in the next
    // text, where "[1e-400," comes first.
    EXPECT_EQ(readError("[1,1e400]"),
              "Invalid JSON: Number too big to be stored in double. (at byte offset 3)");
    EXPECT_EQ(readError("[1e-400,1e400]"),
              "Invalid JSON: Number too big to be stored in double. (at byte offset 8)");
    // Errors behind text that only the library reads are refused too.
    for (const char* element : {"1 2", "tru", "[", "{\"a\" 1}", "{1:2}", "\"\\x\"", "\"\\u12\"",
                                "01", "-", "1.", "1e", "NaN", "\"abc"}) {
        auto [direct, library] = elementErrors(element);
        // rfind with position 0 matches only at the start of the message, so this checks that
        // errors found by the library carry the same opening words.
        EXPECT_EQ(library.rfind("Invalid JSON: ", 0), 0u) << element << ": " << library;
    }
}

TEST(JsonRead, InvalidUtf8IsRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Several rows spell something forbidden in well-shaped bytes: C0 AF is a slash in two bytes,
    // ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point.
    // The final two rows put bad bytes in a key and outside a string.
    const Case cases[] = {
        {"lone continuation byte", "\"a\x80\""},
        {"truncated two-byte sequence", "\"\xC3\""},
        {"truncated four-byte sequence", "\"\xF0\x9F\x98\""},
        {"overlong slash", "\"\xC0\xAF\""},
        {"overlong three-byte", "\"\xE0\x80\xAF\""},
        {"encoded surrogate", "\"\xED\xA0\x80\""},
        {"above U+10FFFF", "\"\xF4\x90\x80\x80\""},
        {"invalid byte FF", "\"\xFF\""},
        {"invalid UTF-8 after an escape", "\"\\n\xC3\""},
        {"invalid UTF-8 in a key", "{\"\xC3\":1}"},
        {"invalid UTF-8 outside strings", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        auto [direct, library] = elementErrors(c.text);
        EXPECT_NE(direct.find("Invalid"), std::string::npos) << c.name << ": " << direct;
        EXPECT_NE(library.find("Invalid"), std::string::npos) << c.name << ": " << library;
    }
    // The bytes before C3 are the bracket, the quote, the backslash and the n, so C3 is at offset
    // 4. The message names that byte and not the closing quote that cuts the sequence short.
    EXPECT_EQ(readError("[\"\\n\xC3\"]"),
              "Invalid JSON: Invalid encoding in string. (at byte offset 4)");
}

TEST(JsonRead, RawControlCharactersInStringsAreRefusedAnywhere) {
    // Starts at 0, so a raw NUL inside a string is refused like the other control characters and
    // does not end the text.
    for (int c = 0; c < 0x20; ++c) {
        for (std::size_t position = 0; position < 40; ++position) {
            std::string inner(40, 'a');
            inner[position] = static_cast<char>(c);
            // Moving the character through 40 positions means a reader that scans in blocks meets
            // it at each place in a block and in the leftover bytes.
            auto [direct, library] = elementErrors("\"" + inner + "\"");
            ASSERT_NE(direct.find("Invalid escape character in string"), std::string::npos)
                << c << " at " << position << ": " << direct;
            // After an escape, too.
            elementErrors("\"\\t" + inner + "\"");
        }
    }
}

TEST(JsonRead, Utf8IsCheckedAtEveryPositionAndLength) {
    // Includes the edges of the valid range: ED 9F BF is U+D7FF, the last code point before the
    // surrogates, EF BF BF is U+FFFF and F4 8F BF BF is U+10FFFF.
    const std::string good[] = {"\xC3\xA9",     "\xE2\x82\xAC",     "\xF0\x9F\x98\x80",
                                "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"};
    // Many of these sit one step beyond an edge: E0 9F BF and F0 8F BF BF use more bytes than
    // needed, ED BF BF is a surrogate and F4 90 80 80 is above the last code point. C3 28 is a
    // lead byte followed by an ordinary character.
    const std::string bad[] = {"\x80",
                               "\xBF",
                               "\xC1\xBF",
                               "\xC3",
                               "\xE2\x82",
                               "\xE0\x9F\xBF",
                               "\xED\xBF\xBF",
                               "\xF0\x8F\xBF\xBF",
                               "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80",
                               "\xFE",
                               "\xC3\x28"};
    // Up to 17 letters in front shift the sequence through each offset of an eight-byte or
    // sixteen-byte block, including across its boundary. With no letters after it, a cut-off
    // sequence runs straight into the closing quote.
    for (std::size_t before = 0; before < 18; ++before) {
        for (std::size_t after = 0; after < 10; ++after) {
            for (const auto& sequence : good) {
                std::string inner = std::string(before, 'a') + sequence + std::string(after, 'b');
                Value v = readOk("[\"" + inner + "\"]");
                ASSERT_EQ(v.asArray()[0].asString(), inner);
                Value k = readOk("{\"" + inner + "\":1}");
                ASSERT_EQ(k.asDictionary().keyAt(0), inner);
            }
            for (const auto& sequence : bad) {
                std::string inner = std::string(before, 'a') + sequence + std::string(after, 'b');
                std::string error = readError("[\"" + inner + "\"]");
                ASSERT_NE(error.find("Invalid"), std::string::npos) << error;
                readError("{\"" + inner + "\":1}");
            }
        }
    }
    // The offset points at the offending byte.
    EXPECT_EQ(readError("[\"abc\x80\"]"),
              "Invalid JSON: Invalid encoding in string. (at byte offset 5)");
}

TEST(JsonRead, NestingLimit) {
    Value deepest = readOk(nested(json::kMaxDepth), json::ReadMode::Containers);
    int depth = 0;
    // Walks down through the first elements and stops at the innermost array, which is empty and
    // not counted. That is why one is added to depth below.
    for (const Value* v = &deepest; v->isArray() && !v->asArray().empty(); v = &v->asArray()[0]) {
        ++depth;
    }
    EXPECT_EQ(depth + 1, json::kMaxDepth);

    std::string error = readError(nested(json::kMaxDepth + 1), json::ReadMode::Containers);
    EXPECT_NE(error.find("deeper than 512"), std::string::npos) << error;
    std::string objects;
    // The condition <= opens kMaxDepth + 1 objects, one more than allowed; objects count towards
    // the limit just as arrays do.
    for (int i = 0; i <= json::kMaxDepth; ++i) objects += R"({"a":)";
    objects += "1" + std::string(json::kMaxDepth + 1, '}');
    EXPECT_NE(readError(objects).find("deeper than 512"), std::string::npos);

    // The same limits along the library's path.
    const std::string prefix(kLibraryPrefix);
    // The prefix opens an array of its own, which uses up one level. With kMaxDepth - 1 levels
    // inside it the text is exactly at the limit, and with kMaxDepth inside it is refused.
    readOk(prefix + nested(json::kMaxDepth - 1) + "]");
    EXPECT_EQ(readError(prefix + nested(json::kMaxDepth) + "]"),
              "JSON nesting is deeper than 512 levels");

    // Far deeper text is refused without exhausting the stack.
    EXPECT_NE(readError(std::string(1'000'000, '[')).find("deeper than 512"), std::string::npos);
}

// The first text breaks off with containers still open and the second fails at the depth limit.
// Neither may leave anything behind that shows up in the valid read that follows.
TEST(JsonRead, ReaderIsReusableAfterErrors) {
    EXPECT_FALSE(json::read("[1,{\"a\":[2,", json::ReadMode::Containers).value);
    EXPECT_FALSE(json::read(nested(600), json::ReadMode::Containers).value);
    EXPECT_EQ(readOk("[1,{\"a\":[2]}]"), Value(Array{1, Dictionary{{"a", Array{2}}}}));
}

// --- Round trips ---------------------------------------------------------------------------

TEST(JsonRoundTrip, ValuesSurviveWriteAndRead) {
    Dictionary inner;
    inner.set("url", "https://example.com/path?q=1");
    // The NUL is added as a char. Written inside a plain literal it would end the text there,
    // because appending a const char* stops at the first NUL.
    inner.set("text", "quote \" backslash \\ slash / tab \t nul "s + '\0' + " \x1f end");
    inner.set("unicode", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // The doubles chosen keep a fraction or an exponent in their text and so come back as doubles.
    // A value such as 3.0 would be written as 3 and read as an integer.
    inner.set("numbers",
              Array{0, -1, 1.25, 1e300, -3.5e-300, std::numeric_limits<std::int64_t>::min()});
    inner.set("flags", Array{true, false, Value()});
    Value original = Array{"Device12", "Device", "getDeviceInfo", Array{inner, Dictionary{}}};

    for (auto style : {json::WriteStyle::Compact, json::WriteStyle::Pretty}) {
        auto text = json::write(original, style);
        ASSERT_TRUE(text.text) << text.error;
        Value back = readOk(*text.text, json::ReadMode::Containers);
        EXPECT_EQ(back, original) << *text.text;
        // Writing again gives the same text (keys keep their order).
        EXPECT_EQ(json::write(back, style).text, text.text);
    }
}

TEST(JsonRoundTrip, LargeTextUsesItsOwnReader) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) text += ',';
        text += R"(["Device)" + std::to_string(i) + R"(","Device","getDeviceInfo",[]])";
    }
    text += ']';
    Value v = readOk(text, json::ReadMode::Containers);
    ASSERT_EQ(v.asArray().size(), 20000u);
    // Comparing with the input works because that text has no white space and nothing the writer
    // would spell differently.
    EXPECT_EQ(compact(v), text);
    // The same along the library's path, whose buffers grow and are let go again.
    Value library = readOk(std::string(kLibraryPrefix) + text + "]");
    // Index 0 is the number from the prefix; index 1 is the whole large array, which must equal
    // the one read directly.
    EXPECT_EQ(library.asArray()[1], v);
    // A small text afterwards still reads, along both paths.
    EXPECT_EQ(readOk("[1]"), Value(Array{1}));
    EXPECT_EQ(readElement("[1]"), Value(Array{1}));
}

}  // namespace
}  // namespace pendra
