#include "value/Json.h"

#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define PENDRA_INLINE inline __attribute__((always_inline))
#define PENDRA_NOINLINE __attribute__((noinline))
#else
#define PENDRA_INLINE inline
#define PENDRA_NOINLINE
#endif

namespace pendra::json {

// ---------------------------------------------------------------------------------------------
// Reader: a hand-written reader for the usual text (FastReader below), and simdjson's
// validating DOM parser for everything it gives up on, both feeding one Builder of Values.
//
// FastReader reads the caller's text where it lies and accepts only valid JSON, which it reads
// to the Values simdjson would give; on anything else (errors above all) the text is read again
// by simdjson, whose verdict stands. It saves the padded copy of the text, the tape and a
// handler call per token; the Builder makes each Value once, in its final place, in a
// container of exact size. On an error, FastReader's account of where and why it stopped makes
// the message.
//
// simdjson checks all of the text (UTF-8 included) and converts numbers correctly. Two things
// it refuses are read here: a lone surrogate escape, which becomes U+FFFD, and an integer
// beyond 64 bits, which becomes the nearest double. The text is rewritten for them in place
// (same length, so offsets hold) and parsed once more.
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Checks UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF. When it is not valid, *at is the offset of the offending sequence.
bool isValidUtf8(const char* text, std::size_t length, std::size_t* at) {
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
        if (c < 0xC2) return false;  // continuation byte or overlong lead
        if (c < 0xE0) {
            if (!continuation(1, 0x80, 0xBF)) return false;
            i += 2;
        } else if (c < 0xF0) {
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : 0xBF;  // ED A0..BF: surrogates
            if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF)) {
                return false;
            }
            i += 3;
        } else if (c < 0xF5) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(1, low, high) || !continuation(2, 0x80, 0xBF) ||
                !continuation(3, 0x80, 0xBF)) {
                return false;
            }
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// A growable stack of plain data with an inline push (std::vector's emplace_back is not
// always inlined, and this runs once per JSON token).
template <typename T>
class Stack {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    PENDRA_INLINE T& push() {
        if (size_ == capacity_) grow();
        return data_[size_++];
    }
    void push(const T& value) { push() = value; }
    [[nodiscard]] std::size_t size() const { return size_; }
    T* data() { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    void resize(std::size_t size) { size_ = size; }  // only ever shrinks
    void clear() { size_ = 0; }
    // Frees the storage when it is over keepBytes, so one large document does not pin it.
    void trim(std::size_t keepBytes) {
        size_ = 0;
        if (capacity_ * sizeof(T) > keepBytes) {
            data_.reset();
            capacity_ = 0;
        }
    }

  private:
    PENDRA_NOINLINE void grow() {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
        std::unique_ptr<T[]> data(new T[capacity]);
        if (size_) std::memcpy(data.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A member whose container is still open: a scalar, a string still lying in the text (or in
// the parser's string buffer, or the scratch room), or a finished container waiting on the
// built stack. Members become Values only when their container closes, right where they end
// up, so nothing is built twice.
struct Pending {
    enum class Kind : std::uint8_t { Null, False, True, Integer, Unsigned, Double, String, Built };
    union {
        std::int64_t integer;
        std::uint64_t unsignedInteger;  // above the signed range
        double number;
        const char* chars;
        std::size_t built;  // index on the built stack
    };
    std::uint32_t length;
    Kind kind;
};

// Members are pushed on a stack of Pending and object keys on a key stack; a closing bracket
// builds an exactly sized container from its members and puts it on the built stack, where it
// waits for its own container to close. Keys stay views into the text (or the parser's string
// buffer, or the scratch room) until their object closes. The stacks keep their capacity between
// documents (one builder per thread).
class Builder {
  public:
    void reset() {
        pending_.clear();
        built_.clear();
        keys_.clear();
        depth_ = 0;
        tooDeep_ = false;
    }

    // Drops what a large document left behind so one big batch does not pin memory forever;
    // up to 1 MiB a stack stays, enough for a batch of some 25,000 entries.
    void trim() {
        constexpr std::size_t kKeepBytes = 1024 * 1024;
        pending_.trim(kKeepBytes);
        keys_.trim(kKeepBytes);
        if (built_.capacity() * sizeof(Value) > kKeepBytes) {
            std::vector<Value>().swap(built_);
        } else {
            built_.clear();
        }
    }

    bool Null() { return push(Pending::Kind::Null); }
    bool Bool(bool b) { return push(b ? Pending::Kind::True : Pending::Kind::False); }
    bool Int64(std::int64_t i) { return pushInteger(i); }
    bool Uint64(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return pushInteger(static_cast<std::int64_t>(u));
        }
        Pending& p = pending_.push();
        p.kind = Pending::Kind::Unsigned;
        p.unsignedInteger = u;
        return true;
    }
    bool Double(double d) {
        Pending& p = pending_.push();
        p.kind = Pending::Kind::Double;
        p.number = d;
        return true;
    }
    // For text already checked: s must stay valid until the document is built.
    void pushString(const char* s, std::uint32_t length) {
        Pending& p = pending_.push();
        p.kind = Pending::Kind::String;
        p.chars = s;
        p.length = length;
    }
    void pushKey(std::string_view key) { keys_.push() = key; }

    bool StartObject() { return enter(); }
    bool StartArray() { return enter(); }

    bool EndObject(std::size_t count) {
        const std::size_t base = pending_.size() - count;
        const std::size_t keyBase = keys_.size() - count;
        const Pending* members = pending_.data() + base;
        Dictionary dictionary;
        // setAllWith() keeps the first position of a repeated key and the last value.
        dictionary.setAllWith(std::span<const std::string_view>(keys_.data() + keyBase, count),
                              [&](std::size_t i) { return make(members[i]); });
        keys_.resize(keyBase);
        finish(base, Value(std::move(dictionary)));
        return true;
    }

    bool EndArray(std::size_t count) {
        const std::size_t base = pending_.size() - count;
        const Pending* members = pending_.data() + base;
        Array array;
        array.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Pending& p = members[i];
            switch (p.kind) {
                case Pending::Kind::Null:
                    array.emplace_back();
                    break;
                case Pending::Kind::False:
                    array.emplace_back(false);
                    break;
                case Pending::Kind::True:
                    array.emplace_back(true);
                    break;
                case Pending::Kind::Integer:
                    array.emplace_back(p.integer);
                    break;
                case Pending::Kind::Unsigned:
                    array.emplace_back(p.unsignedInteger);
                    break;
                case Pending::Kind::Double:
                    array.emplace_back(p.number);
                    break;
                case Pending::Kind::String:
                    array.emplace_back(std::string_view(p.chars, p.length));
                    break;
                case Pending::Kind::Built:
                    array.push_back(std::move(built_[p.built]));
                    break;
            }
        }
        finish(base, Value(std::move(array)));
        return true;
    }

    // Closes the innermost container, counting its members.
    void close(bool object) {
        const std::size_t count = pending_.size() - pendingMarks_[depth_];
        if (object) {
            EndObject(count);
        } else {
            EndArray(count);
        }
    }

    [[nodiscard]] bool tooDeep() const { return tooDeep_; }
    Value take() { return make(pending_.back()); }

  private:
    bool push(Pending::Kind kind) {
        pending_.push().kind = kind;
        return true;
    }
    bool pushInteger(std::int64_t i) {
        Pending& p = pending_.push();
        p.kind = Pending::Kind::Integer;
        p.integer = i;
        return true;
    }

    Value make(const Pending& p) {
        switch (p.kind) {
            case Pending::Kind::Null:
                return Value();
            case Pending::Kind::False:
                return Value(false);
            case Pending::Kind::True:
                return Value(true);
            case Pending::Kind::Integer:
                return Value(p.integer);
            case Pending::Kind::Unsigned:
                return Value(p.unsignedInteger);
            case Pending::Kind::Double:
                return Value(p.number);
            case Pending::Kind::String:
                return Value(std::string_view(p.chars, p.length));
            case Pending::Kind::Built:
                return std::move(built_[p.built]);
        }
        return Value();
    }

    // Replaces the members from base with the container built from them. The containers
    // among them are the entries of the built stack above the mark taken when it opened.
    void finish(std::size_t base, Value&& container) {
        built_.resize(builtMarks_[depth_]);
        --depth_;
        pending_.resize(base);
        Pending& p = pending_.push();
        p.kind = Pending::Kind::Built;
        p.built = built_.size();
        built_.push_back(std::move(container));
    }

    bool enter() {
        if (++depth_ > kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        builtMarks_[depth_] = built_.size();
        pendingMarks_[depth_] = pending_.size();
        return true;
    }

    Stack<Pending> pending_;
    Stack<std::string_view> keys_;
    std::vector<Value> built_;
    std::array<std::size_t, kMaxDepth + 1> builtMarks_;
    std::array<std::size_t, kMaxDepth + 1> pendingMarks_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Room for the decoded text of escaped strings and keys, handed out in chunks that never move,
// so what it hands out stays put until the document is built.
class Scratch {
  public:
    void reset() {
        current_ = 0;
        used_ = 0;
    }
    // Room for n bytes; commit() says how many were used.
    char* reserve(std::size_t n) {
        while (current_ < chunks_.size() && chunks_[current_].size - used_ < n) {
            ++current_;
            used_ = 0;
        }
        if (current_ == chunks_.size()) {
            constexpr std::size_t kChunk = 16 * 1024;
            const std::size_t size = n > kChunk ? n : kChunk;
            chunks_.push_back(Chunk{std::unique_ptr<char[]>(new char[size]), size});
            used_ = 0;
        }
        return chunks_[current_].data.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }
    void trim(std::size_t keepBytes) {
        reset();
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) total += chunk.size;
        if (total > keepBytes) chunks_.clear();
    }

  private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
};

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

std::size_t outOfRangeNumberAt(std::string_view text);

// Why the text is refused, as the callers log it.
constexpr const char* kEmpty = "The document is empty.";
constexpr const char* kInvalidValue = "Invalid value.";
constexpr const char* kMissingName = "Missing a name for object member.";
constexpr const char* kMissingColon = "Missing a colon after a name of object member.";
constexpr const char* kMissingArrayComma = "Missing a comma or ']' after an array element.";
constexpr const char* kMissingObjectComma = "Missing a comma or '}' after an object member.";
constexpr const char* kTrailing = "The document root must not be followed by other values.";
constexpr const char* kUnclosedString = "Missing a closing quotation mark in string.";
constexpr const char* kBadEscape = "Invalid escape character in string.";
constexpr const char* kBadHex = "Incorrect hex digit after \\u escape in string.";
constexpr const char* kBadEncoding = "Invalid encoding in string.";
constexpr const char* kNumberTooBig = "Number too big to be stored in double.";

std::string offsetMessage(std::string what, std::size_t offset) {
    what += " (at byte offset ";
    what += std::to_string(offset);
    what += ')';
    return what;
}

// Reads the usual run of JSON text straight into a Builder, without a copy of the text. It
// gives up (returns false) on anything out of the ordinary: a syntax error, a number of more
// than 17 significant digits or 64 bits or with an extreme exponent, a string that is not
// valid UTF-8, nesting past kMaxDepth. It then notes where and why it stopped, and the caller
// reads the text again with simdjson, which gives the same Values or refuses the text, so
// accepting less is always safe. What it does accept it must read exactly as simdjson would.
class FastReader {
  public:
    FastReader(std::string_view text, Builder& builder, Scratch& scratch)
        : begin_(text.data()),
          end_(text.data() + text.size()),
          builder_(builder),
          scratch_(scratch) {}

    // The message for text that simdjson refused with `error` after read() returned false:
    // where and why this reader stopped, unless it only gave up there.
    [[nodiscard]] std::string errorMessage(simdjson::error_code error) const {
        const std::size_t at = failAt_ ? static_cast<std::size_t>(failAt_ - begin_) : 0;
        const std::string depth =
            "JSON nesting is deeper than " + std::to_string(kMaxDepth) + " levels";
        if (tooDeep_) return offsetMessage(depth, at);
        if (error == simdjson::DEPTH_ERROR) return depth;
        if (reason_) return offsetMessage(std::string("Invalid JSON: ") + reason_, at);
        if (error == simdjson::NUMBER_ERROR) {
            const std::size_t number = outOfRangeNumberAt(std::string_view(begin_, end_ - begin_));
            if (number != std::string_view::npos) {
                return offsetMessage(std::string("Invalid JSON: ") + kNumberTooBig, number);
            }
        }
        return std::string("Invalid JSON: ") + simdjson::error_message(error);
    }

    bool read() {
        const char* p = begin_;
        int depth = 0;
        for (;;) {
            // A value starts at p.
            if (p == end_ || static_cast<unsigned char>(*p) <= ' ') {
                p = skipSpace(p);
                if (p == end_) return fail(p, depth == 0 ? kEmpty : kInvalidValue);
            }
            if (*p == '{' || *p == '[') {
                const bool object = *p == '{';
                if (!(object ? builder_.StartObject() : builder_.StartArray())) {
                    tooDeep_ = true;
                    return fail(p, nullptr);
                }
                ++depth;
                object_[depth] = object;
                p = skipSpace(p + 1);
                if (p == end_) return fail(p, object ? kMissingName : kInvalidValue);
                if (*p != (object ? '}' : ']')) {
                    if (object && !readKey(p)) return false;
                    continue;
                }
                ++p;
                builder_.close(object);
                --depth;
            } else if (!readScalar(p)) {
                return false;
            }
            // After a value: commas and closing brackets.
            for (;;) {
                if (depth == 0) {
                    p = skipSpace(p);
                    return p == end_ || fail(p, kTrailing);
                }
                const bool object = object_[depth];
                if (p == end_ || static_cast<unsigned char>(*p) <= ' ') {
                    p = skipSpace(p);
                    if (p == end_) {
                        return fail(p, object ? kMissingObjectComma : kMissingArrayComma);
                    }
                }
                if (*p == ',') {
                    ++p;
                    if (object && !readKey(p)) return false;
                    break;
                }
                if (*p != (object ? '}' : ']')) {
                    return fail(p, object ? kMissingObjectComma : kMissingArrayComma);
                }
                ++p;
                builder_.close(object);
                --depth;
            }
        }
    }

  private:
    const char* skipSpace(const char* p) const {
        while (p != end_ && static_cast<unsigned char>(*p) <= ' ' && isJsonSpace(*p)) ++p;
        return p;
    }

    // A key, the colon after it and the space around them; p is left after the colon.
    bool readKey(const char*& p) {
        p = skipSpace(p);
        if (p == end_ || *p != '"') return fail(p, kMissingName);
        std::string_view key;
        if (!readString(p, &key)) return false;
        builder_.pushKey(key);
        if (p == end_ || *p != ':') {
            p = skipSpace(p);
            if (p == end_ || *p != ':') return fail(p, kMissingColon);
        }
        ++p;
        return true;
    }

    bool readScalar(const char*& p) {
        const auto rest = static_cast<std::size_t>(end_ - p);
        switch (*p) {
            case '"': {
                std::string_view text;
                if (!readString(p, &text)) return false;
                builder_.pushString(text.data(), static_cast<std::uint32_t>(text.size()));
                return true;
            }
            case 't':
                if (rest < 4 || std::memcmp(p, "true", 4) != 0) return fail(p, kInvalidValue);
                p += 4;
                return builder_.Bool(true);
            case 'f':
                if (rest < 5 || std::memcmp(p, "false", 5) != 0) return fail(p, kInvalidValue);
                p += 5;
                return builder_.Bool(false);
            case 'n':
                if (rest < 4 || std::memcmp(p, "null", 4) != 0) return fail(p, kInvalidValue);
                p += 4;
                return builder_.Null();
            default:
                return readNumber(p);
        }
    }

    // Integers in 64 bits (down to -2^63, up to 2^64 - 1) and decimals of up to 17 significant
    // digits (all that a shortest round trip needs) with a moderate exponent. Those whose digits
    // fit in 53 bits with a power of ten up to 22 either way take one correctly rounded
    // multiplication or division; std::from_chars rounds the others. Longer digit strings, a
    // zero with a large exponent and numbers out of range are left to simdjson.
    bool readNumber(const char*& p) {
        const char* const first = p;
        const char* s = p;
        const bool minus = *s == '-';
        if (minus) ++s;
        if (s == end_ || !isDigit(*s)) return fail(first, kInvalidValue);
        std::uint64_t digits = 0;
        int significant = 0;  // digits in `digits`, leading zeros not counted
        auto take = [&](char c) {
            const auto digit = static_cast<unsigned>(c - '0');
            // Nineteen digits always fit in 64 bits; a twentieth may, a twenty-first never.
            if (significant >= 19 &&
                (significant >= 20 ||
                 digits > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)) {
                return false;
            }
            digits = digits * 10 + digit;
            if (digits != 0) ++significant;
            return true;
        };
        if (*s == '0') {
            ++s;
        } else {
            for (; s != end_ && isDigit(*s); ++s) {
                if (!take(*s)) return giveUp(first);
            }
        }
        bool decimal = false;
        int exponent = 0;
        if (s != end_ && *s == '.') {
            decimal = true;
            ++s;
            if (s == end_ || !isDigit(*s)) return fail(s, kInvalidValue);
            for (; s != end_ && isDigit(*s); ++s) {
                if (!take(*s)) return giveUp(first);
                --exponent;
            }
        }
        if (s != end_ && (*s == 'e' || *s == 'E')) {
            decimal = true;
            ++s;
            bool negative = false;
            if (s != end_ && (*s == '+' || *s == '-')) negative = *s++ == '-';
            if (s == end_ || !isDigit(*s)) return fail(s, kInvalidValue);
            int e = 0;
            for (; s != end_ && isDigit(*s); ++s) {
                if (e > 1000) return giveUp(first);
                e = e * 10 + (*s - '0');
            }
            exponent += negative ? -e : e;
        }
        if (!decimal) {
            p = s;
            if (!minus) return builder_.Uint64(digits);
            constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
            if (digits > kMinMagnitude) return giveUp(first);
            return builder_.Int64(static_cast<std::int64_t>(~digits + 1));
        }
        constexpr std::uint64_t kMaxExact = (std::uint64_t{1} << 53) - 1;
        if (digits <= kMaxExact && exponent >= -22 && exponent <= 22) {
            double d = static_cast<double>(digits);
            d = exponent >= 0 ? d * kExactPowersOfTen[exponent] : d / kExactPowersOfTen[-exponent];
            p = s;
            return builder_.Double(minus ? -d : d);
        }
        if (digits == 0 || significant > 17 || exponent < -300 || exponent > 300) {
            return giveUp(first);
        }
        double d = 0;
        const auto converted = std::from_chars(first, s, d);
        if (converted.ec != std::errc() || converted.ptr != s) return giveUp(first);
        p = s;
        return builder_.Double(d);
    }

    // For each byte of word, the high bit set when it ends or breaks the plain run of a
    // string: '"', '\\' or a control character. Exact for the first such byte (borrows only
    // run upwards), which is all that is used.
    static std::uint64_t stringStops(std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
        const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
        return control | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'));
    }

    // The string whose opening quote is at p, decoded; p is left after the closing quote.
    bool readString(const char*& p, std::string_view* out) {
        const char* const start = p + 1;
        const char* s = start;
        std::uint64_t bits = 0;  // the plain bytes or-ed together, for the ASCII test
        bool stopped = false;    // s is at the quote, backslash or control character
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        while (end_ - s >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, lastControl), chunk);
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                control);
            const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
            if (stops == 0) {
                bits |= high ? kHighBits : 0;
                s += 16;
                continue;
            }
            const int k = std::countr_zero(stops);
            bits |= (high & ((1u << k) - 1)) ? kHighBits : 0;
            s += k;
            stopped = true;
            break;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            while (!stopped && end_ - s >= 8) {
                std::uint64_t word;
                std::memcpy(&word, s, 8);
                const std::uint64_t stops = stringStops(word);
                if (stops == 0) {
                    bits |= word;
                    s += 8;
                    continue;
                }
                const int k = std::countr_zero(stops) / 8;
                bits |= word & ((std::uint64_t{1} << (8 * k)) - 1);
                s += k;
                stopped = true;
            }
        }
        for (; !stopped && s != end_; ++s) {
            const auto c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\' || c < 0x20) break;
            bits |= c;
        }
        if (s == end_) return fail(p, kUnclosedString);
        if (*s == '"') {
            const auto length = static_cast<std::size_t>(s - start);
            if ((bits & kHighBits) != 0 && !validUtf8(start, length)) return false;
            *out = std::string_view(start, length);
            p = s + 1;
            return true;
        }
        if (*s != '\\') return fail(s, kBadEscape);  // a control character
        return readEscaped(p, start, s, out);
    }

    // The slow part of readString: from the first backslash on, decoded into the scratch room.
    bool readEscaped(const char*& p, const char* start, const char* s, std::string_view* out) {
        // Decoding never lengthens text, so the raw string bounds what is written (plus a
        // little, should a malformed escape run past the quote before it is refused).
        const char* close = s;
        while (close != end_ && *close != '"') {
            if (*close == '\\' && ++close == end_) break;
            ++close;
        }
        if (close == end_) return fail(p, kUnclosedString);
        // Escapes are ASCII and decode to valid UTF-8, so checking the raw text checks the
        // decoded one, and the offset of a bad byte is its offset in the text.
        if (!validUtf8(start, static_cast<std::size_t>(close - start))) return false;
        char* const room = scratch_.reserve(static_cast<std::size_t>(close - start) + 8);
        const auto plain = static_cast<std::size_t>(s - start);
        std::memcpy(room, start, plain);
        char* d = room + plain;
        for (;;) {
            const auto c = static_cast<unsigned char>(*s);  // s < close
            if (c == '"') break;
            if (c < 0x20) return fail(s, kBadEscape);
            if (c != '\\') {
                *d++ = static_cast<char>(c);
                ++s;
                continue;
            }
            switch (s[1]) {
                case '"':
                    *d++ = '"';
                    break;
                case '\\':
                    *d++ = '\\';
                    break;
                case '/':
                    *d++ = '/';
                    break;
                case 'b':
                    *d++ = '\b';
                    break;
                case 'f':
                    *d++ = '\f';
                    break;
                case 'n':
                    *d++ = '\n';
                    break;
                case 'r':
                    *d++ = '\r';
                    break;
                case 't':
                    *d++ = '\t';
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!hex4(s + 2, &code)) return fail(s, kBadHex);
                    s += 6;
                    std::uint32_t low = 0;
                    if (code >= 0xD800 && code <= 0xDBFF && end_ - s >= 2 && s[0] == '\\' &&
                        s[1] == 'u' && hex4(s + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
                        s += 6;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code <= 0xDFFF) {
                        code = kReplacementCharacter;  // half of a pair, alone
                    }
                    d = encodeUtf8(d, code);
                    continue;
                }
                default:
                    return fail(s, kBadEscape);
            }
            s += 2;
        }
        const auto length = static_cast<std::size_t>(d - room);
        scratch_.commit(length);
        *out = std::string_view(room, length);
        p = s + 1;
        return true;
    }

    bool hex4(const char* s, std::uint32_t* code) const {
        if (end_ - s < 4) return false;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(s[i]);
            if (h < 0) return false;
            value = value * 16 + static_cast<std::uint32_t>(h);
        }
        *code = value;
        return true;
    }

    static char* encodeUtf8(char* d, std::uint32_t code) {
        if (code < 0x80) {
            *d++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *d++ = static_cast<char>(0xC0 | (code >> 6));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *d++ = static_cast<char>(0xE0 | (code >> 12));
            *d++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *d++ = static_cast<char>(0xF0 | (code >> 18));
            *d++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *d++ = static_cast<char>(0x80 | (code & 0x3F));
        }
        return d;
    }

    // s lies in the text.
    bool validUtf8(const char* s, std::size_t length) {
        std::size_t at = 0;
        return isValidUtf8(s, length, &at) || fail(s + at, kBadEncoding);
    }

    bool fail(const char* at, const char* reason) {
        failAt_ = at;
        reason_ = reason;
        return false;
    }
    // Not an error, only more than this reader converts.
    bool giveUp(const char* at) { return fail(at, nullptr); }

    const char* const begin_;
    const char* const end_;
    Builder& builder_;
    Scratch& scratch_;
    std::array<bool, kMaxDepth + 1> object_;
    const char* failAt_ = nullptr;
    const char* reason_ = nullptr;  // nullptr: gave up (or stopped for depth) rather than an error
    bool tooDeep_ = false;
};

// Rewrites, in place, what simdjson refuses but this reader accepts: the four hex digits of a
// lone surrogate escape become fffd, and an integer outside the 64-bit ranges becomes the
// shortest text of its nearest double (never longer than the integer), padded with spaces.
// Returns whether anything changed. The text need not be valid; it is refused later if not.
bool rewriteForRetry(char* text, std::size_t length) {
    bool changed = false;
    std::size_t i = 0;
    auto isSurrogateEscape = [&](std::size_t at, std::uint32_t low, std::uint32_t high) {
        if (at + 6 > length || text[at] != '\\' || text[at + 1] != 'u') return false;
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int h = hexValue(text[at + 2 + k]);
            if (h < 0) return false;
            code = code * 16 + static_cast<std::uint32_t>(h);
        }
        return code >= low && code <= high;
    };
    while (i < length) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < length && text[i] != '"'; ++i) {
                if (text[i] != '\\') continue;
                if (isSurrogateEscape(i, 0xD800, 0xDBFF) &&
                    isSurrogateEscape(i + 6, 0xDC00, 0xDFFF)) {
                    i += 11;
                } else if (isSurrogateEscape(i, 0xD800, 0xDFFF)) {
                    std::memcpy(text + i + 2, "fffd", 4);
                    changed = true;
                    i += 5;
                } else {
                    ++i;
                }
            }
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t end = c == '-' ? i + 1 : i;
        while (end < length && isDigit(text[end])) ++end;
        const std::size_t digits = end - start - (c == '-' ? 1 : 0);
        const bool integer =
            end == length || (text[end] != '.' && text[end] != 'e' && text[end] != 'E' &&
                              text[end] != '-' && text[end] != '+');
        while (end < length && (isDigit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                text[end] == 'E' || text[end] == '-' || text[end] == '+')) {
            ++end;
        }
        i = end;
        // Nineteen digits always fit; longer integers may not. A leading zero is refused anyway.
        if (!integer || digits < 19 || text[end - digits] == '0') continue;
        std::int64_t asSigned = 0;
        std::uint64_t asUnsigned = 0;
        if (std::from_chars(text + start, text + end, asSigned).ec == std::errc() ||
            std::from_chars(text + start, text + end, asUnsigned).ec == std::errc()) {
            continue;
        }
        double d = 0;
        if (std::from_chars(text + start, text + end, d).ec != std::errc()) continue;  // too big
        // Shortest digits in scientific form, as digits and a power of ten: 1.25e+21 -> 125e19.
        char shortest[32];
        char* const last =
            std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::scientific)
                .ptr;
        std::string replacement;
        const char* e = std::find(shortest, last, 'e');
        int fraction = 0;
        for (const char* q = shortest; q != e; ++q) {
            if (*q == '.') {
                fraction = static_cast<int>(e - q - 1);
            } else {
                replacement += *q;
            }
        }
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), last, exponent);
        replacement += 'e';
        replacement += std::to_string(exponent - fraction);
        if (replacement.size() > end - start) continue;
        std::memcpy(text + start, replacement.data(), replacement.size());
        std::memset(text + start + replacement.size(), ' ', end - start - replacement.size());
        changed = true;
    }
    return changed;
}

// The offset of the first number in text beyond the double range, or npos.
std::size_t outOfRangeNumberAt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // The power of ten of the leading digit, roughly: digits before the point (or minus the
        // zeros after it) plus the exponent. Out of range it is far above or far below zero.
        long magnitude = 0;
        bool nonZero = false;
        if (c == '-') ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (text[i] != '0') nonZero = true;
            if (nonZero) ++magnitude;
        }
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && isDigit(text[i]); ++i) {
                if (text[i] != '0') nonZero = true;
                if (!nonZero) --magnitude;
            }
        }
        long exponent = 0;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            const bool negative = i < text.size() && text[i] == '-';
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
            for (; i < text.size() && isDigit(text[i]); ++i) {
                if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
            }
            if (negative) exponent = -exponent;
        }
        double d = 0;
        if (nonZero && magnitude + exponent > 0 &&
            std::from_chars(text.data() + start, text.data() + i, d).ec ==
                std::errc::result_out_of_range) {
            return start;
        }
        if (i == start) ++i;
    }
    return std::string_view::npos;
}

// Feeds a document simdjson accepted to the builder.
bool build(simdjson::dom::element element, Builder& builder) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::ARRAY: {
            if (!builder.StartArray()) return false;
            std::size_t count = 0;
            for (simdjson::dom::element member : simdjson::dom::array(element)) {
                if (!build(member, builder)) return false;
                ++count;
            }
            return builder.EndArray(count);
        }
        case element_type::OBJECT: {
            if (!builder.StartObject()) return false;
            std::size_t count = 0;
            for (simdjson::dom::key_value_pair member : simdjson::dom::object(element)) {
                builder.pushKey(member.key);
                if (!build(member.value, builder)) return false;
                ++count;
            }
            return builder.EndObject(count);
        }
        case element_type::INT64:
            return builder.Int64(element.get_int64().value_unsafe());
        case element_type::UINT64:
            return builder.Uint64(element.get_uint64().value_unsafe());
        case element_type::DOUBLE:
            return builder.Double(element.get_double().value_unsafe());
        case element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            builder.pushString(text.data(), static_cast<std::uint32_t>(text.size()));
            return true;
        }
        case element_type::BOOL:
            return builder.Bool(element.get_bool().value_unsafe());
        case element_type::NULL_VALUE:
            return builder.Null();
    }
    return false;
}

// The builder, the scratch room, the padded copy and simdjson's parser, one set per thread.
// What has grown past its limit is released after each document.
class ReaderState {
  public:
    // A writable copy of text with the padding simdjson reads past the end.
    char* copy(std::string_view text) {
        const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (needed > capacity_) {
            buffer_.reset(new char[needed]);
            capacity_ = needed;
        }
        if (!text.empty()) std::memcpy(buffer_.get(), text.data(), text.size());
        std::memset(buffer_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return buffer_.get();
    }

    // nullptr when out of memory.
    simdjson::dom::parser* parser() {
        if (!parser_) {
            parser_ = std::make_unique<simdjson::dom::parser>();
            // One level more than allowed, so that the builder, not simdjson, refuses the
            // first level too deep.
            if (parser_->allocate(4096, kMaxDepth + 1) != simdjson::SUCCESS) parser_.reset();
        }
        return parser_.get();
    }

    void release() {
        constexpr std::size_t kKeepBuffer = 256 * 1024;
        builder.trim();
        scratch.trim(kKeepBuffer);
        if (capacity_ > kKeepBuffer) {
            buffer_.reset();
            capacity_ = 0;
        }
        // The parser holds about fourteen bytes per byte of capacity (indexes, tape, strings).
        constexpr std::size_t kKeepParserCapacity = 64 * 1024;
        if (parser_ && parser_->capacity() > kKeepParserCapacity) parser_.reset();
    }

    Builder builder;
    Scratch scratch;

  private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::unique_ptr<simdjson::dom::parser> parser_;
};

ReaderState& threadReaderState() {
    thread_local ReaderState state;
    return state;
}

ReadResult parse(ReaderState& state, std::string_view text) {
    ReadResult result;
    Builder& builder = state.builder;
    builder.reset();
    state.scratch.reset();
    FastReader fast(text, builder, state.scratch);
    if (fast.read()) {
        result.value.emplace(builder.take());
        return result;
    }
    simdjson::dom::parser* parser = state.parser();
    if (!parser) {
        result.error = fast.errorMessage(simdjson::MEMALLOC);
        return result;
    }
    char* buffer = state.copy(text);
    simdjson::dom::element root;
    simdjson::error_code error = parser->parse(buffer, text.size(), false).get(root);
    if ((error == simdjson::STRING_ERROR || error == simdjson::NUMBER_ERROR) &&
        rewriteForRetry(buffer, text.size())) {
        error = parser->parse(buffer, text.size(), false).get(root);
    }
    if (error == simdjson::SUCCESS) {
        builder.reset();
        if (build(root, builder)) {
            result.value.emplace(builder.take());
            return result;
        }
        error = simdjson::DEPTH_ERROR;  // the builder refuses only depth
    }
    result.error = fast.errorMessage(error);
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

void writeInteger(Output& out, const Value& value) {
    out.reserve(24);
    char* d = out.cursor();
    out.advanceTo(value.isUnsigned() ? std::to_chars(d, d + 24, value.asUnsigned()).ptr
                                     : std::to_chars(d, d + 24, value.asInteger()).ptr);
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
            writeInteger(out, value);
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
