#include "host/PDRInfoPlist.h"

#include <expat.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

namespace pendra {

namespace {

// Far beyond any real Info.plist, and low enough that the parser's recursion stays well
// inside the main thread's stack: libplist descends once per level without a limit of its own.
constexpr std::size_t kMaxSize = 16 * 1024 * 1024;
constexpr std::size_t kMaxDepth = 512;
constexpr std::uint64_t kMaxBinaryObjects = 16 * 1024;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property list dates.
constexpr double kPlistEpoch = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
struct ExpatDeleter {
    void operator()(XML_Parser expat) const { XML_ParserFree(expat); }
};

// Checks an XML property list with expat before libplist builds its tree: whether it is
// well-formed and nests no deeper than kMaxDepth. Returns why it is refused, or an empty
// string.
std::string checkXml(std::string_view data) {
    struct Probe {
        XML_Parser expat;
        std::size_t depth = 0;
        bool tooDeep = false;
    };
    std::unique_ptr<XML_ParserStruct, ExpatDeleter> expat(XML_ParserCreate(nullptr));
    if (!expat) throw std::bad_alloc();
    Probe probe{expat.get()};
    XML_SetUserData(expat.get(), &probe);
    XML_SetElementHandler(
        expat.get(),
        [](void* userData, const XML_Char*, const XML_Char**) {
            auto& p = *static_cast<Probe*>(userData);
            if (++p.depth > kMaxDepth) {
                p.tooDeep = true;
                XML_StopParser(p.expat, XML_FALSE);
            }
        },
        [](void* userData, const XML_Char*) { --static_cast<Probe*>(userData)->depth; });
    if (XML_Parse(expat.get(), data.data(), static_cast<int>(data.size()), XML_TRUE) ==
        XML_STATUS_OK) {
        return {};
    }
    if (probe.tooDeep) return "the property list nests too deeply";
    return "not a property list: " + std::string(XML_ErrorString(XML_GetErrorCode(expat.get()))) +
           " at line " + std::to_string(XML_GetCurrentLineNumber(expat.get()));
}

// A binary property list nests at most as deep as it has objects; its trailer says how many.
// Checks the trailer before libplist builds its tree. Returns why it is refused, or an empty
// string.
std::string checkBinary(std::string_view data) {
    constexpr std::size_t kHeaderSize = 8;
    constexpr std::size_t kTrailerSize = 32;
    if (data.size() < kHeaderSize + kTrailerSize) return "not a property list";
    const std::size_t trailer = data.size() - kTrailerSize;
    auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(data[at]); };
    auto numberAt = [&](std::size_t at) {
        std::uint64_t number = 0;
        for (std::size_t i = 0; i < 8; ++i) number = number << 8 | byteAt(at + i);
        return number;
    };
    const std::uint8_t offsetSize = byteAt(trailer + 6);
    const std::uint64_t objectCount = numberAt(trailer + 8);
    const std::uint64_t offsetTable = numberAt(trailer + 24);
    // The offset table lies between the header and the trailer, one entry per object.
    if (offsetSize < 1 || offsetSize > 8 || offsetTable < kHeaderSize || offsetTable > trailer ||
        objectCount > (trailer - offsetTable) / offsetSize) {
        return "not a property list";
    }
    if (objectCount > kMaxBinaryObjects) return "the property list has too many objects";
    return {};
}

// Converts `node` into `out`; false when it nests deeper than kMaxDepth.
bool convert(plist_t node, std::size_t depth, Value& out) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            out = Value(value != 0);
            return true;
        }
        case PLIST_UINT:
        case PLIST_UID: {
            // libplist keeps a negative integer as its two's complement.
            std::uint64_t value = 0;
            if (plist_get_node_type(node) == PLIST_UID) {
                plist_get_uid_val(node, &value);
            } else {
                plist_get_uint_val(node, &value);
            }
            out = Value(static_cast<std::int64_t>(value));
            return true;
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            out = Value(value);
            return true;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            out = Value(text != nullptr ? std::string(text, length) : std::string());
            return true;
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            out = Value(Date{kPlistEpoch + seconds + microseconds / 1e6});
            return true;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const auto* bytes =
                reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
            out = Value(Bytes(bytes, bytes + length));
            return true;
        }
        case PLIST_ARRAY: {
            if (depth >= kMaxDepth) return false;
            Array array;
            array.reserve(plist_array_get_size(node));
            plist_array_iter raw = nullptr;
            plist_array_new_iter(node, &raw);
            std::unique_ptr<void, MallocDeleter> iter(raw);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, raw, &item);
                if (item == nullptr) break;
                if (!convert(item, depth + 1, array.emplace_back())) return false;
            }
            out = Value(std::move(array));
            return true;
        }
        case PLIST_DICT: {
            if (depth >= kMaxDepth) return false;
            Dictionary dictionary;
            plist_dict_iter raw = nullptr;
            plist_dict_new_iter(node, &raw);
            std::unique_ptr<void, MallocDeleter> iter(raw);
            for (;;) {
                char* rawKey = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, raw, &rawKey, &item);
                std::unique_ptr<char, MallocDeleter> key(rawKey);
                if (item == nullptr) break;
                Value value;
                if (!convert(item, depth + 1, value)) return false;
                dictionary.set(key ? std::string(key.get()) : std::string(), std::move(value));
            }
            out = Value(std::move(dictionary));
            return true;
        }
        case PLIST_NONE:
            break;
    }
    out = Value();
    return true;
}

}  // namespace

std::optional<PDRInfoPlist> PDRInfoPlist::fromFile(const std::filesystem::path& file,
                                                   std::string& error) {
    auto fail = [&](std::string_view why) -> std::optional<PDRInfoPlist> {
        error = file.string() + ": " + std::string(why);
        return std::nullopt;
    };
    std::error_code code;
    if (!std::filesystem::is_regular_file(file, code)) return fail("no such file");
    std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code) return fail(code.message());
    if (size > kMaxSize) return fail("the property list is too large");

    std::ifstream stream(file, std::ios::binary);
    std::string data(size, '\0');
    if (!stream.read(data.data(), static_cast<std::streamsize>(size))) {
        return fail("the file could not be read");
    }
    std::optional<PDRInfoPlist> plist = fromData(data, error);
    if (!plist) return fail(error);
    return plist;
}

std::optional<PDRInfoPlist> PDRInfoPlist::fromData(std::string_view data, std::string& error) {
    auto fail = [&](std::string why) -> std::optional<PDRInfoPlist> {
        error = std::move(why);
        return std::nullopt;
    };
    if (data.empty()) return fail("the property list is empty");
    if (data.size() > kMaxSize) return fail("the property list is too large");
    auto length = static_cast<std::uint32_t>(data.size());
    std::string refusal = plist_is_binary(data.data(), length) ? checkBinary(data) : checkXml(data);
    if (!refusal.empty()) return fail(std::move(refusal));

    plist_t raw = nullptr;
    plist_from_memory(data.data(), length, &raw);
    std::unique_ptr<void, PlistDeleter> root(raw);
    if (!root) return fail("not a property list");
    if (plist_get_node_type(root.get()) != PLIST_DICT) {
        return fail("the root of the property list is not a dictionary");
    }
    Value entries;
    if (!convert(root.get(), 0, entries)) return fail("the property list nests too deeply");
    return PDRInfoPlist(std::move(entries.asDictionary()));
}

std::optional<std::string> PDRInfoPlist::stringEntry(std::string_view key) const {
    const Value* value = entries_.find(key);
    if (value == nullptr || !value->isString()) return std::nullopt;
    return value->asString();
}

std::vector<std::string> PDRInfoPlist::supportedInterfaceOrientations() const {
    std::vector<std::string> orientations;
    const Value* list = entries_.find("UISupportedInterfaceOrientations");
    if (list == nullptr || !list->isArray()) return orientations;
    for (const Value& item : list->asArray()) {
        if (item.isString()) orientations.push_back(item.asString());
    }
    return orientations;
}

std::optional<std::string> PDRInfoPlist::launchStoryboardName() const {
    return stringEntry("UILaunchStoryboardName");
}

bool PDRInfoPlist::applicationExitsOnSuspend() const {
    const Value* value = entries_.find("UIApplicationExitsOnSuspend");
    return value != nullptr && value->isNumber() && value->integerValue() != 0;
}

std::optional<std::string> PDRInfoPlist::bundleDisplayName() const {
    return stringEntry("CFBundleDisplayName");
}

std::optional<std::string> PDRInfoPlist::bundleExecutable() const {
    return stringEntry("CFBundleExecutable");
}

std::optional<std::string> PDRInfoPlist::bundleIdentifier() const {
    return stringEntry("CFBundleIdentifier");
}

std::optional<std::string> PDRInfoPlist::firstURLScheme() const {
    const Value* types = entries_.find("CFBundleURLTypes");
    if (types == nullptr || !types->isArray() || types->asArray().empty()) return std::nullopt;
    const Value* schemes = types->asArray().front().get("CFBundleURLSchemes");
    if (schemes == nullptr || !schemes->isArray()) return std::nullopt;
    for (const Value& scheme : schemes->asArray()) {
        if (scheme.isString()) return scheme.asString();
    }
    return std::nullopt;
}

bool PDRInfoPlist::viewControllerBasedStatusBarAppearance() const {
    const Value* value = entries_.find("UIViewControllerBasedStatusBarAppearance");
    if (value == nullptr || !value->isNumber()) return true;
    return value->numberValue() != 0;
}

}  // namespace pendra
