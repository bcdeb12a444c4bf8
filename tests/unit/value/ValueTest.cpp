#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include "value/Utf.h"
#include "value/Value.h"

namespace pendra {
namespace {

std::vector<std::string> keysOf(const Dictionary& d) { return d.keys(); }

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d;
    d.set("z", 1);
    d.set("a", 2);
    d.set("m", 3);
    d.set("a", "two");
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(d.valueAt(1), Value("two"));
    EXPECT_EQ(*d.find("a"), Value("two"));
    EXPECT_EQ(d.find("b"), nullptr);
    EXPECT_TRUE(d.erase("z"));
    EXPECT_FALSE(d.erase("z"));
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "m"}));
    EXPECT_EQ(*d.find("m"), Value(3));
}

TEST(Dictionary, IndexPastSixteenKeysAndAfterErase) {
    Dictionary d;
    // Short keys live inside the string objects, so a growing key vector must not leave the
    // index pointing at moved strings; long keys check the heap case.
    auto keyFor = [](int i) {
        return i % 2 ? "k" + std::to_string(i) : std::string(30, 'L') + std::to_string(i);
    };
    for (int i = 0; i < 200; ++i) {
        d.set(keyFor(i), i);
        for (int j = 0; j <= i; ++j) {
            const Value* v = d.find(keyFor(j));
            ASSERT_NE(v, nullptr) << i << " " << j;
            ASSERT_EQ(*v, Value(j));
        }
    }
    EXPECT_EQ(d.size(), 200u);
    d.set(keyFor(3), "replaced");
    EXPECT_EQ(d.size(), 200u);
    EXPECT_EQ(d.keyAt(3), keyFor(3));
    EXPECT_EQ(d.valueAt(3), Value("replaced"));

    // Erase down through the threshold; every remaining key stays findable at its new index.
    for (int i = 0; i < 190; ++i) {
        ASSERT_TRUE(d.erase(keyFor(i)));
        EXPECT_EQ(d.find(keyFor(i)), nullptr);
        for (int j = i + 1; j < 200; ++j) {
            ASSERT_NE(d.find(keyFor(j)), nullptr) << i << " " << j;
        }
        EXPECT_EQ(d.keyAt(0), keyFor(i + 1));
    }
    EXPECT_EQ(d.size(), 10u);
    d.set("new", 1);
    EXPECT_EQ(d.keyAt(10), "new");

    // Copies and moves keep a working index.
    Dictionary big;
    for (int i = 0; i < 40; ++i) big.set(keyFor(i), i);
    Dictionary copy(big);
    Dictionary assigned;
    assigned = big;
    Dictionary moved(std::move(big));
    for (const Dictionary* x : {&copy, &assigned, &moved}) {
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(x->find(keyFor(i)), nullptr);
            EXPECT_EQ(*x->find(keyFor(i)), Value(i));
        }
    }
    copy.set("after copy", 1);
    EXPECT_EQ(*copy.find("after copy"), Value(1));
}

TEST(Value, NumbersCompareAcrossBooleanIntegerAndDouble) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(true), Value(1.0));
    EXPECT_EQ(Value(false), Value(0));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(true), Value(2));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value(Array{1, true}), Value(Array{1.0, 1}));
    // Dictionaries compare by content, not order.
    EXPECT_EQ(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"b", 2.0}, {"a", true}}));
    EXPECT_NE(Value(Dictionary{{"a", 1}}), Value(Dictionary{{"a", 1}, {"b", 2}}));
}

TEST(Value, UnsignedBeyondTheSignedRangeStaysExact) {
    constexpr std::uint64_t kMax = 18446744073709551615ULL;
    const Value top(kMax);
    EXPECT_TRUE(top.isInteger());
    EXPECT_TRUE(top.isUnsigned());
    EXPECT_EQ(top.asUnsigned(), kMax);
    EXPECT_EQ(top.asInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(top.integerValue(-1), -1);  // outside the signed range, as for doubles
    EXPECT_EQ(top.numberValue(), 18446744073709551615.0);
    EXPECT_EQ(Value(9223372036854775808ULL).asUnsigned(), 9223372036854775808ULL);

    // At and below the signed maximum an unsigned value is a plain integer.
    EXPECT_FALSE(Value(9223372036854775807ULL).isUnsigned());
    EXPECT_EQ(Value(9223372036854775807ULL), Value(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(Value(7).asUnsigned(), 7u);
    EXPECT_THROW((void)Value(-1).asUnsigned(), std::bad_variant_access);

    // Exact comparison: neighbours differ, and the same bits as a signed number are not equal.
    EXPECT_EQ(top, Value(kMax));
    EXPECT_NE(top, Value(kMax - 1));
    EXPECT_NE(top, Value(-1));
    EXPECT_NE(Value(9223372036854775808ULL), Value(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(top, Value(18446744073709551615.0));  // against a double, by numeric value

    // Copies, moves and containers keep it.
    Value copy = top;
    Value moved = std::move(copy);
    Array list{moved};
    Value inList = list;
    EXPECT_TRUE(inList.asArray()[0].isUnsigned());
    EXPECT_EQ(inList.asArray()[0].asUnsigned(), kMax);
    moved = Value(1);
    EXPECT_FALSE(moved.isUnsigned());
}

// The value module's UTF helpers.

TEST(Utf, Utf16LengthCountsCodeUnits) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "Device12", 8},
        {"two-byte", "\xC3\xA9", 1},           // U+00E9
        {"three-byte", "\xE2\x82\xAC", 1},     // U+20AC
        {"four-byte", "\xF0\x9F\x98\x80", 2},  // U+1F600, a surrogate pair
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 6},
        {"NUL counts", std::string("a\0b", 3), 3},
        {"stray continuation byte", "a\x80", 1},
        {"truncated four-byte", "\xF0\x9F", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf::utf16Length(c.text), c.units) << c.name;
    }
}

TEST(Utf, Utf16LengthOfLongTextMatchesByteRule) {
    // Long enough for the word-at-a-time path and its lane flushes, at every alignment.
    std::string piece =
        "ab\xC3\xA9"
        "c\xE2\x82\xAC\xF0\x9F\x98\x80/\x7F\xFF\xF8";
    std::string text;
    for (int i = 0; i < 400; ++i) text += piece;
    auto byteRule = [](std::string_view s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += ((c & 0xC0) != 0x80) + (c >= 0xF0 && c <= 0xF7);
        return n;
    };
    for (std::size_t start = 0; start < 16; ++start) {
        std::string_view view(text);
        view.remove_prefix(start);
        EXPECT_EQ(utf::utf16Length(view), byteRule(view)) << start;
        EXPECT_EQ(utf::utf16Length(view.substr(0, 1017)), byteRule(view.substr(0, 1017)));
    }
    EXPECT_EQ(utf::utf16Length(std::string(10000, 'x')), 10000u);
    std::string emoji;
    for (int i = 0; i < 3000; ++i) emoji += "\xF0\x9F\x98\x80";
    EXPECT_EQ(utf::utf16Length(emoji), 6000u);
}

TEST(Utf, ToLowerAscii) {
    EXPECT_EQ(utf::toLowerAscii("Device"), "device");
    EXPECT_EQ(utf::toLowerAscii("InAppBrowser-2_Z@[`"), "inappbrowser-2_z@[`");
    EXPECT_EQ(utf::toLowerAscii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
    EXPECT_EQ(utf::toLowerAscii(""), "");
}

}  // namespace
}  // namespace pendra
