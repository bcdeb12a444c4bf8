#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra {

class PDRXMLParser;

// Why a parse stopped: the parser's description and where in the file it happened.
struct PDRXMLParserError {
    std::string message;
    std::uint64_t line = 0;  // both counted from 1
    std::uint64_t column = 0;

    // "mismatched tag at line 2, column 8"
    [[nodiscard]] std::string description() const;
};

// Element events of a PDRXMLParser. Every event is optional; the defaults do nothing.
class PDRXMLParserDelegate {
public:
    virtual ~PDRXMLParserDelegate() = default;

    // Namespace processing is off, so `elementName` is the name exactly as written (prefix
    // included) and `namespaceURI` and `qualifiedName` are none. `attributes` maps each
    // attribute name to its string value, in document order.
    virtual void didStartElement(PDRXMLParser& parser, std::string_view elementName,
                                 std::optional<std::string_view> namespaceURI,
                                 std::optional<std::string_view> qualifiedName,
                                 const Dictionary& attributes);
    virtual void didEndElement(PDRXMLParser& parser, std::string_view elementName,
                               std::optional<std::string_view> namespaceURI,
                               std::optional<std::string_view> qualifiedName);
    // Called once, for the first error; no events follow it.
    virtual void parseErrorOccurred(PDRXMLParser& parser, const PDRXMLParserError& error);
    // Before the first element; and after the last, only when the whole document was read.
    virtual void parserDidStartDocument(PDRXMLParser& parser);
    virtual void parserDidEndDocument(PDRXMLParser& parser);
};

// Streaming XML parser over one file. The file is read in chunks, so a large file never sits
// in memory whole. Documents that declare entities are refused: an app's configuration has no
// use for them and they are the vehicle of expansion and external-resource attacks.
class PDRXMLParser {
public:
    // A parser over the regular file at `file`, or nullptr when it cannot be opened.
    [[nodiscard]] static std::shared_ptr<PDRXMLParser> initWithContentsOfURL(
        const std::filesystem::path& file);

    PDRXMLParser(const PDRXMLParser&) = delete;
    PDRXMLParser& operator=(const PDRXMLParser&) = delete;

    // The delegate is not owned; it is held for the length of a parse.
    void setDelegate(std::weak_ptr<PDRXMLParserDelegate> delegate);

    // Reads the whole document, reporting its events to the delegate on the calling thread.
    // Returns false when the document is malformed or cannot be read. The file is read once:
    // a second call returns false without events. An exception thrown by the delegate stops
    // the parse and propagates out of parse().
    bool parse();

    // The file being read.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // The error that stopped the last parse, if any.
    [[nodiscard]] const std::optional<PDRXMLParserError>& parserError() const { return error_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    PDRXMLParser(std::filesystem::path path, std::unique_ptr<std::FILE, FileCloser> file);

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::weak_ptr<PDRXMLParserDelegate> delegate_;
    std::optional<PDRXMLParserError> error_;
};

}  // namespace pendra
