/*
 * Builds a command object from one decoded JSON entry and gives typed access to its arguments. The
 * shape is checked in full before anything is moved out of the entry; the constructor then
 * replaces byte markers among the arguments, so plug-ins read arguments that are already
 * converted.
 */
#include "bridge/PDRInvokedUrlCommand.h"

#include "value/Base64.h"

namespace pendra {

namespace {

// Returns false so that a check can report and leave in one statement. The caller's string is
// written on failure alone and keeps its old content on success.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Checks the shape of an entry: a list of four, a string or null, two strings, a list.
bool validEntry(const Value& entry, std::string* error) {
    if (!entry.isArray()) return fail(error, "command entry is not a list");
    const Array& e = entry.asArray();
    // Must come before the element checks, which index up to 3. A fitting entry is `["cb1",
    // "Logger", "logLevel", ["LOG", "hi"]]`.
    if (e.size() != 4) return fail(error, "command entry does not have four elements");
    if (!e[0].isString() && !e[0].isNull()) return fail(error, "callback id is not a string");
    if (!e[1].isString()) return fail(error, "service name is not a string");
    if (!e[2].isString()) return fail(error, "action name is not a string");
    if (!e[3].isArray()) return fail(error, "arguments are not a list");
    return true;
}

}  // namespace

std::optional<PDRInvokedUrlCommand> PDRInvokedUrlCommand::commandFromJson(const Value& entry,
                                                                          std::string* error) {
    // Works on a copy, since the overload for rvalues empties the entry it is given.
    return commandFromJson(Value(entry), error);
}

std::optional<PDRInvokedUrlCommand> PDRInvokedUrlCommand::commandFromJson(Value&& entry,
                                                                          std::string* error) {
    // A refused entry is left untouched, because moving starts after this check.
    if (!validEntry(entry, error)) return std::nullopt;
    Array& e = entry.asArray();
    std::optional<std::string> callbackId;
    // A null id stays an empty optional, which the command queue treats as "no callback to
    // answer".
    if (e[0].isString()) callbackId = std::move(e[0].asString());
    return PDRInvokedUrlCommand(std::move(e[3].asArray()), std::move(callbackId),
                                std::move(e[1].asString()), std::move(e[2].asString()));
}

PDRInvokedUrlCommand::PDRInvokedUrlCommand(Array arguments, std::optional<std::string> callbackId,
                                           std::optional<std::string> className,
                                           std::optional<std::string> methodName)
    : arguments_(std::move(arguments)),
      callbackId_(std::move(callbackId)),
      className_(std::move(className)),
      methodName_(std::move(methodName)) {
    decodeByteBuffers();
}

// Looks at the top level of the arguments; a marker nested inside another list or dictionary stays
// a dictionary.
void PDRInvokedUrlCommand::decodeByteBuffers() {
    for (Value& argument : arguments_) {
        const Value* type = argument.get("PDRType");
        const Value* data = argument.get("data");
        if (!type || !data || !type->isString() || type->asString() != "ArrayBuffer") continue;
        // Data that is not strict Base64 text leaves the marker as it came, so the argument
        // is never lost; the plug-in sees a dictionary where it expected bytes.
        if (!data->isString()) continue;
        // The assignment destroys the dictionary that `type` and `data` point into, so neither may
        // be used after it.
        if (auto bytes = base64::decode(data->asString())) argument = Value(std::move(*bytes));
    }
}

bool isKind(const Value& value, ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::String: return value.isString();
        case ArgumentKind::Number: return value.isNumber();
        case ArgumentKind::Array: return value.isArray();
        case ArgumentKind::Dictionary: return value.isDictionary();
        case ArgumentKind::Bytes: return value.isBytes();
        case ArgumentKind::Date: return value.isDate();
    }
    // Reached when the enum holds a value outside its named kinds.
    return false;
}

Value PDRInvokedUrlCommand::argumentAtIndex(std::size_t index, const Value& fallback,
                                            std::optional<ArgumentKind> kind) const {
    // The fallback is returned as it is, without a check against the kind asked for. With
    // arguments `[null, 5]`, index 0 and index 2 give the fallback, and so does index 1 when a
    // String is asked for.
    if (index >= arguments_.size()) return fallback;
    const Value& argument = arguments_[index];
    if (argument.isNull()) return fallback;
    if (kind && !isKind(argument, *kind)) return fallback;
    return argument;
}

}  // namespace pendra
