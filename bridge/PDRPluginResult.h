#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "value/Value.h"

namespace pendra {

// Status codes of a result; the plug-ins answer success with OK and failure with ERROR.
enum PDRCommandStatus : unsigned {
    PDRCommandStatus_NO_RESULT = 0,
    PDRCommandStatus_OK = 1,
    PDRCommandStatus_CLASS_NOT_FOUND_EXCEPTION = 2,
    PDRCommandStatus_ILLEGAL_ACCESS_EXCEPTION = 3,
    PDRCommandStatus_INSTANTIATION_EXCEPTION = 4,
    PDRCommandStatus_MALFORMED_URL_EXCEPTION = 5,
    PDRCommandStatus_IO_EXCEPTION = 6,
    PDRCommandStatus_INVALID_ACTION = 7,
    PDRCommandStatus_JSON_EXCEPTION = 8,
    PDRCommandStatus_ERROR = 9,
};

// One answer from a plug-in to a waiting callback in the web application.
class PDRPluginResult {
public:
    PDRPluginResult() : PDRPluginResult(PDRCommandStatus_NO_RESULT, Value()) {}
    PDRPluginResult(unsigned status, Value message) : status_(status), message_(std::move(message)) {}

    static PDRPluginResult resultWithStatus(unsigned status);
    static PDRPluginResult resultWithStatusMessageAsString(unsigned status, std::string message);
    static PDRPluginResult resultWithStatusMessageAsArray(unsigned status, Array message);
    static PDRPluginResult resultWithStatusMessageAsInt(unsigned status, std::int32_t message);
    static PDRPluginResult resultWithStatusMessageAsNSInteger(unsigned status, std::int64_t message);
    static PDRPluginResult resultWithStatusMessageAsNSUInteger(unsigned status,
                                                               std::uint64_t message);
    static PDRPluginResult resultWithStatusMessageAsDouble(unsigned status, double message);
    static PDRPluginResult resultWithStatusMessageAsBool(unsigned status, bool message);
    static PDRPluginResult resultWithStatusMessageAsDictionary(unsigned status,
                                                               Dictionary message);
    static PDRPluginResult resultWithStatusMessageAsArrayBuffer(unsigned status,
                                                                const Bytes& message);
    static PDRPluginResult resultWithStatusMessageAsMultipart(unsigned status, Array message);
    static PDRPluginResult resultWithStatusMessageToErrorObject(unsigned status,
                                                                std::int32_t errorCode);

    // The text of the status code, or "" for codes outside the table.
    static const std::string& statusText(unsigned status);

    [[nodiscard]] unsigned status() const { return status_; }
    // The payload; null when there is none.
    [[nodiscard]] const Value& message() const { return message_; }
    [[nodiscard]] bool keepCallback() const { return keepCallback_; }
    void setKeepCallbackAsBool(bool keep) { keepCallback_ = keep; }
    void setKeepCallback(const Value& keep) { keepCallback_ = keep.numberValue() != 0; }

    // Never encoded or sent: a slot for the plug-in's own use.
    [[nodiscard]] const std::any& associatedObject() const { return associatedObject_; }
    void setAssociatedObject(std::any object) { associatedObject_ = std::move(object); }

    // The JSON text of the payload itself ("null" for none), as embedded in a callback script.
    [[nodiscard]] std::string argumentsAsJSON() const;
    // Appends the same text to out (the delivery path builds its script in one buffer).
    void appendArgumentsAsJSON(std::string& out) const;

    static void setVerbose(bool verbose);
    static bool isVerbose();

private:
    unsigned status_;
    Value message_;
    bool keepCallback_ = false;
    std::any associatedObject_;
};

// The byte-buffer marker {"PDRType": "ArrayBuffer", "data": Base64 of bytes}.
[[nodiscard]] Dictionary byteBufferMarker(const Bytes& bytes);

}  // namespace pendra
