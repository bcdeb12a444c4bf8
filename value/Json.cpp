#include "value/Json.h"

// RapidJSON is compiled here inside a namespace of its own, so the SIMD configuration below
// cannot clash with RapidJSON instantiations in other translation units (benchmarks, tests).
#define RAPIDJSON_NAMESPACE pendra_rapidjson
#define RAPIDJSON_NAMESPACE_BEGIN namespace pendra_rapidjson {
#define RAPIDJSON_NAMESPACE_END }
#if defined(__SSE4_2__)
#define RAPIDJSON_SSE42
#elif defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace pendra::json {

namespace rj = pendra_rapidjson;

// ---------------------------------------------------------------------------------------------
// Reader: RapidJSON's SAX reader feeding a handler that builds Values on a flat stack.
//
// The text is copied into a NUL-terminated buffer of our own and parsed in place, which lets
// RapidJSON decode strings where they lie and scan them 16 bytes at a time. UTF-8 is checked
// by the handler on each decoded string and key instead of by RapidJSON's byte-at-a-time
// kParseValidateEncodingFlag: escapes decode to valid UTF-8 except for a lone low surrogate,
// which comes out as the three bytes of the surrogate itself (ED B0..BF xx) and so fails the
// same check, and bytes outside strings are syntax errors anyway. Same result for less:
// RapidJSON's validating path copies strings byte by byte and turns off the SIMD scan (on the
// 10,000-entry batch of bench/JsonBench.cpp the whole read took about a quarter longer).
// ---------------------------------------------------------------------------------------------

namespace {

constexpr unsigned kReadFlags =
    rj::kParseInsituFlag | rj::kParseFullPrecisionFlag;

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

enum class Utf8Problem { None, Invalid, Surrogate };

// Checks UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF. On a problem, *at is the offset of the offending sequence.
Utf8Problem checkUtf8(const char* text, std::size_t length, std::size_t* at) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        if (length - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        *at = i;
        auto continuation = [&](std::size_t k, unsigned char low, unsigned char high) {
            return i + k < length && s[i + k] >= low && s[i + k] <= high;
        };
        if (c < 0xC2) return Utf8Problem::Invalid;  // continuation byte or overlong lead
        if (c < 0xE0) {
            if (!continuation(1, 0x80, 0xBF)) return Utf8Problem::Invalid;
            i += 2;
        } else if (c < 0xF0) {
            if (c == 0xED && i + 1 < length && s[i + 1] >= 0xA0 && s[i + 1] <= 0xBF) {
                return Utf8Problem::Surrogate;
            }
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            if (!continuation(1, low, 0xBF) || !continuation(2, 0x80, 0xBF)) {
                return Utf8Problem::Invalid;
            }
            i += 3;
        } else if (c < 0xF5) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF) ||
                !continuation(3, 0x80, 0xBF)) {
                return Utf8Problem::Invalid;
            }
            i += 4;
        } else {
            return Utf8Problem::Invalid;
        }
    }
    return Utf8Problem::None;
}

// True when the length bytes at s are all ASCII. Reads whole eight-byte words, up to seven
// bytes past the end: callers pass strings inside the padded in-place buffer.
inline bool isAsciiInBuffer(const char* s, std::size_t length) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        bits |= word;
    }
    if (i < length) {
        const std::size_t rest = length - i;
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            bits |= word & (~std::uint64_t{0} >> (64 - 8 * rest));
        } else {
            for (std::size_t k = 0; k < rest; ++k) bits |= static_cast<unsigned char>(s[i + k]);
        }
    }
    return (bits & kHighBits) == 0;
}

// A member whose container is still open: a scalar, a string still lying in the in-place
// buffer, or a finished container waiting on the built stack. Members become Values only when
// their container closes, right where they end up, so nothing is built twice.
struct Pending {
    enum class Kind : std::uint8_t { Null, False, True, Integer, Double, String, Built };
    union {
        std::int64_t integer;
        double number;
        const char* chars;
        std::size_t built;  // index on the built stack
    };
    std::uint32_t length = 0;
    Kind kind = Kind::Null;
};

// Members are pushed on one stack of Pending and object keys on a key stack; a closing bracket
// builds an exactly sized container from its members and puts it on the built stack, where it
// waits for its own container to close. Keys stay views into the in-place buffer until their
// object closes. The stacks keep their capacity between documents (one builder per thread).
class Builder {
  public:
    void reset(const char* buffer) {
        pending_.clear();
        built_.clear();
        keys_.clear();
        buffer_ = buffer;
        depth_ = 0;
        tooDeep_ = false;
        utf8Problem_ = Utf8Problem::None;
        problemOffset_ = 0;
    }

    // Drops what a large document left behind so one big batch does not pin memory forever.
    void trim() {
        constexpr std::size_t kKeepBytes = 1 << 26;
        dropIfLarge(pending_, kKeepBytes);
        dropIfLarge(built_, kKeepBytes);
        dropIfLarge(keys_, kKeepBytes);
    }

    bool Null() { return push(Pending::Kind::Null); }
    bool Bool(bool b) { return push(b ? Pending::Kind::True : Pending::Kind::False); }
    bool Int(int i) { return pushInteger(i); }
    bool Uint(unsigned u) { return pushInteger(u); }
    bool Int64(std::int64_t i) { return pushInteger(i); }
    bool Uint64(std::uint64_t u) {
        // Beyond the signed range a number becomes a double, as Value's unsigned constructor does.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Double(static_cast<double>(u));
        }
        return pushInteger(static_cast<std::int64_t>(u));
    }
    bool Double(double d) {
        Pending& p = pending_.emplace_back();
        p.kind = Pending::Kind::Double;
        p.number = d;
        return true;
    }
    bool RawNumber(const char*, rj::SizeType, bool) { return false; }  // not enabled

    bool String(const char* s, rj::SizeType length, bool) {
        if (!validUtf8(s, length)) return false;
        Pending& p = pending_.emplace_back();
        p.kind = Pending::Kind::String;
        p.chars = s;
        p.length = length;
        return true;
    }
    bool Key(const char* s, rj::SizeType length, bool) {
        if (!validUtf8(s, length)) return false;
        keys_.emplace_back(s, length);
        return true;
    }

    bool StartObject() { return enter(); }
    bool StartArray() { return enter(); }

    bool EndObject(rj::SizeType count) {
        --depth_;
        const std::size_t base = pending_.size() - count;
        const std::size_t keyBase = keys_.size() - count;
        const Pending* members = pending_.data() + base;
        Dictionary dictionary;
        // setAllWith() keeps the first position of a repeated key and the last value.
        dictionary.setAllWith(std::span(keys_).subspan(keyBase),
                              [&](std::size_t i) { return make(members[i]); });
        keys_.resize(keyBase);
        finish(base, count, Value(std::move(dictionary)));
        return true;
    }

    bool EndArray(rj::SizeType count) {
        --depth_;
        const std::size_t base = pending_.size() - count;
        const Pending* members = pending_.data() + base;
        Array array;
        array.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            emplace(members[i], [&](auto&&... args) {
                array.emplace_back(std::forward<decltype(args)>(args)...);
            });
        }
        finish(base, count, Value(std::move(array)));
        return true;
    }

    [[nodiscard]] bool tooDeep() const { return tooDeep_; }
    [[nodiscard]] Utf8Problem utf8Problem() const { return utf8Problem_; }
    [[nodiscard]] std::size_t problemOffset() const { return problemOffset_; }
    Value take() { return make(pending_.back()); }

  private:
    template <typename T>
    static void dropIfLarge(std::vector<T>& stack, std::size_t keepBytes) {
        if (stack.capacity() * sizeof(T) > keepBytes) {
            std::vector<T>().swap(stack);
        } else {
            stack.clear();
        }
    }

    bool push(Pending::Kind kind) {
        pending_.emplace_back().kind = kind;
        return true;
    }
    bool pushInteger(std::int64_t i) {
        Pending& p = pending_.emplace_back();
        p.kind = Pending::Kind::Integer;
        p.integer = i;
        return true;
    }

    // Calls emplace with the constructor arguments of the Value that p stands for.
    template <typename Emplace>
    void emplace(const Pending& p, Emplace&& emplace) {
        switch (p.kind) {
            case Pending::Kind::Null: emplace(); return;
            case Pending::Kind::False: emplace(false); return;
            case Pending::Kind::True: emplace(true); return;
            case Pending::Kind::Integer: emplace(p.integer); return;
            case Pending::Kind::Double: emplace(p.number); return;
            case Pending::Kind::String: emplace(std::string_view(p.chars, p.length)); return;
            case Pending::Kind::Built: emplace(std::move(built_[p.built])); return;
        }
    }

    Value make(const Pending& p) {
        switch (p.kind) {
            case Pending::Kind::Null: return Value();
            case Pending::Kind::False: return Value(false);
            case Pending::Kind::True: return Value(true);
            case Pending::Kind::Integer: return Value(p.integer);
            case Pending::Kind::Double: return Value(p.number);
            case Pending::Kind::String: return Value(std::string_view(p.chars, p.length));
            case Pending::Kind::Built: return std::move(built_[p.built]);
        }
        return Value();
    }

    // Replaces the count members from base with the container built from them. Containers
    // among the members are the topmost entries of the built stack, in order.
    void finish(std::size_t base, std::size_t count, Value container) {
        std::size_t builtBase = built_.size();
        for (std::size_t i = base; i < base + count; ++i) {
            if (pending_[i].kind == Pending::Kind::Built) {
                builtBase = pending_[i].built;
                break;
            }
        }
        built_.resize(builtBase);
        pending_.resize(base);
        Pending& p = pending_.emplace_back();
        p.kind = Pending::Kind::Built;
        p.built = built_.size();
        built_.push_back(std::move(container));
    }

    bool enter() {
        if (++depth_ > kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    // s lies inside the in-place buffer (kParseInsituFlag hands out pointers into it).
    bool validUtf8(const char* s, std::size_t length) {
        if (isAsciiInBuffer(s, length)) return true;
        std::size_t at = 0;
        utf8Problem_ = checkUtf8(s, length, &at);
        if (utf8Problem_ == Utf8Problem::None) return true;
        // Strings are decoded in place, so this is the offset in the text unless an escape
        // earlier in the same string shortened it.
        problemOffset_ = static_cast<std::size_t>(s - buffer_) + at;
        return false;
    }

    std::vector<Pending> pending_;
    std::vector<Value> built_;
    std::vector<std::string_view> keys_;
    const char* buffer_ = nullptr;
    int depth_ = 0;
    bool tooDeep_ = false;
    Utf8Problem utf8Problem_ = Utf8Problem::None;
    std::size_t problemOffset_ = 0;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string offsetMessage(std::string what, std::size_t offset) {
    what += " (at byte offset ";
    what += std::to_string(offset);
    what += ')';
    return what;
}

// The reader, the builder and the in-place buffer, one set per thread. Buffers larger than
// kKeepBuffer are released after each document.
class ReaderState {
  public:
    // A writable NUL-terminated copy of text, padded so the 16-byte aligned loads of the SIMD
    // string scan stay inside the allocation.
    char* copy(std::string_view text) {
        const std::size_t needed = text.size() + 1 + 16;
        if (needed > capacity_) {
            buffer_.reset(new char[needed]);
            capacity_ = needed;
        }
        if (!text.empty()) std::memcpy(buffer_.get(), text.data(), text.size());
        std::memset(buffer_.get() + text.size(), 0, 17);
        return buffer_.get();
    }

    void release() {
        constexpr std::size_t kKeepBuffer = 64 << 20;
        builder.trim();
        if (capacity_ > kKeepBuffer) {
            buffer_.reset();
            capacity_ = 0;
        }
    }

    rj::Reader reader;
    Builder builder;

  private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

ReaderState& threadReaderState() {
    thread_local ReaderState state;
    return state;
}

ReadResult parse(ReaderState& state, std::string_view text) {
    ReadResult result;
    char* buffer = state.copy(text);
    Builder& builder = state.builder;
    builder.reset(buffer);

    rj::InsituStringStream stream(buffer);
    const rj::ParseResult parsed = state.reader.Parse<kReadFlags>(stream, builder);

    if (parsed.IsError()) {
        const bool terminated = parsed.Code() == rj::kParseErrorTermination;
        if (terminated && builder.tooDeep()) {
            result.error = offsetMessage(
                "JSON nesting is deeper than " + std::to_string(kMaxDepth) + " levels",
                parsed.Offset());
        } else if (terminated && builder.utf8Problem() == Utf8Problem::Surrogate) {
            result.error =
                offsetMessage("Invalid JSON: lone surrogate in string", builder.problemOffset());
        } else if (terminated && builder.utf8Problem() == Utf8Problem::Invalid) {
            result.error =
                offsetMessage("Invalid JSON: Invalid encoding in string.", builder.problemOffset());
        } else {
            result.error =
                offsetMessage(std::string("Invalid JSON: ") + rj::GetParseError_En(parsed.Code()),
                              parsed.Offset());
        }
        return result;
    }
    // The parser stops at a NUL byte; text after an embedded NUL is trailing garbage.
    if (stream.Tell() != text.size()) {
        result.error = offsetMessage(
            "Invalid JSON: The document root must not be followed by other values.", stream.Tell());
        return result;
    }
    result.value.emplace(builder.take());
    return result;
}

}  // namespace

ReadResult read(std::string_view text, ReadMode mode) {
    if (mode == ReadMode::Containers) {
        std::size_t i = 0;
        while (i < text.size() && isJsonSpace(text[i])) ++i;
        if (i < text.size() && text[i] != '[' && text[i] != '{') {
            ReadResult result;
            result.error = offsetMessage(
                "JSON text did not start with an array or object and fragments are not allowed", i);
            return result;
        }
    }
    ReaderState& state = threadReaderState();
    ReadResult result = parse(state, text);
    state.release();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Writer: exact text, written by hand.
// ---------------------------------------------------------------------------------------------

namespace {

// For each byte: 0 when it is written as is, otherwise the letter after the backslash ('u'
// for the \u00XX form).
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// True when any of the eight bytes of word may need escaping: below 0x20, '"', '\\' or '/'.
// Exact for the first such byte; bytes after it may be flagged falsely, which only sends the
// word through the byte loop.
inline bool wordNeedsEscape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    const std::uint64_t below20 = (word - kOnes * 0x20) & ~word & kHighBits;
    return (below20 | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\')) |
            hasZero(word ^ (kOnes * '/'))) != 0;
}

#if defined(__GNUC__)
#define PENDRA_INLINE inline __attribute__((always_inline))
#define PENDRA_NOINLINE __attribute__((noinline))
#else
#define PENDRA_INLINE inline
#define PENDRA_NOINLINE
#endif

// Writes into the caller's string through a raw pointer: the string is grown ahead (its
// length runs ahead of what is written) and cut back to the written length on destruction.
class Output {
  public:
    explicit Output(std::string& out) : out_(out), pos_(out.size()) {
        // Start with the room the string already has (zero-filling at most 4 KiB of it).
        std::size_t room = out_.capacity() - pos_;
        if (room < 256) room = 256;
        if (room > 4096) room = 4096;
        out_.resize(pos_ + room);
        data_ = out_.data();
        end_ = out_.size();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { out_.resize(pos_); }

    // Room for n more bytes without further checks.
    PENDRA_INLINE void reserve(std::size_t n) {
        if (end_ - pos_ < n) grow(n);
    }
    PENDRA_INLINE void put(char c) {
        reserve(1);
        data_[pos_++] = c;
    }
    PENDRA_INLINE void putUnchecked(char c) { data_[pos_++] = c; }
    PENDRA_INLINE void putUnchecked(const char* s, std::size_t n) {
        std::memcpy(data_ + pos_, s, n);
        pos_ += n;
    }
    PENDRA_INLINE void put(const char* s, std::size_t n) {
        reserve(n);
        putUnchecked(s, n);
    }
    char* cursor() { return data_ + pos_; }
    void advanceTo(char* p) { pos_ = static_cast<std::size_t>(p - data_); }

  private:
    PENDRA_NOINLINE void grow(std::size_t n) {
        std::size_t size = out_.size() * 2;
        if (size < pos_ + n) size = pos_ + n;
        out_.resize(size);
        data_ = out_.data();
        end_ = out_.size();
    }

    std::string& out_;
    char* data_;
    std::size_t pos_;
    std::size_t end_;
};

void writeString(Output& out, std::string_view text) {
    // Worst case: every byte becomes \u00XX.
    out.reserve(text.size() * 6 + 2);
    char* d = out.cursor();
    *d++ = '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (!wordNeedsEscape(word)) {
                std::memcpy(d, &word, 8);
                p += 8;
                d += 8;
                continue;
            }
        }
        const char* stop = end - p >= 8 ? p + 8 : end;
        for (; p < stop; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            const char escape = kEscapes[c];
            if (escape == 0) {
                *d++ = static_cast<char>(c);
            } else if (escape == 'u') {
                d[0] = '\\';
                d[1] = 'u';
                d[2] = '0';
                d[3] = '0';
                d[4] = kHexDigits[c >> 4];
                d[5] = kHexDigits[c & 0xF];
                d += 6;
            } else {
                d[0] = '\\';
                d[1] = escape;
                d += 2;
            }
        }
    }
    *d++ = '"';
    out.advanceTo(d);
}

void writeInteger(Output& out, std::int64_t i) {
    out.reserve(24);
    char* d = out.cursor();
    out.advanceTo(std::to_chars(d, d + 24, i).ptr);
}

bool writeDouble(Output& out, double value, std::string* error) {
    if (!std::isfinite(value)) {
        if (error) {
            *error = std::isnan(value) ? "Invalid number value (NaN) in JSON write"
                                       : "Invalid number value (infinite) in JSON write";
        }
        return false;
    }
    // Shortest text that reads back as the same double; integral values come out without a
    // fraction ("3"), very large or small ones in exponent form ("1e+21"), both valid JSON.
    out.reserve(32);
    char* d = out.cursor();
    out.advanceTo(std::to_chars(d, d + 32, value).ptr);
    return true;
}

bool invalidType(const Value& value, std::string* error) {
    if (error) {
        *error = "Invalid type in JSON write (";
        *error += typeName(value.type());
        *error += ')';
    }
    return false;
}

bool tooDeep(std::string* error) {
    if (error) {
        *error = "JSON write nesting is deeper than " + std::to_string(kMaxDepth) + " levels";
    }
    return false;
}

bool writeCompact(Output& out, const Value& value, int depth, std::string* error) {
    switch (value.type()) {
        case Value::Type::Null:
            out.put("null", 4);
            return true;
        case Value::Type::Boolean:
            if (value.asBool()) {
                out.put("true", 4);
            } else {
                out.put("false", 5);
            }
            return true;
        case Value::Type::Integer:
            writeInteger(out, value.asInteger());
            return true;
        case Value::Type::Double:
            return writeDouble(out, value.asDouble(), error);
        case Value::Type::String:
            writeString(out, value.asString());
            return true;
        case Value::Type::Array: {
            if (depth >= kMaxDepth) return tooDeep(error);
            const Array& array = value.asArray();
            out.put('[');
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (i) out.put(',');
                if (!writeCompact(out, array[i], depth + 1, error)) return false;
            }
            out.put(']');
            return true;
        }
        case Value::Type::Dictionary: {
            if (depth >= kMaxDepth) return tooDeep(error);
            const Dictionary& dictionary = value.asDictionary();
            out.put('{');
            for (std::size_t i = 0; i < dictionary.size(); ++i) {
                if (i) out.put(',');
                writeString(out, dictionary.keyAt(i));
                out.put(':');
                if (!writeCompact(out, dictionary.valueAt(i), depth + 1, error)) return false;
            }
            out.put('}');
            return true;
        }
        case Value::Type::Bytes:
        case Value::Type::Date:
            return invalidType(value, error);
    }
    return invalidType(value, error);
}

void newline(Output& out, int indent) {
    const auto spaces = static_cast<std::size_t>(indent) * 2;
    out.reserve(spaces + 1);
    out.putUnchecked('\n');
    char* d = out.cursor();
    std::memset(d, ' ', spaces);
    out.advanceTo(d + spaces);
}

bool writePretty(Output& out, const Value& value, int depth, std::string* error) {
    switch (value.type()) {
        case Value::Type::Array: {
            if (depth >= kMaxDepth) return tooDeep(error);
            const Array& array = value.asArray();
            if (array.empty()) {
                out.put("[]", 2);
                return true;
            }
            out.put('[');
            for (std::size_t i = 0; i < array.size(); ++i) {
                if (i) out.put(',');
                newline(out, depth + 1);
                if (!writePretty(out, array[i], depth + 1, error)) return false;
            }
            newline(out, depth);
            out.put(']');
            return true;
        }
        case Value::Type::Dictionary: {
            if (depth >= kMaxDepth) return tooDeep(error);
            const Dictionary& dictionary = value.asDictionary();
            if (dictionary.empty()) {
                out.put("{}", 2);
                return true;
            }
            out.put('{');
            for (std::size_t i = 0; i < dictionary.size(); ++i) {
                if (i) out.put(',');
                newline(out, depth + 1);
                writeString(out, dictionary.keyAt(i));
                out.put(" : ", 3);
                if (!writePretty(out, dictionary.valueAt(i), depth + 1, error)) return false;
            }
            newline(out, depth);
            out.put('}');
            return true;
        }
        default:
            return writeCompact(out, value, depth, error);
    }
}

}  // namespace

WriteResult write(const Value& value, WriteStyle style) {
    WriteResult result;
    std::string text;
    bool ok;
    {
        Output out(text);
        ok = style == WriteStyle::Pretty ? writePretty(out, value, 0, &result.error)
                                         : writeCompact(out, value, 0, &result.error);
    }
    if (ok) result.text.emplace(std::move(text));
    return result;
}

bool appendCompact(std::string& out, const Value& value, std::string* error) {
    Output output(out);
    return writeCompact(output, value, 0, error);
}

}  // namespace pendra::json

#undef PENDRA_INLINE
#undef PENDRA_NOINLINE
