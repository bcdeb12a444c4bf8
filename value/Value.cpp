#include "value/Value.h"

#include <limits>

namespace pendra {

namespace {
constexpr std::size_t kIndexThreshold = 16;
}

Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

Dictionary::Dictionary(const Dictionary& other) : keys_(other.keys_), values_(other.values_) {
    if (other.index_) rebuildIndex();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        keys_ = other.keys_;
        values_ = other.values_;
        index_.reset();
        if (keys_.size() > kIndexThreshold) rebuildIndex();
    }
    return *this;
}

Dictionary::~Dictionary() = default;

std::optional<std::size_t> Dictionary::indexOf(std::string_view key) const {
    if (index_) {
        auto it = index_->find(key);
        if (it == index_->end()) return std::nullopt;
        return it->second;
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return i;
    }
    return std::nullopt;
}

void Dictionary::rebuildIndex() {
    index_ = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
    index_->reserve(keys_.size() * 2);
    for (std::size_t i = 0; i < keys_.size(); ++i) index_->emplace(keys_[i], i);
}

const Value* Dictionary::find(std::string_view key) const {
    auto i = indexOf(key);
    return i ? &values_[*i] : nullptr;
}

Value* Dictionary::find(std::string_view key) {
    auto i = indexOf(key);
    return i ? &values_[*i] : nullptr;
}

const Value& Dictionary::valueAt(std::size_t i) const { return values_[i]; }
Value& Dictionary::valueAt(std::size_t i) { return values_[i]; }

void Dictionary::set(std::string key, Value value) {
    if (auto i = indexOf(key)) {
        values_[*i] = std::move(value);
        return;
    }
    // Growing the key vector moves its strings; short strings live inline, so the index's
    // views would dangle. Drop the index whenever storage moves and rebuild it.
    bool reallocates = keys_.size() == keys_.capacity();
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
    if (index_ && !reallocates) {
        index_->emplace(keys_.back(), keys_.size() - 1);
    } else if (keys_.size() > kIndexThreshold) {
        rebuildIndex();
    }
}

bool Dictionary::erase(std::string_view key) {
    auto i = indexOf(key);
    if (!i) return false;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(*i));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(*i));
    index_.reset();
    if (keys_.size() > kIndexThreshold) rebuildIndex();
    return true;
}

bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const Value* theirs = other.find(keys_[i]);
        if (!theirs || !(*theirs == values_[i])) return false;
    }
    return true;
}

Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}

Value::Value(unsigned long long i) {
    if (i > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        v_ = static_cast<double>(i);
    } else {
        v_ = static_cast<std::int64_t>(i);
    }
}

double Value::numberValue(double fallback) const {
    switch (type()) {
        case Type::Boolean: return asBool() ? 1.0 : 0.0;
        case Type::Integer: return static_cast<double>(asInteger());
        case Type::Double: return asDouble();
        default: return fallback;
    }
}

std::int64_t Value::integerValue(std::int64_t fallback) const {
    switch (type()) {
        case Type::Boolean: return asBool() ? 1 : 0;
        case Type::Integer: return asInteger();
        case Type::Double: {
            double d = asDouble();
            if (!(d >= -9.2e18 && d <= 9.2e18)) return fallback;
            return static_cast<std::int64_t>(d);
        }
        default: return fallback;
    }
}

const Value* Value::get(std::string_view key) const {
    if (!isDictionary()) return nullptr;
    return asDictionary().find(key);
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        if (isDouble() || other.isDouble()) return numberValue() == other.numberValue();
        return integerValue() == other.integerValue();
    }
    return v_ == other.v_;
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
    return "unknown";
}

}  // namespace pendra
