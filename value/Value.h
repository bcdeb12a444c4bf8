#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>  // bad_variant_access
#include <vector>

namespace pendra {

class Value;

using Array = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;

// A point in time, as seconds since 1970-01-01 UTC.
struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
};

// Insertion-ordered string-keyed dictionary. All entries live in one block behind a single
// pointer, so the type can be declared before Value is complete, a dictionary costs one
// allocation and Value stays small. A hash index is built once the dictionary grows past a
// handful of keys so large objects from a page stay linear to build.
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(std::initializer_list<std::pair<std::string, Value>> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    [[nodiscard]] std::size_t size() const { return block_ ? block_->size : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }

    // Room for n keys in all, so setting new keys up to that count does not reallocate.
    void reserve(std::size_t n);

    // The value under key, or nullptr.
    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value of an existing key in place (keeping its position) or appends.
    void set(std::string key, Value value);
    void set(std::string_view key, Value value);
    void set(const char* key, Value value);
    // set() for each pair in turn, moving the values out: a repeated key keeps its first
    // position and takes the last value.
    void setAll(std::span<const std::string_view> keys, std::span<Value> values);
    // The same with the i-th value given by make(i), so that it is built in place.
    template <typename Make>
    void setAllWith(std::span<const std::string_view> keys, Make&& make);
    bool erase(std::string_view key);

    [[nodiscard]] const std::string& keyAt(std::size_t i) const;
    [[nodiscard]] const Value& valueAt(std::size_t i) const;
    [[nodiscard]] Value& valueAt(std::size_t i);
    // The keys in order, gathered on first use; the reference stays valid until a key is
    // added or erased (or the dictionary goes away).
    [[nodiscard]] const std::vector<std::string>& keys() const;

    bool operator==(const Dictionary& other) const;

private:
    struct Entry;
    using Index = std::unordered_map<std::string_view, std::size_t>;

    // Header of the block; `capacity` entry slots follow it, the first `size` constructed.
    struct Block {
        std::size_t size;
        std::size_t capacity;
        Index* index;  // owned; set while there are more than a handful of keys
        std::atomic<std::vector<std::string>*> keys;  // owned; what keys() handed out
        Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    };

    [[nodiscard]] Entry* entries() const { return block_ ? block_->entries() : nullptr; }
    [[nodiscard]] std::optional<std::size_t> indexOf(std::string_view key) const;
    void grow(std::size_t capacity);
    void append(std::string&& key, Value&& value);
    void put(std::string_view key, Value&& value);
    bool startFresh(std::span<const std::string_view> keys);
    void keysChanged();
    void rebuildIndex();
    static void release(Block* block) noexcept;

    Block* block_ = nullptr;
};

// Everything that crosses the bridge or sits in a record.
class Value {
public:
    enum class Type { Null, Boolean, Integer, Double, String, Bytes, Array, Dictionary, Date };

    Value() noexcept : words_{} {}
    Value(std::nullptr_t) noexcept : words_{} {}
    Value(bool b) noexcept : words_{}, type_(Type::Boolean) { b_ = b; }
    Value(int i) noexcept : Value(static_cast<long long>(i)) {}
    Value(unsigned i) noexcept : Value(static_cast<long long>(i)) {}
    Value(long i) noexcept : Value(static_cast<long long>(i)) {}
    Value(long long i) noexcept : words_{}, type_(Type::Integer) {
        int_ = Int{static_cast<std::int64_t>(i), false};
    }
    // Unsigned 64-bit values above the signed range stay exact integers (see isUnsigned()).
    Value(unsigned long i) noexcept : Value(static_cast<unsigned long long>(i)) {}
    Value(unsigned long long i) noexcept : words_{}, type_(Type::Integer) {
        int_ = Int{static_cast<std::int64_t>(i), i > kInt64Max};
    }
    Value(double d) noexcept : words_{}, type_(Type::Double) { d_ = d; }
    Value(const char* s) : type_(Type::String) { new (&s_) std::string(s); }
    Value(std::string s) noexcept : type_(Type::String) { new (&s_) std::string(std::move(s)); }
    Value(std::string_view s) : type_(Type::String) { new (&s_) std::string(s); }
    Value(pendra::Bytes b) noexcept : type_(Type::Bytes) {
        new (&bytes_) pendra::Bytes(std::move(b));
    }
    Value(pendra::Array a) noexcept : type_(Type::Array) { new (&a_) pendra::Array(std::move(a)); }
    Value(pendra::Dictionary d) noexcept : type_(Type::Dictionary) {
        new (&dict_) pendra::Dictionary(std::move(d));
    }
    Value(pendra::Date d) noexcept : words_{}, type_(Type::Date) { date_ = d; }

    Value(const Value& other);
    Value(Value&& other) noexcept : type_(other.type_) { moveFrom(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (type_ >= Type::String && type_ <= Type::Dictionary) destroy();
    }

    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Boolean; }
    [[nodiscard]] bool isInteger() const { return type() == Type::Integer; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    // Booleans count as numbers, as boxed numbers do on the platforms the bridge came from.
    [[nodiscard]] bool isNumber() const { return isBool() || isInteger() || isDouble(); }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isBytes() const { return type() == Type::Bytes; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isDictionary() const { return type() == Type::Dictionary; }
    [[nodiscard]] bool isDate() const { return type() == Type::Date; }

    // An integer above the signed 64-bit range, kept as its unsigned 64 bits.
    [[nodiscard]] bool isUnsigned() const { return isInteger() && int_.aboveInt64; }

    // Checked accessors: callers test the type first (a mismatch throws bad_variant_access).
    [[nodiscard]] bool asBool() const { return expect(Type::Boolean).b_; }
    // An unsigned integer above the signed range reads as the largest signed one.
    [[nodiscard]] std::int64_t asInteger() const {
        const Int& i = expect(Type::Integer).int_;
        return i.aboveInt64 ? static_cast<std::int64_t>(kInt64Max) : i.value;
    }
    // Any integer from 0 up to 2^64 - 1; a negative one throws like a type mismatch.
    [[nodiscard]] std::uint64_t asUnsigned() const {
        const Int& i = expect(Type::Integer).int_;
        if (!i.aboveInt64 && i.value < 0) [[unlikely]] badAccess();
        return static_cast<std::uint64_t>(i.value);
    }
    [[nodiscard]] double asDouble() const { return expect(Type::Double).d_; }
    [[nodiscard]] const std::string& asString() const { return expect(Type::String).s_; }
    [[nodiscard]] std::string& asString() { return expect(Type::String).s_; }
    [[nodiscard]] const pendra::Bytes& asBytes() const { return expect(Type::Bytes).bytes_; }
    [[nodiscard]] const pendra::Array& asArray() const { return expect(Type::Array).a_; }
    [[nodiscard]] pendra::Array& asArray() { return expect(Type::Array).a_; }
    [[nodiscard]] const pendra::Dictionary& asDictionary() const {
        return expect(Type::Dictionary).dict_;
    }
    [[nodiscard]] pendra::Dictionary& asDictionary() { return expect(Type::Dictionary).dict_; }
    [[nodiscard]] pendra::Date asDate() const { return expect(Type::Date).date_; }

    // Lenient numeric readings of any number (booleans read as 0 or 1); `fallback` otherwise,
    // and for integerValue() also for numbers outside the signed 64-bit range.
    [[nodiscard]] double numberValue(double fallback = 0) const;
    [[nodiscard]] std::int64_t integerValue(std::int64_t fallback = 0) const;

    // Dictionary member or nullptr when this is not a dictionary or has no such key.
    [[nodiscard]] const Value* get(std::string_view key) const;

    // Numbers compare by numeric value across integer, double and boolean, like boxed numbers.
    bool operator==(const Value& other) const;

private:
    static constexpr unsigned long long kInt64Max = 0x7FFF'FFFF'FFFF'FFFFULL;

    // An integer; above the signed range `value` holds the unsigned bits.
    struct Int {
        std::int64_t value;
        bool aboveInt64;
    };

    [[noreturn]] static void badAccess();
    const Value& expect(Type type) const {
        if (type_ != type) [[unlikely]] badAccess();
        return *this;
    }
    Value& expect(Type type) {
        if (type_ != type) [[unlikely]] badAccess();
        return *this;
    }

    // Constructs the member of this (type_ already set) from other's, leaving other its type
    // with moved-from contents.
    void moveFrom(Value& other) noexcept {
        switch (other.type_) {
            case Type::String: new (&s_) std::string(std::move(other.s_)); break;
            case Type::Bytes: new (&bytes_) pendra::Bytes(std::move(other.bytes_)); break;
            case Type::Array: new (&a_) pendra::Array(std::move(other.a_)); break;
            case Type::Dictionary: new (&dict_) pendra::Dictionary(std::move(other.dict_)); break;
            default: std::memcpy(words_, other.words_, sizeof words_); break;  // plain data
        }
    }
    // Ends the lifetime of an owning member; type_ is left as it was.
    void destroy() noexcept {
        switch (type_) {
            case Type::String: s_.~basic_string(); break;
            case Type::Bytes: bytes_.~vector(); break;
            case Type::Array: a_.~vector(); break;
            case Type::Dictionary: dict_.~Dictionary(); break;
            default: break;
        }
    }

    // Plain data is kept with all of the storage set (the constructors clear it), so it can
    // be copied as a whole.
    union {
        std::uint64_t words_[4];
        bool b_;
        Int int_;
        double d_;
        std::string s_;
        pendra::Bytes bytes_;
        pendra::Array a_;
        pendra::Dictionary dict_;
        pendra::Date date_;
    };
    Type type_ = Type::Null;
};

struct Dictionary::Entry {
    std::string key;
    Value value;
};

template <typename Make>
void Dictionary::setAllWith(std::span<const std::string_view> keys, Make&& make) {
    const std::size_t n = keys.size();
    if (n == 0) return;
    if (!block_ && startFresh(keys)) {
        Entry* e = block_->entries();
        for (std::size_t i = 0; i < n; ++i) {
            new (e + i) Entry{std::string(keys[i]), make(i)};
            block_->size = i + 1;
        }
        return;
    }
    reserve(size() + n);
    for (std::size_t i = 0; i < n; ++i) put(keys[i], make(i));
}

// i < size(), so there is a block.
inline const std::string& Dictionary::keyAt(std::size_t i) const {
    return block_->entries()[i].key;
}
inline const Value& Dictionary::valueAt(std::size_t i) const { return block_->entries()[i].value; }
inline Value& Dictionary::valueAt(std::size_t i) { return block_->entries()[i].value; }

// The type name used in messages ("string", "dictionary", ...).
[[nodiscard]] const char* typeName(Value::Type type);

}  // namespace pendra
