/*
 * Pulls an XML file through expat chunk by chunk and turns expat's C callbacks into delegate
 * calls. The factory opens the file; parse() then takes over the handle, pins the delegate and
 * runs one session, which the static callbacks find again through expat's user data. A refused
 * entity declaration and an exception from an element event both set the session's stop flag and
 * make XML_Parse fail, so they return by the same path as a syntax error. parse() separates them
 * afterwards: a kept exception is rethrown first, and any other error goes to the delegate.
 */
#include "bridge/PDRXMLParser.h"

#include <expat.h>

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace pendra {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr const char* kEntityDeclarationRefused = "entity declarations are not allowed";
constexpr const char* kReadFailed = "the file could not be read";

// One run of the expat parser over the file, with the delegate it reports to.
class ParseSession {
public:
    ParseSession(PDRXMLParser& parser, PDRXMLParserDelegate* delegate, XML_Parser expat)
        : parser_(parser), delegate_(delegate), expat_(expat) {
        // expat keeps this raw pointer for its callbacks, so the session must stay at one address
        // while the parser runs.
        XML_SetUserData(expat_, this);
        XML_SetElementHandler(expat_, &ParseSession::onStartElement, &ParseSession::onEndElement);
        XML_SetEntityDeclHandler(expat_, &ParseSession::onEntityDeclaration);
        // Leave external DTD subsets and parameter entities unread.
        XML_SetParamEntityParsing(expat_, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Feeds the file to expat chunk by chunk; returns the error that stopped it, if any.
    std::optional<PDRXMLParserError> run(std::FILE* file) {
        std::vector<char> chunk(kChunkSize);
        for (;;) {
            std::size_t length = std::fread(chunk.data(), 1, chunk.size(), file);
            // A failed read also gives a short count, so this test must come before a short count
            // is taken as the end of the file.
            if (std::ferror(file)) return errorHere(kReadFailed);
            bool last = length < chunk.size();
            // A file of exactly 65536 bytes fills the first chunk, so a second pass hands over 0
            // bytes with the final flag set. An empty file does so on its first pass, and expat
            // reports the missing root element as an error.
            if (XML_Parse(expat_, chunk.data(), static_cast<int>(length), last) != XML_STATUS_OK) {
                // After a stop expat's own error says only that parsing was aborted, so the
                // recorded reason takes precedence.
                if (refusal_) return errorHere(refusal_);
                return errorHere(XML_ErrorString(XML_GetErrorCode(expat_)));
            }
            if (last) return std::nullopt;
        }
    }

    // Hands the error that stopped the parse to the delegate.
    void report(const PDRXMLParserError& error) {
        deliver(
            [&](PDRXMLParserDelegate& delegate) { delegate.parseErrorOccurred(parser_, error); });
    }

    void rethrowDelegateException() const {
        if (delegateException_) std::rethrow_exception(delegateException_);
    }

private:
    // Runs a delegate call. An exception stops the parse and is kept for rethrowing: it must
    // not unwind through expat's C frames.
    template <typename Call>
    void deliver(Call&& call) {
        // Without a delegate the document is still parsed and checked. Once an exception is kept,
        // later calls are dropped, so the first one is what gets rethrown.
        if (delegate_ == nullptr || delegateException_) return;
        try {
            std::forward<Call>(call)(*delegate_);
        } catch (...) {
            delegateException_ = std::current_exception();
            stop();
        }
    }

    static void XMLCALL onStartElement(void* userData, const XML_Char* name,
                                       const XML_Char** attributes) {
        auto& session = *static_cast<ParseSession*>(userData);
        // expat may still report events after a stop; the delegate sees none of them.
        if (session.stopped_) return;
        session.deliver([&](PDRXMLParserDelegate& delegate) {
            Dictionary map;
            // expat passes names and values alternately, ended by a null: {"id", "7", null} gives
            // one entry, id = "7".
            for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
                map.set(a[0], Value(a[1]));
            }
            delegate.didStartElement(session.parser_, name, std::nullopt, std::nullopt, map);
        });
    }

    static void XMLCALL onEndElement(void* userData, const XML_Char* name) {
        auto& session = *static_cast<ParseSession*>(userData);
        if (session.stopped_) return;
        session.deliver([&](PDRXMLParserDelegate& delegate) {
            delegate.didEndElement(session.parser_, name, std::nullopt, std::nullopt);
        });
    }

    // Entity declarations stand in the DTD, ahead of the root element, so the refusal comes before
    // any element event.
    static void XMLCALL onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*,
                                            int, const XML_Char*, const XML_Char*, const XML_Char*,
                                            const XML_Char*) {
        auto& session = *static_cast<ParseSession*>(userData);
        session.refusal_ = kEntityDeclarationRefused;
        session.stop();
    }

    void stop() {
        if (stopped_) return;
        stopped_ = true;
        // XML_FALSE makes the stop final rather than a pause that can be resumed; the running
        // XML_Parse call then returns an error.
        XML_StopParser(expat_, XML_FALSE);
    }

    // expat counts lines from 1 but columns from 0, hence the added 1: its column 7 is reported as
    // 8.
    PDRXMLParserError errorHere(const char* message) const {
        return PDRXMLParserError{message, XML_GetCurrentLineNumber(expat_),
                                 XML_GetCurrentColumnNumber(expat_) + 1};
    }

    PDRXMLParser& parser_;
    PDRXMLParserDelegate* delegate_;
    XML_Parser expat_;
    bool stopped_ = false;
    // Null unless a declaration was refused; it points to a constant string, so nothing has to
    // free it.
    const char* refusal_ = nullptr;
    std::exception_ptr delegateException_;
};

struct ExpatDeleter {
    void operator()(XML_Parser expat) const { XML_ParserFree(expat); }
};

}  // namespace

std::string PDRXMLParserError::description() const {
    return message + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

void PDRXMLParserDelegate::didStartElement(PDRXMLParser&, std::string_view,
                                           std::optional<std::string_view>,
                                           std::optional<std::string_view>, const Dictionary&) {}

void PDRXMLParserDelegate::didEndElement(PDRXMLParser&, std::string_view,
                                         std::optional<std::string_view>,
                                         std::optional<std::string_view>) {}

void PDRXMLParserDelegate::parseErrorOccurred(PDRXMLParser&, const PDRXMLParserError&) {}
void PDRXMLParserDelegate::parserDidStartDocument(PDRXMLParser&) {}
void PDRXMLParserDelegate::parserDidEndDocument(PDRXMLParser&) {}

std::shared_ptr<PDRXMLParser> PDRXMLParser::initWithContentsOfURL(
    const std::filesystem::path& file) {
    // Only regular files: a directory would open and then fail to read, a FIFO would block.
    std::error_code error;
    // With the error code argument, a missing or unreachable path yields false here instead of an
    // exception.
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    std::unique_ptr<std::FILE, FileCloser> handle(std::fopen(file.c_str(), "rb"));
    if (!handle) return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<PDRXMLParser>(new PDRXMLParser(file, std::move(handle)));
}

PDRXMLParser::PDRXMLParser(std::filesystem::path path, std::unique_ptr<std::FILE, FileCloser> file)
    : path_(std::move(path)), file_(std::move(file)) {}

void PDRXMLParser::setDelegate(std::weak_ptr<PDRXMLParserDelegate> delegate) {
    delegate_ = std::move(delegate);
}

bool PDRXMLParser::parse() {
    if (!file_) return false;
    // Moving the handle out is what makes parsing a one-time step, even for a delegate that calls
    // parse() again from an event. The local closes the file on every way out, exceptions
    // included.
    auto file = std::move(file_);
    std::shared_ptr<PDRXMLParserDelegate> delegate = delegate_.lock();

    std::unique_ptr<XML_ParserStruct, ExpatDeleter> expat(XML_ParserCreate(nullptr));
    if (!expat) throw std::bad_alloc();
    // Declared after the expat handle, so the session that borrows the handle is destroyed before
    // it.
    ParseSession session(*this, delegate.get(), expat.get());
    // Called directly rather than through the session: no expat frame is on the stack, so an
    // exception can simply propagate.
    if (delegate) delegate->parserDidStartDocument(*this);
    error_ = session.run(file.get());
    // Comes before the error is reported, so a delegate that threw is not also told of the abort
    // its exception caused. parserError() still holds that abort.
    session.rethrowDelegateException();
    if (!error_) {
        // Only a document read to its end is announced as ended.
        if (delegate) delegate->parserDidEndDocument(*this);
        return true;
    }
    session.report(*error_);
    // Covers an exception thrown by parseErrorOccurred itself, which the session has caught and
    // kept.
    session.rethrowDelegateException();
    return false;
}

}  // namespace pendra
