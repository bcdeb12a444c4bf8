#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "value/Value.h"

namespace pendra {

// The kinds an argument can be asked for; a boolean counts as a number.
enum class ArgumentKind { String, Number, Array, Dictionary, Bytes, Date };

// One call from the web application to a plug-in action.
class PDRInvokedUrlCommand {
public:
    // An entry is [callbackId, service, action, arguments]. Entries that are not a list of
    // four with those types give no command; `error` then says why.
    static std::optional<PDRInvokedUrlCommand> commandFromJson(const Value& entry,
                                                               std::string* error = nullptr);
    static std::optional<PDRInvokedUrlCommand> commandFromJson(Value&& entry,
                                                               std::string* error = nullptr);

    // Stores the values as given, then turns top-level "ArrayBuffer" markers into bytes.
    PDRInvokedUrlCommand(Array arguments, std::optional<std::string> callbackId,
                         std::optional<std::string> className,
                         std::optional<std::string> methodName);

    [[nodiscard]] const std::optional<std::string>& callbackId() const { return callbackId_; }
    [[nodiscard]] const std::optional<std::string>& className() const { return className_; }
    [[nodiscard]] const std::optional<std::string>& methodName() const { return methodName_; }
    [[nodiscard]] const Array& arguments() const { return arguments_; }

    // The argument at index; `fallback` when the index is past the end, when the argument is
    // null, or when a kind is asked for and the argument is not of it.
    [[nodiscard]] Value argumentAtIndex(std::size_t index, const Value& fallback = Value(),
                                        std::optional<ArgumentKind> kind = std::nullopt) const;

private:
    void decodeByteBuffers();

    Array arguments_;
    std::optional<std::string> callbackId_;
    std::optional<std::string> className_;
    std::optional<std::string> methodName_;
};

// True when value is of kind.
[[nodiscard]] bool isKind(const Value& value, ArgumentKind kind);

}  // namespace pendra
