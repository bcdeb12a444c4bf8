#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pendra::platform {

// Calendar units, combined as a bit set.
enum CalendarUnit : unsigned {
    kCalendarUnitYear = 1u << 0,
    kCalendarUnitQuarter = 1u << 1,
    kCalendarUnitMonth = 1u << 2,
    kCalendarUnitWeekOfYear = 1u << 3,
    kCalendarUnitWeekOfMonth = 1u << 4,
    kCalendarUnitWeekday = 1u << 5,
    kCalendarUnitWeekdayOrdinal = 1u << 6,
    kCalendarUnitDay = 1u << 7,
    kCalendarUnitHour = 1u << 8,
    kCalendarUnitMinute = 1u << 9,
    kCalendarUnitSecond = 1u << 10,
};
using CalendarUnits = unsigned;

// Date components; an unset field matches any value. Fields have initialisers so that
// designated initialisers may name only the set ones. Weekdays count 1 (Sunday) to 7
// (Saturday) whatever the calendar's first weekday is.
struct DateComponents {
    std::optional<std::int64_t> year{};
    std::optional<std::int64_t> quarter{};
    std::optional<std::int64_t> month{};
    std::optional<std::int64_t> weekOfYear{};
    std::optional<std::int64_t> weekOfMonth{};
    std::optional<std::int64_t> weekday{};
    std::optional<std::int64_t> weekdayOrdinal{};
    std::optional<std::int64_t> day{};
    std::optional<std::int64_t> hour{};
    std::optional<std::int64_t> minute{};
    std::optional<std::int64_t> second{};
    // The zone the components are read in: an IANA identifier ("Europe/Vienna"), or empty for
    // the default zone (defaultTimeZone()). An unknown identifier reads as UTC.
    std::optional<std::string> timeZone{};

    bool operator==(const DateComponents&) const = default;
    [[nodiscard]] bool empty() const;
};

// A Gregorian calendar with a chosen first weekday and minimum days in the first week (the
// week-of-year and week-of-month numbering depend on both), in one time zone.
class Calendar {
public:
    // ISO 8601: weeks start on Monday (2); here the first week is the one holding 1 January
    // (minimum days 1), as the notification triggers expect.
    [[nodiscard]] static Calendar iso8601MondayFirst();

    int firstWeekday = 1;
    int minimumDaysInFirstWeek = 1;
    // IANA identifier, or empty for the default zone (defaultTimeZone()).
    std::string timeZone;

    // The components of `units` of the moment (seconds since 1970) in this calendar's zone.
    // Week of year: the week holding 1 January is week 1 when it has at least
    // minimumDaysInFirstWeek days in the new year (so the last days of December may be in
    // week 1); week of month likewise, days before a month's first week being in week 0.
    // Weekday ordinal: (day - 1) / 7 + 1.
    [[nodiscard]] DateComponents components(CalendarUnits units, double secondsSince1970) const;

    // The first moment strictly after `after` (seconds since 1970) whose components all equal
    // the set fields of `match` (read in match.timeZone when set, else this calendar's zone).
    // Unset fields smaller than the largest set one count as their lowest value (a match on
    // hour 9 fires at 09:00:00); a wall time skipped by a daylight-saving change fires at the
    // first moment after the gap, and one repeated by a change back only at its first
    // occurrence. With no day-level field set, only the first matching day of each period
    // counts (a match on month 3 fires on 1 March). None when nothing matches within 400
    // years, or a field is out of its range (hour 24, weekday 0).
    [[nodiscard]] std::optional<double> nextDate(const DateComponents& match, double after) const;
};

// The zone used where none is named. Empty means the system's local zone; tests set a fixed
// zone so that dates do not depend on the machine.
[[nodiscard]] std::string defaultTimeZone();
void setDefaultTimeZone(std::string identifier);

// A moment as "2026-03-29 01:00:00 +0000" (UTC, whole seconds).
[[nodiscard]] std::string formatDate(double secondsSince1970);

}  // namespace pendra::platform
