#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Calendar.h"
#include "platform/UserNotificationCenter.h"
#include "value/Value.h"

namespace pendra {

// One option record from the web application, read leniently: a missing key or a value of the
// wrong type gives the key's default. Every answer is computed from the record on each call.
class APPNotificationOptions {
public:
    explicit APPNotificationOptions(Dictionary dict) : dict_(std::move(dict)) {}

    [[nodiscard]] const Dictionary& dict() const { return dict_; }
    void setDict(Dictionary dict) { dict_ = std::move(dict); }

    // "id" as a signed 64-bit integer (fraction dropped, a string by its leading digits), 0
    // when absent.
    [[nodiscard]] std::int64_t id() const;
    // The request identifier: the decimal text of id().
    [[nodiscard]] std::string identifier() const;
    [[nodiscard]] std::optional<std::string> title() const;
    // The second line of the title, or "".
    [[nodiscard]] std::string subtitle() const;
    [[nodiscard]] std::optional<std::string> text() const;
    // None leaves the icon badge as it is.
    [[nodiscard]] std::optional<std::int32_t> badge() const;
    [[nodiscard]] bool silent() const;
    [[nodiscard]] std::int32_t priority() const;
    // "actions" when it is a string, else "GENERAL".
    [[nodiscard]] std::string actionGroupId() const;
    [[nodiscard]] std::optional<platform::NotificationSound> sound() const;
    // Writes Base64 attachments to the temporary folder on the way.
    [[nodiscard]] std::vector<platform::NotificationAttachment> attachments() const;
    // The record without "updatedAt".
    [[nodiscard]] Dictionary userInfo() const;

    // dict["trigger"][key], or nullptr (also when "trigger" is not a dictionary, or the value
    // is null).
    [[nodiscard]] const Value* valueForTriggerOption(std::string_view key) const;
    // "at" / 1000 as seconds since 1970.
    [[nodiscard]] double triggerDate() const;

    [[nodiscard]] bool isRepeating() const;
    // The trigger the record asks for; logs what the trigger rules say.
    [[nodiscard]] platform::NotificationTrigger trigger() const;
    [[nodiscard]] platform::NotificationTrigger nonRepeatingTrigger() const;
    [[nodiscard]] platform::NotificationTrigger repeatingTrigger() const;
    [[nodiscard]] platform::NotificationTrigger triggerWithTimeInterval() const;
    [[nodiscard]] platform::NotificationTrigger triggerWithDateMatchingComponents(
        bool repeats) const;
    [[nodiscard]] platform::NotificationTrigger triggerWithCustomDateMatchingComponents() const;
    [[nodiscard]] platform::NotificationTrigger triggerWithRegion() const;
    // The one-shot interval: "in" of "unit", at least 0.01 s.
    [[nodiscard]] double timeInterval() const;
    // The components a date-matching trigger matches, from the "every" string.
    [[nodiscard]] platform::CalendarUnits repeatInterval() const;
    // The components of an "every" dictionary.
    [[nodiscard]] platform::DateComponents customDateComponents() const;

    [[nodiscard]] static double convertTicksToSeconds(double amount, std::string_view unit);
    [[nodiscard]] static platform::Calendar calendarWithMondayAsFirstDay();

    // Sound names.
    [[nodiscard]] static std::string soundNameForAsset(std::string_view path);
    [[nodiscard]] static std::string soundNameForResource(std::string_view path);

    // Attachment paths: the file URL of the resolved path, or none when the string leads out
    // of the folder it names or carries no usable file (logged as "File not found: %@").
    [[nodiscard]] static std::optional<std::string> urlForAttachmentPath(const std::string& path);
    [[nodiscard]] static std::optional<std::string> urlForFile(const std::string& path);
    [[nodiscard]] static std::optional<std::string> urlForResource(const std::string& path);
    [[nodiscard]] static std::optional<std::string> urlForAsset(const std::string& path);
    [[nodiscard]] static std::optional<std::string> urlFromBase64(const std::string& path);
    // NAME of "base64:NAME//DATA", reduced to its last path component; none when there is no
    // "//" or no usable name.
    [[nodiscard]] static std::optional<std::string> basenameFromAttachmentPath(
        const std::string& path);
    // Writes the bytes to the temporary folder under fileName (a plain name).
    [[nodiscard]] static std::optional<std::string> urlForData(const Bytes& data,
                                                               const std::string& fileName);

private:
    [[nodiscard]] const Value* value(std::string_view key) const;
    // Logs the next fire date of a repeating interval or a calendar trigger.
    static void logNextTrigger(const platform::NotificationTrigger& trigger);

    Dictionary dict_;
};

// Lenient readings of record values: a number (booleans included) as asked for, anything
// else (or nullptr) as the fallback.
namespace notification_values {
[[nodiscard]] std::int64_t readInteger(const Value* value, std::int64_t fallback = 0);
// An id: a number with its fraction dropped, or a string by its leading digits; else 0.
[[nodiscard]] std::int64_t readIdentifier(const Value* value);
[[nodiscard]] std::int32_t readInt32(const Value* value, std::int32_t fallback = 0);
[[nodiscard]] double readDouble(const Value* value, double fallback = 0);
[[nodiscard]] bool readBool(const Value* value, bool fallback = false);
// The string, or none for anything that is not one.
[[nodiscard]] std::optional<std::string> readString(const Value* value);
// The text a log line or a lookup shows for the value ("(null)" for none).
[[nodiscard]] std::string describe(const Value* value);
}  // namespace notification_values

}  // namespace pendra
