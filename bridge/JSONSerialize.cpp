/*
 * Connects the bridge's lists and dictionaries to the JSON reader and writer, and adds queue
 * operations on plain lists. Failures in either direction come back as an empty optional with a
 * line in the system log, so callers need only test the result. The queue functions work directly
 * on the caller's list and do no locking.
 */
#include "bridge/JSONSerialize.h"

#include "bridge/Log.h"
#include "value/Json.h"

namespace pendra {

std::optional<std::string> pdr_JSONString(const Array& list) {
    // Serialise without copying the list into a Value.
    std::string out;
    std::string error;
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out.push_back(',');
        // The first element that cannot be written ends the work, and the text built so far is
        // dropped, so a caller never gets half a list. An empty list gives "[]".
        if (!json::appendCompact(out, list[i], &error)) {
            logLine("NSArray JSONString error: " + error);
            return std::nullopt;
        }
    }
    out.push_back(']');
    return out;
}

std::optional<std::string> pdr_JSONString(const Dictionary& dictionary) {
    auto result = json::write(Value(dictionary), json::WriteStyle::Pretty);
    if (!result.text) logLine("NSDictionary JSONString error: " + result.error);
    return std::move(result.text);
}

std::optional<Value> pdr_JSONObject(std::string_view text) {
    auto result = json::read(text, json::ReadMode::Containers);
    if (!result.value) {
        // A page can send any amount of text; the line quotes only its start.
        logLine("NSString JSONObject error: " + logExcerpt(result.error) + ", Malformed Data: " +
                logExcerpt(text));
    }
    return std::move(result.value);
}

std::optional<Value> pdr_JSONFragment(std::string_view text) {
    auto result = json::read(text, json::ReadMode::Fragments);
    if (!result.value) logLine("NSString JSONObject error: " + result.error);
    return std::move(result.value);
}

std::optional<Value> pdr_queueHead(const Array& list) {
    if (list.empty()) return std::nullopt;
    return list.front();
}

std::optional<Value> pdr_dequeue(Array& list) {
    if (list.empty()) return std::nullopt;
    // The head is moved out before erase shifts the remaining elements down, so taking from a long
    // list costs time in proportion to its length.
    Value head = std::move(list.front());
    list.erase(list.begin());
    return head;
}

std::optional<Value> pdr_pop(Array& list) { return pdr_dequeue(list); }

void pdr_enqueue(Array& list, Value element) { list.push_back(std::move(element)); }

}  // namespace pendra
