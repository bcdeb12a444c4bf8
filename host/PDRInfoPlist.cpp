/*
 * Turns the bytes of a property list into a PDRInfoPlist whose getters look up entries in one
 * dictionary. fromFile reads the file and hands its bytes to fromData, which first checks them
 * with checkXml or BinaryCheck, then lets libplist build its tree, and lastly copies that tree
 * into Values with convert. The checks have to come first, because libplist sets no bound of its
 * own on nesting or on the growth of shared objects. A failure comes back as nullopt with the
 * reason in the error text.
 */
#include "host/PDRInfoPlist.h"

#include <expat.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace pendra {

namespace {

// Far beyond any real Info.plist, and low enough that the parser's recursion stays well
// inside the main thread's stack: libplist descends once per level without a limit of its own.
constexpr std::size_t kMaxSize = 16 * 1024 * 1024;
// Three walks share this limit: checkXml counts open elements, while BinaryCheck and convert count
// the containers above the object they are at.
constexpr std::size_t kMaxDepth = 512;
// Bounds the per-object tables of BinaryCheck: 16384 weights of 8 bytes take 128 KiB.
constexpr std::uint64_t kMaxBinaryObjects = 16 * 1024;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property list dates.
constexpr double kPlistEpoch = 978307200;

// plist_t is a void pointer, so a unique_ptr<void> with this deleter owns a whole tree through its
// root.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
// For the iterators and dictionary keys that libplist allocates and leaves to the caller to free.
struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
struct ExpatDeleter {
    void operator()(XML_Parser expat) const { XML_ParserFree(expat); }
};

// libplist converts a date to whole seconds since 2001 as a 32-bit number; a date outside
// that range would overflow the conversion.
constexpr double kMinPlistSeconds = -2147483648.0;
constexpr double kMaxPlistSeconds = 2147483647.0;
constexpr const char* kDateOutOfRange =
    "the property list holds a date before 1933 or after 2068, or one not written as "
    "YYYY-MM-DDTHH:MM:SSZ";

// libplist copies an object once for every reference to it, so a small binary property list
// whose containers share their children expands exponentially. This bounds what the expanded
// tree may weigh: each node counts for kNodeWeight bytes plus its own encoded bytes.
constexpr std::uint64_t kMaxExpandedWeight = 32 * 1024 * 1024;
// At 64 bytes or more per node, the limit admits at most 524288 nodes after expansion.
constexpr std::uint64_t kNodeWeight = 64;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is taken to start in March, so that a leap day falls at its very end. January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days since 1 March: the fraction yields the month lengths 31, 30, 31, 30, 31 in turn. April
    // gives 155 / 5 = 31, January 1532 / 5 = 306.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2001-01-01 the year becomes 2000, the era 5 and the day of the era 306: 730485 + 306 -
    // 719468 = 11323.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Whether the text of a <date> element is a date libplist can convert: the form
// YYYY-MM-DDTHH:MM:SSZ (the Z optional) within the 32-bit range of seconds around 2001.
bool readableXmlDate(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    // The length is tested first, which keeps the fixed positions here and in the field reader
    // within the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    // Reads a run of decimal digits into out; signs and blanks are refused, which a library number
    // parser might let through.
    auto field = [&](std::size_t at, std::size_t length, unsigned& out) {
        out = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day) || !field(11, 2, hour) ||
        !field(14, 2, minute) || !field(17, 2, second)) {
        return false;
    }
    // The day is not compared with the month's length: 30 February counts on into March, which is
    // close enough for the range test, the sole use of the result.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    // For 2001-01-01T00:00:00Z this is 11323 * 86400 - 978307200 = 0, the middle of the allowed
    // range.
    const double seconds = static_cast<double>(daysFromCivil(year, month, day)) * 86400 +
                           hour * 3600.0 + minute * 60.0 + second - kPlistEpoch;
    return seconds >= kMinPlistSeconds && seconds <= kMaxPlistSeconds;
}

// Checks an XML property list with expat before libplist builds its tree: whether it is
// well-formed, nests no deeper than kMaxDepth and holds only dates libplist can convert.
// Returns why it is refused, or an empty string.
std::string checkXml(std::string_view data) {
    // State shared by the expat callbacks, which are plain functions and get it through the user
    // data pointer. It has to outlive the XML_Parse call.
    struct Probe {
        XML_Parser expat = nullptr;
        std::size_t depth = 0;
        bool tooDeep = false;
        bool inDate = false;
        bool badDate = false;
        std::string date;
    };
    std::unique_ptr<XML_ParserStruct, ExpatDeleter> expat(XML_ParserCreate(nullptr));
    if (!expat) throw std::bad_alloc();
    Probe probe;
    probe.expat = expat.get();
    XML_SetUserData(expat.get(), &probe);
    XML_SetElementHandler(
        expat.get(),
        [](void* userData, const XML_Char* name, const XML_Char**) {
            auto& p = *static_cast<Probe*>(userData);
            // Leaf elements and the outer plist element count too, so this limit is reached a
            // little sooner than one on containers alone.
            if (++p.depth > kMaxDepth) {
                p.tooDeep = true;
                // XML_FALSE makes the stop final: XML_Parse then reports an error, and the flag
                // set just before tells why.
                XML_StopParser(p.expat, XML_FALSE);
            }
            p.inDate = std::string_view(name) == "date";
            p.date.clear();
        },
        [](void* userData, const XML_Char*) {
            auto& p = *static_cast<Probe*>(userData);
            --p.depth;
            // The text is judged at the end tag because expat may deliver it in pieces. An empty
            // date element fails as well, since its text lacks the 19 characters.
            if (p.inDate && !readableXmlDate(p.date)) {
                p.badDate = true;
                XML_StopParser(p.expat, XML_FALSE);
            }
            p.inDate = false;
        });
    XML_SetCharacterDataHandler(expat.get(), [](void* userData, const XML_Char* text, int length) {
        auto& p = *static_cast<Probe*>(userData);
        // Anything longer than a date is no date.
        if (p.inDate && p.date.size() < 64) p.date.append(text, static_cast<std::size_t>(length));
    });
    // The cast to int is exact because fromData has already limited the size to 16 MiB. XML_TRUE
    // says that no more data follows, so an unclosed element is an error.
    if (XML_Parse(expat.get(), data.data(), static_cast<int>(data.size()), XML_TRUE) ==
        XML_STATUS_OK) {
        return {};
    }
    // The flags are asked before expat's own error code, which after a stop would merely say that
    // parsing was aborted.
    if (probe.tooDeep) return "the property list nests too deeply";
    if (probe.badDate) return kDateOutOfRange;
    return "not a property list: " + std::string(XML_ErrorString(XML_GetErrorCode(expat.get()))) +
           " at line " + std::to_string(XML_GetCurrentLineNumber(expat.get()));
}

// Walks the objects of a binary property list through its offset table before libplist
// builds its tree: checks every reference, refuses cycles, dates libplist cannot convert and
// lists whose expanded tree would outgrow kMaxExpandedWeight.
class BinaryCheck {
  public:
    // Keeps a view and no copy, so the bytes must stay in place until run returns.
    explicit BinaryCheck(std::string_view data) : data_(data) {}

    // Why the list is refused, or an empty string.
    std::string run() {
        constexpr std::size_t kHeaderSize = 8;
        constexpr std::size_t kTrailerSize = 32;
        if (data_.size() < kHeaderSize + kTrailerSize) return kNotAPlist;
        const std::size_t trailer = data_.size() - kTrailerSize;
        // The trailer is the last 32 bytes: the width of an offset at byte 6, the width of a
        // reference at 7, then the object count, the root's index and the position of the offset
        // table as 8-byte numbers. The size test above keeps these reads within the data.
        offsetSize_ = byteAt(trailer + 6);
        referenceSize_ = byteAt(trailer + 7);
        // The count comes straight from the data, so the test below divides the room for the table
        // instead of multiplying the count, which could wrap. With 100 bytes of room and 2-byte
        // offsets, 50 objects pass and 51 do not.
        objectCount_ = numberAt(trailer + 8, 8);
        const std::uint64_t top = numberAt(trailer + 16, 8);
        offsetTable_ = numberAt(trailer + 24, 8);
        // The offset table lies between the header and the trailer, one entry per object.
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 ||
            offsetTable_ < kHeaderSize || offsetTable_ > trailer ||
            objectCount_ > (trailer - offsetTable_) / offsetSize_ || top >= objectCount_) {
            return kNotAPlist;
        }
        // Refused before the tables are sized by this number.
        if (objectCount_ > kMaxBinaryObjects) return "the property list has too many objects";
        weights_.assign(objectCount_, kUnvisited);
        holdsNul_.assign(objectCount_, false);
        std::uint64_t total = 0;
        // The walk starts at the root; an object that nothing reachable refers to is not examined.
        if (!weigh(top, 0, total)) return refusal_;
        return {};
    }

  private:
    static constexpr const char* kNotAPlist = "not a property list";
    // The two highest values serve as marks in weights_. A real weight cannot collide with them,
    // as it is held far below by kMaxExpandedWeight.
    static constexpr std::uint64_t kUnvisited = ~std::uint64_t{0};
    static constexpr std::uint64_t kVisiting = kUnvisited - 1;

    std::uint8_t byteAt(std::size_t at) const { return static_cast<std::uint8_t>(data_[at]); }
    std::uint64_t numberAt(std::size_t at, std::size_t size) const {
        std::uint64_t number = 0;
        // Big-endian: the bytes 01 02 give 258. Callers pass at most 8 bytes and must have made
        // sure that they lie within the data.
        for (std::size_t i = 0; i < size; ++i) number = number << 8 | byteAt(at + i);
        return number;
    }

    // Returns false so that a check can refuse in one statement; the recursion passes the false up
    // to run, which hands out the reason.
    bool refuse(const char* why) {
        refusal_ = why;
        return false;
    }

    // The encoded bytes of the object at `at` must lie before the offset table.
    bool fits(std::uint64_t at, std::uint64_t size) const {
        // Subtracting avoids at + size, which could wrap for a huge size. With the table at 100,
        // an object body at 90 may take 10 bytes but not 11.
        return at <= offsetTable_ && size <= offsetTable_ - at;
    }

    // Sets `weight` to the expanded weight of object `index`, reached through `depth`
    // containers; false when refused.
    bool weigh(std::uint64_t index, std::size_t depth, std::uint64_t& weight) {
        // Indices come from the data, so this has to precede the look-ups in weights_.
        if (index >= objectCount_) return refuse(kNotAPlist);
        if (depth > kMaxDepth) return refuse("the property list nests too deeply");
        // An object still marked as being visited is one of its own ancestors, hence a cycle.
        if (weights_[index] == kVisiting) return refuse("the property list contains itself");
        // A shared object is walked once, yet each reference adds its full weight to the parent.
        // That measures the expanded tree without taking the time to expand it.
        if (weights_[index] != kUnvisited) {
            weight = weights_[index];
            return true;
        }
        weights_[index] = kVisiting;
        std::uint64_t at = numberAt(offsetTable_ + index * offsetSize_, offsetSize_);
        // The first 8 bytes are the header, so no object can start there.
        if (at < 8 || !fits(at, 1)) return refuse(kNotAPlist);
        const std::uint8_t marker = byteAt(at);
        // The high half of the marker is the type, the low half a count or size: 0x53 is an ASCII
        // string of three characters.
        const std::uint8_t type = marker >> 4;
        std::uint64_t count = marker & 0x0F;
        std::uint64_t body = at + 1;
        // A count of 15 is followed by an integer object holding the real count.
        if ((type >= 0x4 && type <= 0x6) || type >= 0xA) {
            // The bytes 5F 10 14 are a string whose count follows: 0x10 announces an integer of
            // 2^0 = 1 byte, 0x14 makes the count 20, and the body starts right after it.
            if (count == 0x0F) {
                if (!fits(body, 1) || (byteAt(body) >> 4) != 0x1) return refuse(kNotAPlist);
                const std::size_t size = std::size_t{1} << (byteAt(body) & 0x0F);
                if (size > 8 || !fits(body + 1, size)) return refuse(kNotAPlist);
                count = numberAt(body + 1, size);
                body += 1 + size;
            }
        }
        // Such an object could not fit before the table even at one byte per item. Refusing it
        // here also keeps the doublings below from overflowing.
        if (type >= 0x4 && count > offsetTable_) return refuse(kNotAPlist);
        std::uint64_t own = 0;         // encoded bytes after the marker
        std::uint64_t references = 0;  // child references after the marker and count
        switch (type) {
            case 0x0:  // null, booleans, fill
                break;
            case 0x1:  // integer
            case 0x2:  // real
                // The low half is an exponent: marker 0x12 has 2^2 = 4 bytes.
                own = std::uint64_t{1} << count;
                break;
            case 0x3:  // date
                own = 8;
                // The general size test comes after the switch, too late for the date, whose bytes
                // are read right here.
                if (!fits(body, own)) return refuse(kNotAPlist);
                if (!dateInRange(body)) return refuse(kDateOutOfRange);
                break;
            case 0x4:  // data
            case 0x5:  // ASCII string
                own = count;
                break;
            case 0x6:  // UTF-16 string
                own = count * 2;
                // The fits condition guards the reads, since the size is otherwise tested after
                // the switch. Both bytes of a unit must be zero: 00 41 is the letter A.
                for (std::uint64_t unit = 0; unit < count && fits(body, own); ++unit) {
                    if (byteAt(body + 2 * unit) == 0 && byteAt(body + 2 * unit + 1) == 0) {
                        holdsNul_[index] = true;
                        break;
                    }
                }
                break;
            case 0x8:  // UID
                // A UID stores its length less one, so marker 0x80 has a single byte.
                own = count + 1;
                break;
            case 0xA:  // array
            case 0xC:  // set
                references = count;
                break;
            case 0xD:  // dictionary: keys, then values
                // Marker 0xD2 has four references: two keys, then their two values.
                references = count * 2;
                break;
            default:
                return refuse(kNotAPlist);
        }
        // Bounds the number of references before it is multiplied by their width.
        if (references > offsetTable_ / referenceSize_) return refuse(kNotAPlist);
        if (references != 0) own = references * referenceSize_;
        if (!fits(body, own)) return refuse(kNotAPlist);
        std::uint64_t total = kNodeWeight + own;
        for (std::uint64_t i = 0; i < references; ++i) {
            std::uint64_t child = 0;
            const std::uint64_t childIndex = numberAt(body + i * referenceSize_, referenceSize_);
            // Has to run before holdsNul_ is read: it checks childIndex against the object count
            // and sets the flag for that child.
            if (!weigh(childIndex, depth + 1, child)) return false;
            // libplist aborts on reading a key that holds U+0000.
            if (type == 0xD && i < count && holdsNul_[childIndex]) {
                return refuse("a key of the property list holds a NUL character");
            }
            total += child;
            // Tested after each child, so the sum stops growing soon after the limit. Take a
            // one-byte integer of weight 65 under arrays that each refer to the next twice through
            // 1-byte references: the weights go 196, 458 and so on, and the 18th array, at
            // 34340798, passes the limit of 33554432.
            if (total > kMaxExpandedWeight) {
                return refuse(
                    "the property list expands too much: its objects refer to "
                    "one another too often");
            }
        }
        // Replaces the visiting mark, so later references to this object are taken as sharing and
        // not as a cycle.
        weights_[index] = weight = total;
        return true;
    }

    bool dateInRange(std::uint64_t at) const {
        const std::uint64_t bits = numberAt(at, 8);
        double seconds = 0;
        static_assert(sizeof seconds == sizeof bits);
        // Copying the bytes reinterprets the bits as a double without breaking the aliasing rules.
        std::memcpy(&seconds, &bits, sizeof seconds);
        return seconds >= kMinPlistSeconds && seconds <= kMaxPlistSeconds;  // false for NaN
    }

    std::string_view data_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t offsetTable_ = 0;
    // Indexed by object: one of the two marks, or the finished weight.
    std::vector<std::uint64_t> weights_;
    std::vector<bool> holdsNul_;  // UTF-16 strings with a U+0000 unit
    std::string refusal_;
};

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
            // The cast restores the sign: 64 one bits become -1.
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
            // The pointer belongs to the node, so the text is copied. Using the length keeps a
            // value whole when it contains a NUL character.
            out = Value(text != nullptr ? std::string(text, length) : std::string());
            return true;
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // Moves the epoch from 2001 to 1970: a stored 0 becomes 978307200.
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
            // The root has depth 0, so 512 containers within one another pass and one more is
            // refused. A plain value inside the innermost one is still accepted.
            if (depth >= kMaxDepth) return false;
            Array array;
            array.reserve(plist_array_get_size(node));
            plist_array_iter raw = nullptr;
            plist_array_new_iter(node, &raw);
            // Frees the iterator on the early return below as well; the loop goes on using the raw
            // pointer.
            std::unique_ptr<void, MallocDeleter> iter(raw);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, raw, &item);
                if (item == nullptr) break;
                // The element is created first and filled in place. The recursion does not touch
                // this array, so the reference stays valid.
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
                // Each step hands out a fresh copy of the key, which is freed at the end of the
                // round. The item itself still belongs to the tree and must not be freed.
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
    // A node of no type handled above becomes a default Value and does not count as a failure.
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
    // A directory, or a path that cannot be examined, also ends here.
    if (!std::filesystem::is_regular_file(file, code)) return fail("no such file");
    std::uintmax_t size = std::filesystem::file_size(file, code);
    // On failure file_size returns the largest possible number, so the code has to be looked at
    // before the size is.
    if (code) return fail(code.message());
    // Tested before the buffer is allocated.
    if (size > kMaxSize) return fail("the property list is too large");

    std::ifstream stream(file, std::ios::binary);
    std::string data(size, '\0');
    // Fails too when the file could not be opened or has become shorter since its size was taken.
    // An empty file passes and is refused by fromData.
    if (!stream.read(data.data(), static_cast<std::streamsize>(size))) {
        return fail("the file could not be read");
    }
    std::optional<PDRInfoPlist> plist = fromData(data, error);
    // The argument is a view of error itself. That works because fail builds the whole new text
    // before assigning it.
    if (!plist) return fail(error);
    return plist;
}

std::optional<PDRInfoPlist> PDRInfoPlist::fromData(std::string_view data, std::string& error) {
    auto fail = [&](std::string why) -> std::optional<PDRInfoPlist> {
        error = std::move(why);
        return std::nullopt;
    };
    if (data.empty()) return fail("the property list is empty");
    // Repeated here because fromData can be called without fromFile; the narrowing casts to 32
    // bits depend on it.
    if (data.size() > kMaxSize) return fail("the property list is too large");
    auto length = static_cast<std::uint32_t>(data.size());
    // Whatever is not marked as binary must be well-formed XML, so other text formats are refused
    // here.
    std::string refusal =
        plist_is_binary(data.data(), length) ? BinaryCheck(data).run() : checkXml(data);
    if (!refusal.empty()) return fail(std::move(refusal));

    plist_t raw = nullptr;
    plist_from_memory(data.data(), length, &raw);
    std::unique_ptr<void, PlistDeleter> root(raw);
    // raw stays null when libplist could not build a tree.
    if (!root) return fail("not a property list");
    if (plist_get_node_type(root.get()) != PLIST_DICT) {
        return fail("the root of the property list is not a dictionary");
    }
    Value entries;
    if (!convert(root.get(), 0, entries)) return fail("the property list nests too deeply");
    // The root was found to be a dictionary, so convert has produced one and its contents can be
    // moved out.
    return PDRInfoPlist(std::move(entries.asDictionary()));
}

// An entry of another type is treated like a missing one; an empty string is still returned as a
// value.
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
        // Items that are not strings are skipped, and the others keep their order.
        if (item.isString()) orientations.push_back(item.asString());
    }
    return orientations;
}

std::optional<std::string> PDRInfoPlist::launchStoryboardName() const {
    return stringEntry("UILaunchStoryboardName");
}

bool PDRInfoPlist::applicationExitsOnSuspend() const {
    const Value* value = entries_.find("UIApplicationExitsOnSuspend");
    // A missing entry, or one that is not a number, means false.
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
    // Later URL types are not tried, even when the first one yields no scheme.
    const Value* schemes = types->asArray().front().get("CFBundleURLSchemes");
    if (schemes == nullptr || !schemes->isArray()) return std::nullopt;
    for (const Value& scheme : schemes->asArray()) {
        if (scheme.isString()) return scheme.asString();
    }
    return std::nullopt;
}

bool PDRInfoPlist::viewControllerBasedStatusBarAppearance() const {
    const Value* value = entries_.find("UIViewControllerBasedStatusBarAppearance");
    // The default is true here, unlike in statusBarHidden, where a missing entry or one of the
    // wrong type means false.
    if (value == nullptr || !value->isNumber()) return true;
    return value->numberValue() != 0;
}

bool PDRInfoPlist::statusBarHidden() const {
    const Value* value = entries_.find("UIStatusBarHidden");
    return value != nullptr && value->isNumber() && value->numberValue() != 0;
}

}  // namespace pendra
