#include <gtest/gtest.h>

#include <random>
#include <string>

#include "value/Base64.h"

namespace pendra {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, EncodesTheStandardAlphabetWithPadding) {
    struct Case {
        Bytes bytes;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00, 0x01, 0x02}, "AAEC"},
        {bytesOf("f"), "Zg=="},
        {bytesOf("fo"), "Zm8="},
        {bytesOf("foo"), "Zm9v"},
        {bytesOf("foob"), "Zm9vYg=="},
        {bytesOf("fooba"), "Zm9vYmE="},
        {bytesOf("foobar"), "Zm9vYmFy"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "/////w=="},
        {{0x00}, "AA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64::encode(c.bytes), c.text);
        auto decoded = base64::decode(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(*decoded, c.bytes) << c.text;
    }
}

TEST(Base64, LongInputHasNoLineBreaks) {
    Bytes bytes(1000, 0xAB);
    std::string text = base64::encode(bytes);
    EXPECT_EQ(text.size(), 1336u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(base64::decode(text), bytes);
}

TEST(Base64, RandomBytesRoundTrip) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 200; ++length) {
        Bytes bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        auto decoded = base64::decode(base64::encode(bytes));
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(*decoded, bytes) << length;
    }
}

TEST(Base64, StrictDecodeRefusesEverythingElse) {
    const char* cases[] = {
        "A",       // length not a multiple of four
        "AA",      //
        "AAE",     //
        "AAECA",   //
        "AA==A",   //
        "AAEC\n",  // line break
        "AA EC",   // white space inside
        " AAE",    // leading white space, length four
        "AAE ",    // trailing white space, length four
        "AAEC\r\nAA==",
        "AA\tC",     // tab
        "A-_B",      // URL-safe letters
        "AAE-",      //
        "AAE_",      //
        "AA*C",      // outside any alphabet
        "AAE\xC3",   // non-ASCII byte
        "=AAA",      // padding first
        "A=AA",      // padding inside a group
        "AA=A",      //
        "====",      // padding only
        "A===",      // three padding letters
        "AA==AAEC",  // padding before the last group
        "AAE=AAEC",  //
        "AB==",      // unused bits set in "xx=="
        "AAF=",      // unused bits set in "xxx="
        "Zh==",      // 'h' leaves low bits in the unused part
        "Zm9=",      //
    };
    for (const char* text : cases) {
        EXPECT_FALSE(base64::decode(text)) << '"' << text << '"';
    }
    std::string withNul("AA\0C", 4);
    EXPECT_FALSE(base64::decode(withNul));
}

TEST(Base64, EmptyTextDecodesToEmptyBytes) {
    auto decoded = base64::decode("");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->empty());
}

}  // namespace
}  // namespace pendra
