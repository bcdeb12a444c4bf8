/*
 * Implements a tagged value and the insertion-ordered dictionary it can hold, which stores such
 * values in turn, so copying, comparing and destroying recurse through nested data. Lookups go
 * through indexOf(), which uses the hash index when there is one and scans otherwise; new keys end
 * in append() or in a block prepared by startFresh(). Entries, index and gathered key list hang
 * off one block, so a change of the keys has to bring the other two up to date.
 */
#include "value/Value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace pendra {

namespace {
// Dictionaries of up to 16 keys are scanned; the 17th key brings the index.
constexpr std::size_t kIndexThreshold = 16;
// append() doubles from here, so a dictionary filled key by key has room for 4, 8, 16, then 32.
constexpr std::size_t kFirstCapacity = 4;
}  // namespace

// On a 64-bit target the storage takes four words and the type tag, padded, a fifth: 4 * 8 + 8 =
// 40 bytes.
static_assert(sizeof(Value) <= 40, "Value should stay five words");

Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Value>> entries)
    : Dictionary() {
    // An upper bound when keys repeat: {a:1, b:2, a:3} reserves three slots and ends as a:3, b:2.
    reserve(entries.size());
    for (const auto& [key, value] : entries) set(key, value);
}

// Delegating first makes the destructor clean up if a copy throws half-way.
Dictionary::Dictionary(const Dictionary& other) : Dictionary() {
    const std::size_t n = other.size();
    if (n == 0) return;
    reserve(n);
    const Entry* from = other.entries();
    Entry* to = entries();
    for (std::size_t i = 0; i < n; ++i) {
        // The size goes up after each copy, so if the next one throws the destructor destroys just
        // the entries that exist.
        new (to + i) Entry(from[i]);
        ++block_->size;
    }
    if (n > kIndexThreshold) rebuildIndex();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    // The copy is complete before the old block is touched, so a throwing copy leaves this
    // dictionary as it was.
    if (this != &other) *this = Dictionary(other);
    return *this;
}

// Takes other's block before freeing the old one: other may be one of the old values.
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    if (this != &other) release(std::exchange(block_, std::exchange(other.block_, nullptr)));
    return *this;
}

Dictionary::~Dictionary() { release(block_); }

// The block is raw memory with only the first size slots constructed, so entries and header are
// destroyed by hand before the memory is returned.
void Dictionary::release(Block* block) noexcept {
    if (!block) return;
    Entry* e = block->entries();
    for (std::size_t i = 0; i < block->size; ++i) e[i].~Entry();
    delete block->index;
    delete block->keys.load(std::memory_order_relaxed);
    block->~Block();
    ::operator delete(block);
}

// Grows to exactly n, without doubling, and never shrinks; n = 0 on an empty dictionary allocates
// nothing.
void Dictionary::reserve(std::size_t n) {
    if (n > (block_ ? block_->capacity : 0)) grow(n);
}

// capacity must be at least the current size. The allocation comes first, so if it throws nothing
// has changed; moving the entries cannot throw.
void Dictionary::grow(std::size_t capacity) {
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
    auto* block = new (raw) Block{0, capacity, nullptr, {nullptr}};
    if (block_) {
        Entry* from = block_->entries();
        Entry* to = block->entries();
        const std::size_t n = block_->size;
        for (std::size_t i = 0; i < n; ++i) {
            new (to + i) Entry(std::move(from[i]));
            from[i].~Entry();
        }
        block->size = n;
        // Short keys live inside the string objects, so the old index's views are stale.
        delete block_->index;
        // The keys themselves are the same, so the gathered list moves along and references from
        // keys() survive growth.
        block->keys.store(block_->keys.load(std::memory_order_relaxed), std::memory_order_relaxed);
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = block;
    if (block_->size > kIndexThreshold) rebuildIndex();
}

// The index is only a shortcut: when present it maps every key, when absent lookups scan.
void Dictionary::rebuildIndex() {
    // The pointer is cleared before anything can throw, so a failed rebuild leaves a dictionary
    // that scans, not one with a dangling or partial index.
    delete block_->index;
    block_->index = nullptr;
    auto index = std::make_unique<Index>();
    index->reserve(block_->size * 2);
    const Entry* e = block_->entries();
    // The map's keys are views into the entries' strings, so entries must not move while the index
    // exists.
    for (std::size_t i = 0; i < block_->size; ++i) index->emplace(e[i].key, i);
    block_->index = index.release();
}

// Needs a block. Frees the gathered list, which ends the references keys() gave out earlier.
void Dictionary::keysChanged() {
    delete block_->keys.exchange(nullptr, std::memory_order_relaxed);
}

const std::vector<std::string>& Dictionary::keys() const {
    static const std::vector<std::string> none;
    if (!block_) return none;
    std::vector<std::string>* keys = block_->keys.load(std::memory_order_acquire);
    if (keys) return *keys;
    // Readers may race to gather them; the first to publish wins.
    auto gathered = std::make_unique<std::vector<std::string>>();
    gathered->reserve(block_->size);
    const Entry* e = block_->entries();
    for (std::size_t i = 0; i < block_->size; ++i) gathered->push_back(e[i].key);
    // Release ordering makes the filled vector visible to readers that load the pointer. On
    // failure the exchange puts the winner's pointer in keys, and the local list is freed on
    // return.
    if (block_->keys.compare_exchange_strong(keys, gathered.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        return *gathered.release();
    }
    return *keys;
}

std::optional<std::size_t> Dictionary::indexOf(std::string_view key) const {
    if (!block_) return std::nullopt;
    if (block_->index) {
        auto it = block_->index->find(key);
        if (it == block_->index->end()) return std::nullopt;
        return it->second;
    }
    const Entry* e = block_->entries();
    for (std::size_t i = 0; i < block_->size; ++i) {
        if (e[i].key == key) return i;
    }
    return std::nullopt;
}

const Value* Dictionary::find(std::string_view key) const {
    auto i = indexOf(key);
    return i ? &block_->entries()[*i].value : nullptr;
}

Value* Dictionary::find(std::string_view key) {
    auto i = indexOf(key);
    return i ? &block_->entries()[*i].value : nullptr;
}

// key is not present yet.
void Dictionary::append(std::string&& key, Value&& value) {
    const std::size_t n = size();
    const std::size_t capacity = block_ ? block_->capacity : 0;
    // The 17th key finds 16 slots full and grows to 32; grow() builds no index for 16 entries, so
    // the branch further down does it.
    if (n == capacity) grow(capacity ? capacity * 2 : kFirstCapacity);
    new (block_->entries() + n) Entry{std::move(key), std::move(value)};
    block_->size = n + 1;
    if (block_->keys.load(std::memory_order_relaxed)) keysChanged();
    if (Index* index = block_->index) {
        try {
            index->emplace(block_->entries()[n].key, n);
        } catch (...) {
            // An index lacking this key would report it absent, so it is dropped. The entry stays,
            // although the exception goes on to the caller.
            delete index;
            block_->index = nullptr;
            throw;
        }
    } else if (n + 1 > kIndexThreshold) {
        rebuildIndex();
    }
}

// Looks up by view, so a string is built just for a new key, and before append() can move the
// entries.
void Dictionary::put(std::string_view key, Value&& value) {
    if (auto i = indexOf(key)) {
        block_->entries()[*i].value = std::move(value);
        return;
    }
    append(std::string(key), std::move(value));
}

void Dictionary::set(std::string key, Value value) {
    if (auto i = indexOf(key)) {
        block_->entries()[*i].value = std::move(value);
        return;
    }
    append(std::move(key), std::move(value));
}

void Dictionary::set(std::string_view key, Value value) { put(key, std::move(value)); }

// Without this overload a string literal would convert equally well to std::string and
// std::string_view, and the call would be ambiguous.
void Dictionary::set(const char* key, Value value) { put(key, std::move(value)); }

namespace {

// True when two of the keys are equal; quadratic, for a handful of keys.
bool anyRepeated(std::span<const std::string_view> keys) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (keys[i].size() == keys[j].size() && keys[i] == keys[j]) return true;
        }
    }
    return false;
}

}  // namespace

// A fresh small dictionary with distinct keys (what an object in JSON text nearly always is)
// gets an exactly sized block and is then filled in order without further checks.
bool Dictionary::startFresh(std::span<const std::string_view> keys) {
    // At most 16 keys means at most 120 pairs to compare, and no index to build. Refusal changes
    // nothing, and the caller then sets the keys one by one.
    if (keys.size() > kIndexThreshold || anyRepeated(keys)) return false;
    grow(keys.size());
    return true;
}

void Dictionary::setAll(std::span<const std::string_view> keys, std::span<Value> values) {
    // Surplus keys or values are ignored.
    const std::size_t n = std::min(keys.size(), values.size());
    setAllWith(keys.first(n), [values](std::size_t i) { return std::move(values[i]); });
}

bool Dictionary::erase(std::string_view key) {
    auto found = indexOf(key);
    if (!found) return false;
    Entry* e = block_->entries();
    const std::size_t n = block_->size;
    // Closes the gap by shifting later entries down one place, which keeps insertion order:
    // erasing b from a, b, c moves c to position 1.
    for (std::size_t j = *found; j + 1 < n; ++j) e[j] = std::move(e[j + 1]);
    e[n - 1].~Entry();
    block_->size = n - 1;
    keysChanged();
    // Positions and key strings have shifted, so the old index is useless. Going from 17 keys to
    // 16 leaves none, and lookups scan again.
    delete block_->index;
    block_->index = nullptr;
    if (n - 1 > kIndexThreshold) rebuildIndex();
    return true;
}

// Order does not matter. Keys are distinct on both sides, so with equal sizes it is enough to find
// each of ours in the other.
bool Dictionary::operator==(const Dictionary& other) const {
    const std::size_t n = size();
    if (n != other.size()) return false;
    const Entry* e = entries();
    for (std::size_t i = 0; i < n; ++i) {
        const Value* theirs = other.find(e[i].key);
        if (!theirs || !(*theirs == e[i].value)) return false;
    }
    return true;
}

Value::Value(const Value& other) : type_(other.type_) {
    switch (other.type_) {
        case Type::String: new (&s_) std::string(other.s_); break;
        case Type::Bytes: new (&bytes_) pendra::Bytes(other.bytes_); break;
        case Type::Array: new (&a_) pendra::Array(other.a_); break;
        case Type::Dictionary: new (&dict_) pendra::Dictionary(other.dict_); break;
        default: std::memcpy(words_, other.words_, sizeof words_); break;  // plain data
    }
}

Value& Value::operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
}

// Equal types hand over to the member's own move assignment; otherwise the old member is destroyed
// and a new one constructed. other keeps its type with moved-from contents.
Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (type_ == other.type_) {
        switch (type_) {
            case Type::String: s_ = std::move(other.s_); return *this;
            case Type::Bytes: bytes_ = std::move(other.bytes_); return *this;
            case Type::Array: a_ = std::move(other.a_); return *this;
            case Type::Dictionary: dict_ = std::move(other.dict_); return *this;
            default: std::memcpy(words_, other.words_, sizeof words_); return *this;
        }
    }
    // other may live inside what this owns (v = std::move(v.asArray()[0])): take it first.
    Value taken(std::move(other));
    // Relies on String to Dictionary being adjacent in Type; the plain types own nothing and need
    // no destruction.
    if (type_ >= Type::String && type_ <= Type::Dictionary) destroy();
    type_ = taken.type_;
    moveFrom(taken);
    return *this;
}

void Value::badAccess() { throw std::bad_variant_access(); }

double Value::numberValue(double fallback) const {
    switch (type()) {
        case Type::Boolean: return asBool() ? 1.0 : 0.0;
        case Type::Integer:
            // asInteger() would cap a value above 2^63 - 1, so such values are converted from
            // their unsigned bits.
            return isUnsigned() ? static_cast<double>(asUnsigned())
                                : static_cast<double>(asInteger());
        case Type::Double: return asDouble();
        default: return fallback;
    }
}

std::int64_t Value::integerValue(std::int64_t fallback) const {
    switch (type()) {
        case Type::Boolean: return asBool() ? 1 : 0;
        case Type::Integer: return isUnsigned() ? fallback : asInteger();
        case Type::Double: {
            double d = asDouble();
            // Converting a double that does not fit is undefined, so the limits sit just inside
            // 2^63, about 9.223e18. Written as a negation, the test also catches NaN. What passes
            // is cut toward zero: -2.7 gives -2.
            if (!(d >= -9.2e18 && d <= 9.2e18)) return fallback;
            return static_cast<std::int64_t>(d);
        }
        default: return fallback;
    }
}

// Checks the type first, because asDictionary() would throw on anything else.
const Value* Value::get(std::string_view key) const {
    if (!isDictionary()) return nullptr;
    return asDictionary().find(key);
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        if (isDouble() || other.isDouble()) return numberValue() == other.numberValue();
        // The unsigned flag is set just for values above 2^63 - 1, so a flagged integer cannot
        // equal an unflagged one or a boolean.
        if (isUnsigned() || other.isUnsigned()) {
            return isUnsigned() && other.isUnsigned() && asUnsigned() == other.asUnsigned();
        }
        // Booleans read as 0 or 1 here, so true equals 1 but not 2.
        return integerValue() == other.integerValue();
    }
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::Null: return true;
        case Type::String: return s_ == other.s_;
        case Type::Bytes: return bytes_ == other.bytes_;
        case Type::Array: return a_ == other.a_;
        case Type::Dictionary: return dict_ == other.dict_;
        case Type::Date: return date_ == other.date_;
        default: return false;  // numbers are handled above
    }
}

const char* typeName(Value::Type type) {
    switch (type) {
        case Value::Type::Null: return "null";
        case Value::Type::Boolean: return "boolean";
        case Value::Type::Integer: return "integer";
        case Value::Type::Double: return "double";
        case Value::Type::String: return "string";
        case Value::Type::Bytes: return "bytes";
        case Value::Type::Array: return "array";
        case Value::Type::Dictionary: return "dictionary";
        case Value::Type::Date: return "date";
    }
    // Reached just by a number cast to Type that matches no enumerator.
    return "unknown";
}

}  // namespace pendra
