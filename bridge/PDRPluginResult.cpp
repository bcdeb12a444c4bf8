/*
 * Builds plug-in results and writes their payloads as JSON text. Each factory function wraps its
 * typed argument in a Value and stores it beside the status; bytes first become a marker
 * dictionary, because JSON has no binary type. Writing covers the payload alone, so the status has
 * to be read separately.
 */
#include "bridge/PDRPluginResult.h"

#include <array>
#include <atomic>

#include "bridge/Log.h"
#include "value/Base64.h"
#include "value/Json.h"

namespace pendra {

namespace {

// One flag for the whole process, atomic so that threads can set and read it without a data race.
std::atomic<bool> verbose{false};

// The position in the table is the status code, so the order must match PDRCommandStatus: entry 1
// is "OK" and entry 9 is "Error".
const std::array<std::string, 10>& statusTexts() {
    static const std::array<std::string, 10> texts = {
        "No result",    "OK",       "Class not found", "Illegal access", "Instantiation error",
        "Malformed url", "IO error", "Invalid action",  "JSON error",     "Error"};
    return texts;
}

}  // namespace

// The bytes 1, 2, 3 give "AQID" as data.
Dictionary byteBufferMarker(const Bytes& bytes) {
    return Dictionary{{"PDRType", "ArrayBuffer"}, {"data", base64::encode(bytes)}};
}

PDRPluginResult PDRPluginResult::resultWithStatus(unsigned status) {
    return PDRPluginResult(status, Value());
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsString(unsigned status,
                                                                 std::string message) {
    return PDRPluginResult(status, Value(std::move(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsArray(unsigned status, Array message) {
    return PDRPluginResult(status, Value(std::move(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsInt(unsigned status,
                                                              std::int32_t message) {
    return PDRPluginResult(status, Value(message));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsNSInteger(unsigned status,
                                                                    std::int64_t message) {
    // std::int64_t is long on some platforms and long long on others; the cast gives Value the
    // same argument type on each.
    return PDRPluginResult(status, Value(static_cast<long long>(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsNSUInteger(unsigned status,
                                                                     std::uint64_t message) {
    return PDRPluginResult(status, Value(static_cast<unsigned long long>(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsDouble(unsigned status, double message) {
    return PDRPluginResult(status, Value(message));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsBool(unsigned status, bool message) {
    return PDRPluginResult(status, Value(message));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsDictionary(unsigned status,
                                                                     Dictionary message) {
    return PDRPluginResult(status, Value(std::move(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsArrayBuffer(unsigned status,
                                                                      const Bytes& message) {
    return PDRPluginResult(status, Value(byteBufferMarker(message)));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageAsMultipart(unsigned status,
                                                                    Array message) {
    // Converts only the direct elements of the list; bytes nested inside an inner list or
    // dictionary are left as they are.
    for (Value& element : message) {
        if (element.isBytes()) element = Value(byteBufferMarker(element.asBytes()));
    }
    return PDRPluginResult(
        status, Value(Dictionary{{"PDRType", "MultiPart"}, {"messages", std::move(message)}}));
}

PDRPluginResult PDRPluginResult::resultWithStatusMessageToErrorObject(unsigned status,
                                                                      std::int32_t errorCode) {
    // An errorCode of 3 gives the payload {"code": 3}.
    return PDRPluginResult(status, Value(Dictionary{{"code", errorCode}}));
}

const std::string& PDRPluginResult::statusText(unsigned status) {
    static const std::string none;
    // Codes 0 to 9 have a text; 10 and above get the static empty string, which outlives the call
    // and so can be returned by reference.
    return status < statusTexts().size() ? statusTexts()[status] : none;
}

void PDRPluginResult::appendArgumentsAsJSON(std::string& out) const {
    // Written as the inside of a one-element list, so bare scalars are fine.
    std::size_t mark = out.size();
    std::string error;
    // The writer may have appended part of the payload before it fails, so the buffer is cut back
    // to its starting length: a script of 20 characters returns to 20 and then gains "null",
    // keeping what the caller had already written.
    if (!json::appendCompact(out, message_, &error)) {
        logLine("NSArray JSONString error: " + error);
        // A payload that cannot be written still reaches its callback, as null.
        out.resize(mark);
        out += "null";
    }
}

std::string PDRPluginResult::argumentsAsJSON() const {
    std::string out;
    appendArgumentsAsJSON(out);
    return out;
}

void PDRPluginResult::setVerbose(bool v) { verbose = v; }
bool PDRPluginResult::isVerbose() { return verbose; }

}  // namespace pendra
