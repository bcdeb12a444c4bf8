/*
 * Reads an option record and derives from it what the notification centre needs: texts, badge,
 * sound, attachment files and the trigger. The field readers go through lenient converters that
 * answer a missing or wrongly typed value with a fallback instead of failing. The trigger is
 * picked from the nested "trigger" record by its type and by the kind of its "every" value.
 * Attachment paths are resolved by scheme to a file, which for base64 data is first written to the
 * temporary folder. Nothing is cached, so each call computes, logs and writes again.
 */
#include "plugins/notification/APPNotificationOptions.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "bridge/Log.h"
#include "navigation/PDRURL.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "value/Base64.h"
#include "value/Json.h"

namespace pendra {

namespace notification_values {

namespace {

// The cast matters: the character class functions are undefined for negative char values, which
// bytes outside ASCII can be.
std::size_t skipSpace(std::string_view text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// The leading integer of a text, saturated at the ends of the range.
std::int64_t leadingInteger(std::string_view text) {
    // Reads blanks, one sign, then digits up to the first other character: " -42abc" gives -42,
    // "abc" gives 0.
    std::size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    // The lowest 64-bit integer has the magnitude 2^63, one more than the highest, so the limit
    // depends on the sign.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + std::uint64_t(text[i] - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // 2^63 has no positive signed form, so the lowest value is returned directly instead of by
    // negation.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::int64_t readInteger(const Value* value, std::int64_t fallback) {
    if (!value || !value->isNumber()) return fallback;
    // An unsigned value is clamped to the highest signed one rather than wrapping to a negative
    // number.
    if (value->isUnsigned()) return std::numeric_limits<std::int64_t>::max();
    return value->integerValue(fallback);
}

// Ids may come as text, unlike the other integers: "12" and 12 are the same id. A missing id or a
// text without leading digits reads as 0.
std::int64_t readIdentifier(const Value* value) {
    if (value && value->isString()) return leadingInteger(value->asString());
    return readInteger(value, 0);
}

std::int32_t readInt32(const Value* value, std::int32_t fallback) {
    if (!value || !value->isNumber()) return fallback;
    // Goes through the 64-bit reader and then clamps, so 3000000000 becomes 2147483647 instead of
    // wrapping.
    std::int64_t wide = readInteger(value, fallback);
    if (wide > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (wide < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(wide);
}

double readDouble(const Value* value, double fallback) {
    if (!value || !value->isNumber()) return fallback;
    return value->numberValue(fallback);
}

bool readBool(const Value* value, bool fallback) {
    // Texts do not count: "true" gives the fallback, not true.
    if (!value || !value->isNumber()) return fallback;
    return value->numberValue() != 0;
}

// Does not convert: a title given as the number 5 is treated as no title. Use describe() where any
// value must become text.
std::optional<std::string> readString(const Value* value) {
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
}

std::string describe(const Value* value) {
    if (!value || value->isNull()) return "(null)";
    switch (value->type()) {
        case Value::Type::String:
            return value->asString();
        case Value::Type::Boolean:
            return value->asBool() ? "1" : "0";
        case Value::Type::Integer:
            return value->isUnsigned() ? std::to_string(value->asUnsigned())
                                       : std::to_string(value->asInteger());
        case Value::Type::Double: {
            double d = value->asDouble();
            // Whole doubles are printed without point or exponent, so 7.0 becomes "7" and matches
            // the integer id 7 in lookups. The others get 17 digits, enough to tell any two
            // doubles apart.
            if (std::floor(d) == d && std::fabs(d) < 1e15) return formatString("%.0f", d);
            return formatString("%.17g", d);
        }
        default: {
            // Arrays and dictionaries are described by their JSON.
            auto written = json::write(*value);
            return written.text ? *written.text : std::string("(null)");
        }
    }
}

}  // namespace notification_values

using namespace notification_values;

namespace {

// The single-precision 0.01 widened to double, so slightly below 0.01.
constexpr double kMinimumInterval = static_cast<double>(0.01f);
constexpr double kMinimumRepeatingInterval = 60;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again. The search text must not be empty, as it would match forever.
        at += to.size();
    }
    return text;
}

// The last path component, as the platform gives it: trailing slashes do not count.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // A path of slashes only has been cut down to one slash and stays that. Otherwise "a/b/" gives
    // "b".
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void logFileNotFound(const std::string& path) { logLine("File not found: " + logExcerpt(path)); }

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    return std::filesystem::exists(path, ignored);
}

// Logs a path with no file behind it; the path is returned either way.
std::string checked(std::string path) {
    if (!fileExists(path)) logFileNotFound(path);
    return path;
}

// A path that must stay inside the app bundle; none (logged) when it leads outside.
std::optional<std::string> insideBundle(std::string path) {
    if (!platform::Bundle::main().contains(path)) {
        logFileNotFound(path);
        return std::nullopt;
    }
    // A missing file inside the bundle is only logged, and its path is still returned.
    return checked(std::move(path));
}

std::string resourceDirectory() { return platform::Bundle::main().bundlePath().string(); }

std::optional<std::string> pathForFile(const std::string& path) {
    return checked(replaceAll(path, "file://", ""));
}

std::optional<std::string> pathForResource(const std::string& path) {
    std::string name = path == "res://icon" ? std::string("res://AppIcon60x60@3x.png") : path;
    return insideBundle(resourceDirectory() + replaceAll(name, "res:/", ""));
}

std::optional<std::string> pathForAsset(const std::string& path) {
    return insideBundle(platform::Bundle::main().bundlePath().string() +
                        replaceAll(path, "file:/", "/www"));
}

// The file name must be a single plain component, since joining an absolute name would drop the
// folder; both callers see to that. A file of the same name is overwritten. A failed write does
// not end in an empty result: the path comes back anyway, logged if no file is there.
std::optional<std::string> pathForData(const Bytes& data, const std::string& fileName) {
    std::filesystem::path folder = platform::temporaryDirectory();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string path = (folder / fileName).string();
    {
        // The block closes the stream, and so flushes it, before the path is checked and handed
        // on.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(data.data()),
                      static_cast<std::streamsize>(data.size()));
    }
    return checked(std::move(path));
}

// The length of the match of "^base64:[^/]+.." (case-insensitive), or 0 for none. The
// greedy run gives back characters when fewer than two follow it; "." matches anything but
// a line break.
std::size_t base64PrefixLength(std::string_view text) {
    constexpr std::string_view prefix = "base64:";
    if (text.size() < prefix.size()) return 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return 0;
    }
    const std::size_t start = prefix.size();
    std::size_t runEnd = start;
    while (runEnd < text.size() && text[runEnd] != '/') ++runEnd;
    auto anyChar = [&](std::size_t i) {
        return i < text.size() && text[i] != '\n' && text[i] != '\r';
    };
    // Tries the longest run first. For "base64:icon.png//iVBOR" the run ends at 15, the two
    // slashes are the two free characters, and 17 is returned, where the data starts. With no
    // slash, as in "base64:abc", the run gives back two characters and the whole length of 10
    // matches. The run must keep at least one character.
    for (std::size_t end = runEnd; end > start; --end) {
        if (anyChar(end) && anyChar(end + 1)) return end + 2;
    }
    return 0;
}

std::optional<std::string> pathFromBase64(const std::string& path) {
    // The name is settled first, so an attachment without a usable one is dropped before any
    // decoding.
    auto name = APPNotificationOptions::basenameFromAttachmentPath(path);
    if (!name) return std::nullopt;
    std::string_view data = path;
    data.remove_prefix(base64PrefixLength(data));
    auto bytes = base64::decode(data);
    if (!bytes) {
        // Names the file that would have been written, so the log tells which attachment failed;
        // nothing has been created.
        logFileNotFound((std::filesystem::path(platform::temporaryDirectory()) / *name).string());
        return std::nullopt;
    }
    return pathForData(*bytes, *name);
}

std::optional<std::string> pathForAttachment(const std::string& path) {
    if (startsWith(path, "file:///")) return pathForFile(path);
    if (startsWith(path, "res:")) return pathForResource(path);
    if (startsWith(path, "file://")) return pathForAsset(path);
    if (startsWith(path, "base64:")) return pathFromBase64(path);
    std::error_code ignored;
    // Text without a known scheme is a plain path; a relative one is resolved against the current
    // directory. If that fails, the path is used as given.
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return checked(absolute.empty() ? path : absolute.string());
}

std::optional<std::string> fileURL(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return PDRURL::fileURLWithPath(*path);
}

// The run loop's clock counts from the platform's reference date, while the trigger calculations
// here want seconds since 1970.
double now1970() { return platform::mainRunLoop().now() + platform::kReferenceDateSince1970; }

}  // namespace

// --- Record fields ---

const Value* APPNotificationOptions::value(std::string_view key) const {
    // A JSON null counts as absent, so the readers need to handle only the null pointer. The
    // pointer leads into the record and is valid only while that is unchanged.
    const Value* found = dict_.find(key);
    return found && !found->isNull() ? found : nullptr;
}

std::int64_t APPNotificationOptions::id() const { return readIdentifier(value("id")); }

// Goes through the integer id, so 7 and "7" give the same identifier and address the same request.
std::string APPNotificationOptions::identifier() const { return std::to_string(id()); }

std::optional<std::string> APPNotificationOptions::title() const {
    return readString(value("title"));
}

std::string APPNotificationOptions::subtitle() const {
    auto whole = title();
    if (!whole) return "";
    // The subtitle is the second line of the title: for "A\nB\nC" the breaks are at 1 and 3, so
    // one character from 2 on is taken, "B". Later lines are ignored, and title() still returns
    // the whole text.
    std::size_t first = whole->find('\n');
    if (first == std::string::npos) return "";
    std::size_t second = whole->find('\n', first + 1);
    return whole->substr(first + 1,
                         second == std::string::npos ? std::string::npos : second - first - 1);
}

std::optional<std::string> APPNotificationOptions::text() const {
    return readString(value("text"));
}

std::optional<std::int32_t> APPNotificationOptions::badge() const {
    const Value* badge = value("badge");
    // No badge and a badge of 0 differ: without one the app icon's number is left alone, 0 removes
    // it.
    if (!badge || !badge->isNumber()) return std::nullopt;
    return readInt32(badge);
}

bool APPNotificationOptions::silent() const { return readBool(value("silent")); }

std::int32_t APPNotificationOptions::priority() const { return readInt32(value("priority")); }

std::string APPNotificationOptions::actionGroupId() const {
    // The fallback is the category that registerGeneralNotificationCategory() sets up, so
    // notifications without an action group also report being dismissed.
    return readString(value("actions")).value_or("GENERAL");
}

std::optional<platform::NotificationSound> APPNotificationOptions::sound() const {
    const Value* sound = value("sound");
    if (!sound) return std::nullopt;
    if (sound->isNumber()) {
        // 0 means silence; any other number asks for a sound without naming one.
        if (sound->numberValue() == 0) return std::nullopt;
        return platform::NotificationSound{true, ""};
    }
    if (!sound->isString() || sound->asString().empty()) return std::nullopt;
    const std::string& path = sound->asString();
    if (startsWith(path, "file:/"))
        return platform::NotificationSound{false, soundNameForAsset(path)};
    if (startsWith(path, "res:")) {
        return platform::NotificationSound{false, soundNameForResource(path)};
    }
    return platform::NotificationSound{false, ""};
}

std::vector<platform::NotificationAttachment> APPNotificationOptions::attachments() const {
    std::vector<platform::NotificationAttachment> list;
    const Value* entries = value("attachments");
    if (!entries || !entries->isArray()) return list;
    for (const Value& entry : entries->asArray()) {
        if (!entry.isString()) continue;
        auto path = pathForAttachment(entry.asString());
        // The platform builds an attachment only from a file that is there.
        std::error_code ignored;
        // Stricter than the checks before it, which return a path even when no file is there; this
        // one also leaves out directories.
        if (!path || !std::filesystem::is_regular_file(*path, ignored)) continue;
        // The entry's original text serves as the attachment's identifier, the resolved file as
        // its URL.
        list.push_back({entry.asString(), PDRURL::fileURLWithPath(*path)});
    }
    return list;
}

// Leaves out "updatedAt", which marks an updated notification and is not part of what the web
// application supplied. The record itself keeps it, as wasUpdated() looks for it there.
Dictionary APPNotificationOptions::userInfo() const {
    if (!dict_.contains("updatedAt")) return dict_;
    Dictionary copy = dict_;
    copy.erase("updatedAt");
    return copy;
}

// --- Triggers ---

const Value* APPNotificationOptions::valueForTriggerOption(std::string_view key) const {
    const Value* trigger = value("trigger");
    // A missing or malformed trigger acts like an empty one, so each option then falls back to its
    // default.
    if (!trigger || !trigger->isDictionary()) return nullptr;
    const Value* found = trigger->asDictionary().find(key);
    return found && !found->isNull() ? found : nullptr;
}

double APPNotificationOptions::triggerDate() const {
    // Milliseconds to seconds: 1700000000000 gives 1700000000. A missing date gives 0.
    return readDouble(valueForTriggerOption("at")) / 1000;
}

bool APPNotificationOptions::isRepeating() const {
    const Value* every = valueForTriggerOption("every");
    if (!every) return false;
    if (every->isString()) return !every->asString().empty();
    if (every->isDictionary()) return !every->asDictionary().empty();
    // A number repeats whatever its value, even 0; the interval is raised to the minimum later.
    // Only an empty text or an empty dictionary counts as not repeating.
    return true;
}

platform::NotificationTrigger APPNotificationOptions::trigger() const {
    const Value* type = valueForTriggerOption("type");
    // Regions come first because "every", "at" and "in" play no part in them.
    if (type && type->isString() && type->asString() == "location") return triggerWithRegion();
    if (!type || !type->isString() || type->asString() != "calendar") {
        // Only a notice: a missing or unknown type is handled like "calendar".
        logLine("Unknown type: " + logExcerpt(describe(type)));
    }
    return isRepeating() ? repeatingTrigger() : nonRepeatingTrigger();
}

platform::NotificationTrigger APPNotificationOptions::nonRepeatingTrigger() const {
    // A fixed date wins over a delay when both "at" and "in" are given.
    if (valueForTriggerOption("at")) return triggerWithDateMatchingComponents(false);
    return platform::TimeIntervalTrigger{timeInterval(), false};
}

platform::NotificationTrigger APPNotificationOptions::repeatingTrigger() const {
    const Value* every = valueForTriggerOption("every");
    // The kind of value decides: a text such as "day" repeats at the date's own time, a dictionary
    // gives the matching fields directly, and a number is an interval in "unit".
    if (every && every->isString()) return triggerWithDateMatchingComponents(true);
    if (every && every->isDictionary()) return triggerWithCustomDateMatchingComponents();
    return triggerWithTimeInterval();
}

platform::NotificationTrigger APPNotificationOptions::triggerWithTimeInterval() const {
    double seconds = convertTicksToSeconds(readDouble(valueForTriggerOption("every")),
                                           readString(valueForTriggerOption("unit")).value_or(""));
    // The platform refuses repeating intervals under a minute. 30 with "second" is raised to 60, 2
    // with "hour" stays 7200; a missing or unknown unit converts to 0 and also ends at 60.
    if (seconds < kMinimumRepeatingInterval) {
        logLine("time interval must be at least 60 sec if repeating");
        seconds = kMinimumRepeatingInterval;
    }
    platform::NotificationTrigger trigger = platform::TimeIntervalTrigger{seconds, true};
    logNextTrigger(trigger);
    return trigger;
}

platform::NotificationTrigger APPNotificationOptions::triggerWithDateMatchingComponents(
    bool repeats) const {
    platform::Calendar calendar = calendarWithMondayAsFirstDay();
    // Only the units from repeatInterval() are taken from the date, and the others are left open
    // to match anything. With "day" and a date at 08:30:00, just hour 8, minute 30 and second 0
    // remain, which match once a day. Without "every" the whole date is kept.
    platform::DateComponents components = calendar.components(repeatInterval(), triggerDate());
    components.timeZone = platform::defaultTimeZone();
    platform::NotificationTrigger trigger = platform::CalendarTrigger{components, repeats};
    logNextTrigger(trigger);
    return trigger;
}

platform::NotificationTrigger APPNotificationOptions::triggerWithCustomDateMatchingComponents()
    const {
    platform::DateComponents components = customDateComponents();
    components.timeZone = platform::defaultTimeZone();
    platform::NotificationTrigger trigger = platform::CalendarTrigger{components, true};
    logNextTrigger(trigger);
    return trigger;
}

platform::NotificationTrigger APPNotificationOptions::triggerWithRegion() const {
    platform::CircularRegion region;
    const Value* center = valueForTriggerOption("center");
    // The centre is latitude, then longitude. Unless it is exactly two numbers, the region keeps
    // its default coordinates.
    if (center && center->isArray() && center->asArray().size() == 2 &&
        center->asArray()[0].isNumber() && center->asArray()[1].isNumber()) {
        region.latitude = center->asArray()[0].numberValue();
        region.longitude = center->asArray()[1].numberValue();
    }
    region.radius = readDouble(valueForTriggerOption("radius"));
    region.identifier = identifier();
    region.notifyOnEntry = readBool(valueForTriggerOption("notifyOnEntry"));
    region.notifyOnExit = readBool(valueForTriggerOption("notifyOnExit"));
    bool single = readBool(valueForTriggerOption("single"));
    // Region triggers repeat unless "single" is set, the reverse of the calendar ones, which need
    // "every" to repeat.
    return platform::LocationTrigger{std::move(region), !single};
}

double APPNotificationOptions::timeInterval() const {
    double seconds = convertTicksToSeconds(readDouble(valueForTriggerOption("in")),
                                           readString(valueForTriggerOption("unit")).value_or(""));
    // The platform demands an interval above zero. A missing "in" or an unknown unit converts to
    // 0, so such a notification fires almost at once; 5 with "minute" gives 300.
    return std::max(seconds, kMinimumInterval);
}

// Returns the units that stay fixed, not those that advance: "hour" keeps minute and second, so
// the match recurs every hour. Without a known text the full date is fixed, which is what a
// one-time trigger needs.
platform::CalendarUnits APPNotificationOptions::repeatInterval() const {
    using namespace platform;
    constexpr CalendarUnits time = kCalendarUnitHour | kCalendarUnitMinute | kCalendarUnitSecond;
    auto every = readString(valueForTriggerOption("every")).value_or("");
    if (every == "minute") return kCalendarUnitSecond;
    if (every == "hour") return kCalendarUnitMinute | kCalendarUnitSecond;
    if (every == "day") return time;
    if (every == "week") return kCalendarUnitWeekday | time;
    if (every == "month") return kCalendarUnitDay | time;
    if (every == "year") return kCalendarUnitMonth | kCalendarUnitDay | time;
    return kCalendarUnitYear | kCalendarUnitMonth | kCalendarUnitDay | time;
}

platform::DateComponents APPNotificationOptions::customDateComponents() const {
    // The web application counts Monday as 1 and Sunday as 7; the calendar Sunday as 1.
    static constexpr std::int64_t kWeekdays[] = {0, 2, 3, 4, 5, 6, 7, 1};
    platform::DateComponents components;
    // Pins the match to the start of a minute; no field of the record can change it.
    components.second = 0;
    const Value* every = valueForTriggerOption("every");
    if (!every || !every->isDictionary()) return components;
    const Dictionary& fields = every->asDictionary();
    // Unknown keys and values that are not numbers are skipped, and fields not given stay open.
    // {weekday: 1, hour: 9, minute: 30} becomes weekday 2, hour 9, minute 30, second 0, so Mondays
    // at 09:30:00.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& key = fields.keyAt(i);
        const Value& raw = fields.valueAt(i);
        if (!raw.isNumber()) continue;
        std::int64_t number = readInteger(&raw);
        if (key == "minute")
            components.minute = number;
        else if (key == "hour")
            components.hour = number;
        else if (key == "day")
            components.day = number;
        else if (key == "weekday") {
            // Values outside the table are left out.
            if (number >= 0 && number <= 7) components.weekday = kWeekdays[number];
        } else if (key == "weekdayOrdinal")
            components.weekdayOrdinal = number;
        else if (key == "week")
            components.weekOfYear = number;
        else if (key == "weekOfMonth")
            components.weekOfMonth = number;
        else if (key == "month")
            components.month = number;
        else if (key == "quarter")
            components.quarter = number;
        else if (key == "year")
            components.year = number;
    }
    return components;
}

// Months and quarters are average lengths in days, so this suits intervals, not calendar dates: 2
// with "month" gives 2 * 86400 * 30.438 = 5259686.4 seconds. An unknown or empty unit gives 0,
// which the callers raise to their own minimum.
double APPNotificationOptions::convertTicksToSeconds(double amount, std::string_view unit) {
    if (unit == "second") return amount;
    double factor = 0;
    if (unit == "minute") return amount * 60;
    if (unit == "hour") return amount * 60 * 60;
    if (unit == "day")
        factor = 1;
    else if (unit == "week")
        factor = 7;
    else if (unit == "month")
        factor = 30.438;
    else if (unit == "quarter")
        factor = 91.313;
    else if (unit == "year")
        factor = 365;
    else
        return 0;
    double seconds = amount * 60 * 60 * 24;
    return factor == 1 ? seconds : seconds * factor;
}

platform::Calendar APPNotificationOptions::calendarWithMondayAsFirstDay() {
    platform::Calendar calendar = platform::Calendar::iso8601MondayFirst();
    calendar.firstWeekday = 2;
    // Overrides the ISO rule of at least four days: the week that contains 1 January is week 1,
    // however short.
    calendar.minimumDaysInFirstWeek = 1;
    calendar.timeZone = platform::defaultTimeZone();
    return calendar;
}

void APPNotificationOptions::logNextTrigger(const platform::NotificationTrigger& trigger) {
    double now = now1970();
    // Computed for the log only; a trigger that will not fire again has no next date and is logged
    // as "(null)".
    auto next = platform::nextTriggerDate(trigger, now, now);
    logLine("[local-notification] Next trigger at: " +
            (next ? platform::formatDate(*next) : std::string("(null)")));
}

// --- Paths ---

std::string APPNotificationOptions::soundNameForAsset(std::string_view path) {
    return replaceAll(std::string(path), "file:/", "www");
}

std::string APPNotificationOptions::soundNameForResource(std::string_view path) {
    return lastPathComponent(path);
}

std::optional<std::string> APPNotificationOptions::urlForAttachmentPath(const std::string& path) {
    // A URL does not prove that the file exists, because a missing file is in general only logged;
    // attachments() makes its own check.
    return fileURL(pathForAttachment(path));
}

std::optional<std::string> APPNotificationOptions::urlForFile(const std::string& path) {
    return fileURL(pathForFile(path));
}

std::optional<std::string> APPNotificationOptions::urlForResource(const std::string& path) {
    return fileURL(pathForResource(path));
}

std::optional<std::string> APPNotificationOptions::urlForAsset(const std::string& path) {
    return fileURL(pathForAsset(path));
}

std::optional<std::string> APPNotificationOptions::urlFromBase64(const std::string& path) {
    return fileURL(pathFromBase64(path));
}

std::optional<std::string> APPNotificationOptions::basenameFromAttachmentPath(
    const std::string& path) {
    // For "base64:icon.png//iVBOR" this leaves "icon.png//iVBOR", and the part before the first
    // "//" is the name. Without that separator there is no name and the attachment is dropped.
    std::string stripped = replaceAll(path, "base64:", "");
    std::size_t separator = stripped.find("//");
    if (separator == std::string::npos) return std::nullopt;
    // Only the last component: the file must land in the temporary folder itself.
    std::string name = lastPathComponent(std::string_view(stripped).substr(0, separator));
    // These names would stand for a folder or, with a zero byte, be cut short by the file system
    // calls.
    if (name.empty() || name == "/" || name == "." || name == ".." ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> APPNotificationOptions::urlForData(const Bytes& data,
                                                              const std::string& fileName) {
    // The name comes straight from the caller here, so it is refused rather than shortened when it
    // holds a slash. The explicit length of 2 makes the zero byte part of the searched set.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    return fileURL(pathForData(data, fileName));
}

}  // namespace pendra
