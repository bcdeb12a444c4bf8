/*
 * Turns the bytes of a string table into a map from key to value. StringsFile::parse first has
 * decodeText bring the text to checked UTF-8, refuses NUL characters, and then runs a Parser over
 * the result, which fills the map entry by entry. The Parser's methods share one position in the
 * text; when one fails, it records a message through fail and returns false, which passes straight
 * up. A failure at any stage yields no table, even when earlier entries were read.
 */
#include "platform/StringsFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace pendra::platform {

namespace {

// Writes one code point as one to four bytes: the lead byte tells the length and holds the top
// bits, and each further byte holds six. 0x20AC becomes E2 82 AC. The code is not checked here, so
// callers must rule out lone surrogates first.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Each half gives ten bits, the high one on top: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
// 0x1F600. Both arguments must have passed the surrogate tests, or the subtractions wrap.
std::uint32_t combine(std::uint32_t high, std::uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused before its missing bytes are
        // read.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code that needs that many bytes. C0 AF decodes to 0x2F,
        // which is below 0x80, so this overlong form is refused.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The text as UTF-8, or none with `error` set.
std::optional<std::string> decodeText(std::string_view bytes, std::string& error) {
    const bool littleEndian = bytes.starts_with("\xFF\xFE");
    if (!littleEndian && !bytes.starts_with("\xFE\xFF")) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        if (!validUtf8(bytes)) {
            error = "the text is not UTF-8";
            return std::nullopt;
        }
        return std::string(bytes);
    }
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) {
        error = "the UTF-16 text has an odd number of bytes";
        return std::nullopt;
    }
    // Takes a byte offset, not a unit index. Offsets stay even and the size is even, so byte i + 1
    // exists whenever byte i does. The bytes 41 00 give 0x41 when little-endian and 0x4100
    // otherwise.
    auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? static_cast<std::uint32_t>(a | (b << 8))
                            : static_cast<std::uint32_t>((a << 8) | b);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        // The size test keeps a high surrogate at the very end from reading past the text; it then
        // counts as unpaired below.
        if (isHighSurrogate(unit) && i + 2 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
            unit = combine(unit, unitAt(i + 2));
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            error = "the UTF-16 text has an unpaired surrogate";
            return std::nullopt;
        }
        appendUtf8(out, unit);
    }
    return out;
}

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

std::optional<std::uint32_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Each entry goes into the map as soon as its ';' is read, so after a failure the map still
    // holds the entries before the error and the caller must drop it. The text a = 1; b; gives a
    // the value 1 and b the value b.
    bool parse(std::unordered_map<std::string, std::string>& entries) {
        for (;;) {
            if (!skipSpaceAndComments()) return false;
            if (atEnd()) return true;
            std::string key;
            if (!readString(key, "a key")) return false;
            if (!skipSpaceAndComments()) return false;
            std::string value;
            if (peek() == '=') {
                ++pos_;
                if (!skipSpaceAndComments()) return false;
                if (!readString(value, "a value")) return false;
                if (!skipSpaceAndComments()) return false;
            } else {
                value = key;
            }
            if (peek() != ';') return fail("expected ';' after the entry");
            ++pos_;
            entries[std::move(key)] = std::move(value);
        }
    }

    [[nodiscard]] std::string error() const { return error_; }

private:
    [[nodiscard]] bool atEnd() const { return pos_ >= text_.size(); }
    // Gives NUL past the end, which matches none of the characters the parser looks for, so
    // callers can test ahead without a bounds check.
    [[nodiscard]] char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    // Finds the line by counting the newlines before pos_, so pos_ must stand at the place to
    // report when this is called.
    bool fail(const std::string& why) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') ++line;
        }
        error_ = "line " + std::to_string(line) + ": " + why;
        return false;
    }

    // Fails only on an unterminated block comment. A single '/' is left in place, since it may
    // begin a word.
    bool skipSpaceAndComments() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n') ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                const auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return fail("unterminated comment");
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // An unquoted word needs at least one character, while a quoted string may be empty.
    bool readString(std::string& out, const char* what) {
        if (peek() == '"') return readQuoted(out);
        const std::size_t start = pos_;
        while (!atEnd() && isWordCharacter(peek())) ++pos_;
        if (pos_ == start) return fail(std::string("expected ") + what);
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    // Appends up to the closing quote and leaves pos_ behind it. Raw line breaks inside the quotes
    // are kept as text.
    bool readQuoted(std::string& out) {
        const std::size_t opening = pos_++;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so the string counts as
            // unterminated.
            if (atEnd()) break;
            const char escape = text_[pos_++];
            switch (escape) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'u':
                case 'U':
                    if (!readUnicodeEscape(out)) return false;
                    break;
                // \" \\ \' and any other escaped character stand for themselves.
                default:
                    out += escape;
            }
        }
        // Back to the opening quote, so that the message names the line where the string began and
        // not the last line of the text.
        pos_ = opening;
        return fail("unterminated string");
    }

    // Takes exactly four digits, each shifted in behind the others: 00E9 gives 0xE9. At the end of
    // the text peek gives NUL, which is no digit, so a short escape fails too.
    bool readHex4(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            auto digit = hexDigit(peek());
            if (!digit) return fail("\\u must be followed by four hexadecimal digits");
            unit = (unit << 4) | *digit;
            ++pos_;
        }
        return true;
    }

    // Starts with pos_ just behind the u. A high surrogate must be followed at once by a second
    // escape holding the low one; the pair D83D, DE00 is appended as the single character 0x1F600.
    bool readUnicodeEscape(std::string& out) {
        std::uint32_t unit = 0;
        if (!readHex4(unit)) return false;
        if (isHighSurrogate(unit)) {
            if (peek() != '\\' || (peek(1) != 'u' && peek(1) != 'U')) {
                return fail("unpaired surrogate in a \\u escape");
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!readHex4(low)) return false;
            if (!isLowSurrogate(low)) return fail("unpaired surrogate in a \\u escape");
            unit = combine(unit, low);
        } else if (isLowSurrogate(unit)) {
            return fail("unpaired surrogate in a \\u escape");
        }
        // StringsFile::parse refuses raw NULs before the parser runs; this stops one from coming
        // in through an escape.
        if (unit == 0) return fail("\\u0000 is not allowed");
        appendUtf8(out, unit);
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

std::optional<StringsFile> StringsFile::parse(std::string_view text, std::string* error) {
    std::string why;
    auto decoded = decodeText(text, why);
    if (!decoded) {
        if (error) *error = why;
        return std::nullopt;
    }
    // The parser reads NUL as the end of the text, so a real one must not reach it.
    if (decoded->find('\0') != std::string::npos) {
        if (error) *error = "the text holds a NUL character";
        return std::nullopt;
    }
    StringsFile file;
    // The parser keeps only a view, so decoded must outlive it.
    Parser parser(*decoded);
    if (!parser.parse(file.entries_)) {
        if (error) *error = parser.error();
        return std::nullopt;
    }
    return file;
}

std::optional<StringsFile> StringsFile::fromFile(const std::filesystem::path& path,
                                                 std::string* error) {
    // Binary mode hands the bytes on unchanged; newline translation could damage UTF-16 text.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string();
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return parse(bytes, error);
}

// The pointer refers into this table and is valid only while the table and the entry exist.
const std::string* StringsFile::find(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace pendra::platform
