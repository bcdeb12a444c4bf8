#include "platform/Calendar.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace pendra::platform {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// The moments the calendar reads, about 31 million years either side of 1970: far enough out
// that no sum below overflows, and no zone knows such dates anyway.
constexpr double kLimitSeconds = 1e15;
// 400 Gregorian years: the calendar repeats after that, so a search that finds nothing in
// that span finds nothing at all.
constexpr std::int64_t kDaysPer400Years = 146097;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Civil-date arithmetic on days since 1970-01-01 (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * kDaysPer400Years + doe - 719468;
}

struct Civil {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, kDaysPer400Years);
    const std::int64_t doe = z - era * kDaysPer400Years;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t daysInMonth(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// 1 Sunday ... 7 Saturday; 1970-01-01 was a Thursday.
std::int64_t weekdayOf(std::int64_t z) { return floorMod(z + 4, 7) + 1; }

// Named zones are parsed once and kept: a GTimeZone is immutable and safe to share between
// threads. GLib keeps the local zone itself and notices when TZ changes.
GTimeZone* newZoneReference(const std::string& requested) {
    const std::string name = requested.empty() ? defaultTimeZone() : requested;
    if (name.empty()) return g_time_zone_new_local();
    static std::mutex mutex;
    static std::unordered_map<std::string, GTimeZone*> zones;
    std::lock_guard lock(mutex);
    auto it = zones.find(name);
    if (it == zones.end()) {
        GTimeZone* zone = g_time_zone_new_identifier(name.c_str());
        // An unknown identifier reads as UTC rather than failing every date built on it.
        if (zone == nullptr) zone = g_time_zone_new_utc();
        it = zones.emplace(name, zone).first;
    }
    return g_time_zone_ref(it->second);
}

class Zone {
  public:
    explicit Zone(const std::string& name) : zone_(newZoneReference(name)) {}
    ~Zone() { g_time_zone_unref(zone_); }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    // Offset from UTC, in seconds, at the instant `utc` (seconds since 1970).
    [[nodiscard]] std::int64_t offsetAt(std::int64_t utc) const {
        return g_time_zone_get_offset(zone_,
                                      g_time_zone_find_interval(zone_, G_TIME_TYPE_UNIVERSAL, utc));
    }

    // The instant a wall-clock time (seconds since 1970 as if the zone were UTC) stands for.
    // A repeated wall time gives its first occurrence; a skipped one the end of the gap.
    [[nodiscard]] std::int64_t instantOf(std::int64_t wall) const {
        const std::int64_t before = offsetAt(wall - kSecondsPerDay);
        const std::int64_t after = offsetAt(wall + kSecondsPerDay);
        if (before == after) return wall - before;
        const std::int64_t early = wall - std::max(before, after);
        const std::int64_t late = wall - std::min(before, after);
        const bool earlyValid = offsetAt(early) == wall - early;
        if (earlyValid) return early;
        if (offsetAt(late) == wall - late) return late;
        // In the gap: the first instant whose offset differs from the one before the change.
        const std::int64_t old = offsetAt(early);
        std::int64_t lo = early;
        std::int64_t hi = late;
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (offsetAt(mid) == old ? lo : hi) = mid;
        }
        return hi;
    }

  private:
    GTimeZone* zone_;
};

// The fields of one day in a calendar, computed as they are asked for.
class Day {
  public:
    Day(const Calendar& calendar, std::int64_t z)
        : calendar_(calendar), z_(z), civil_(civilFromDays(z)) {}

    [[nodiscard]] std::int64_t year() const { return civil_.year; }
    [[nodiscard]] std::int64_t month() const { return civil_.month; }
    [[nodiscard]] std::int64_t day() const { return civil_.day; }
    [[nodiscard]] std::int64_t quarter() const { return (civil_.month - 1) / 3 + 1; }
    [[nodiscard]] std::int64_t weekday() const { return weekdayOf(z_); }
    [[nodiscard]] std::int64_t weekdayOrdinal() const { return (civil_.day - 1) / 7 + 1; }

    [[nodiscard]] std::int64_t weekOfYear() const {
        const std::int64_t y = civil_.year;
        if (z_ >= firstWeekStart(daysFromCivil(y + 1, 1, 1))) return 1;
        std::int64_t start = firstWeekStart(daysFromCivil(y, 1, 1));
        if (z_ < start) start = firstWeekStart(daysFromCivil(y - 1, 1, 1));
        return (z_ - start) / 7 + 1;
    }

    // Days before the month's first week are in week 0.
    [[nodiscard]] std::int64_t weekOfMonth() const {
        const std::int64_t start = firstWeekStart(z_ - (civil_.day - 1));
        return z_ >= start ? (z_ - start) / 7 + 1 : 0;
    }

  private:
    [[nodiscard]] std::int64_t weekStart(std::int64_t z) const {
        return z - floorMod(weekdayOf(z) - calendar_.firstWeekday, 7);
    }
    // The first day of the first week of a year or month beginning on `periodStart`.
    [[nodiscard]] std::int64_t firstWeekStart(std::int64_t periodStart) const {
        const std::int64_t start = weekStart(periodStart);
        const std::int64_t daysInside = 7 - (periodStart - start);
        return daysInside >= calendar_.minimumDaysInFirstWeek ? start : start + 7;
    }

    const Calendar& calendar_;
    std::int64_t z_;
    Civil civil_;
};

bool inRange(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
    return !value || (*value >= low && *value <= high);
}

bool matches(const std::optional<std::int64_t>& wanted, std::int64_t actual) {
    return !wanted || *wanted == actual;
}

// The date-level fields of a match, with unset fields below the largest set one filled in.
struct DayRule {
    DateComponents fields;
    // No day-level field is set but a larger one is: only the first matching day of each
    // run counts (1 March for a month, the first day of a week for a week).
    bool firstDayOnly = false;

    [[nodiscard]] bool matchesIgnoringFill(const Day& d) const {
        return matches(fields.year, d.year()) && matches(fields.quarter, d.quarter()) &&
               matches(fields.month, d.month()) && matches(fields.day, d.day()) &&
               matches(fields.weekday, d.weekday()) &&
               matches(fields.weekdayOrdinal, d.weekdayOrdinal()) &&
               (!fields.weekOfMonth || *fields.weekOfMonth == d.weekOfMonth()) &&
               (!fields.weekOfYear || *fields.weekOfYear == d.weekOfYear());
    }
};

// The first second of the day at or after `from` matching hour, minute and second.
std::optional<std::int64_t> firstTimeOfDay(const std::optional<std::int64_t>& hour,
                                           const std::optional<std::int64_t>& minute,
                                           const std::optional<std::int64_t>& second,
                                           std::int64_t from) {
    const std::int64_t fromHour = from / 3600;
    const std::int64_t fromMinute = from / 60 % 60;
    const std::int64_t fromSecond = from % 60;
    for (std::int64_t h = hour ? *hour : fromHour; h <= (hour ? *hour : 23); ++h) {
        if (h < fromHour) continue;
        for (std::int64_t m = minute ? *minute : 0; m <= (minute ? *minute : 59); ++m) {
            if (h == fromHour && m < fromMinute) continue;
            const bool atStart = h == fromHour && m == fromMinute;
            const std::int64_t s = second ? *second : (atStart ? fromSecond : 0);
            if (atStart && s < fromSecond) continue;
            return (h * 60 + m) * 60 + s;
        }
    }
    return std::nullopt;
}

}  // namespace

bool DateComponents::empty() const {
    return !year && !quarter && !month && !weekOfYear && !weekOfMonth && !weekday &&
           !weekdayOrdinal && !day && !hour && !minute && !second && !timeZone;
}

Calendar Calendar::iso8601MondayFirst() {
    Calendar calendar;
    calendar.firstWeekday = 2;
    calendar.minimumDaysInFirstWeek = 1;
    return calendar;
}

DateComponents Calendar::components(CalendarUnits units, double secondsSince1970) const {
    DateComponents out;
    if (!std::isfinite(secondsSince1970)) return out;
    // A moment beyond the limit reads as the limit: its components name a date that no
    // search from a real moment reaches.
    const auto utc = static_cast<std::int64_t>(
        std::floor(std::clamp(secondsSince1970, -kLimitSeconds, kLimitSeconds)));
    const std::int64_t wall = utc + Zone(timeZone).offsetAt(utc);
    const Day d(*this, floorDiv(wall, kSecondsPerDay));
    const std::int64_t time = floorMod(wall, kSecondsPerDay);
    if (units & kCalendarUnitYear) out.year = d.year();
    if (units & kCalendarUnitQuarter) out.quarter = d.quarter();
    if (units & kCalendarUnitMonth) out.month = d.month();
    if (units & kCalendarUnitWeekOfYear) out.weekOfYear = d.weekOfYear();
    if (units & kCalendarUnitWeekOfMonth) out.weekOfMonth = d.weekOfMonth();
    if (units & kCalendarUnitWeekday) out.weekday = d.weekday();
    if (units & kCalendarUnitWeekdayOrdinal) out.weekdayOrdinal = d.weekdayOrdinal();
    if (units & kCalendarUnitDay) out.day = d.day();
    if (units & kCalendarUnitHour) out.hour = time / 3600;
    if (units & kCalendarUnitMinute) out.minute = time / 60 % 60;
    if (units & kCalendarUnitSecond) out.second = time % 60;
    return out;
}

std::optional<double> Calendar::nextDate(const DateComponents& match, double after) const {
    if (!std::isfinite(after) || std::fabs(after) > kLimitSeconds) return std::nullopt;
    const DateComponents& m = match;
    if (!inRange(m.quarter, 1, 4) || !inRange(m.month, 1, 12) || !inRange(m.weekOfYear, 1, 53) ||
        !inRange(m.weekOfMonth, 0, 6) || !inRange(m.weekday, 1, 7) ||
        !inRange(m.weekdayOrdinal, 1, 5) || !inRange(m.day, 1, 31) || !inRange(m.hour, 0, 23) ||
        !inRange(m.minute, 0, 59) || !inRange(m.second, 0, 59)) {
        return std::nullopt;
    }
    if (m.month && m.quarter && (*m.month - 1) / 3 + 1 != *m.quarter) return std::nullopt;

    DayRule rule;
    rule.fields = m;
    DateComponents& f = rule.fields;
    const bool dayLevelSet = f.day || f.weekday || f.weekdayOrdinal;
    const bool weekSet = f.weekOfYear || f.weekOfMonth;
    const bool aboveWeekSet = f.year || f.quarter || f.month;
    // Week of year stands in for the month, so it keeps the month open.
    if ((f.year || f.quarter) && !f.month && !f.weekOfYear)
        f.month = f.quarter ? *f.quarter * 3 - 2 : 1;
    rule.firstDayOnly = !dayLevelSet && (weekSet || aboveWeekSet);
    const bool dateSet = dayLevelSet || weekSet || aboveWeekSet;
    std::optional<std::int64_t> hour = f.hour;
    std::optional<std::int64_t> minute = f.minute;
    std::optional<std::int64_t> second = f.second;
    if (!hour && dateSet) hour = 0;
    if (!minute && (hour || dateSet)) minute = 0;
    if (!second && (minute || hour || dateSet)) second = 0;

    const Zone zone(m.timeZone ? *m.timeZone : timeZone);
    const auto afterSecond = static_cast<std::int64_t>(std::floor(after));
    const std::int64_t wallStart = afterSecond + zone.offsetAt(afterSecond) + 1;
    std::int64_t z = floorDiv(wallStart, kSecondsPerDay);
    std::int64_t fromTime = floorMod(wallStart, kSecondsPerDay);
    const std::int64_t lastDay = z + kDaysPer400Years + 1;

    while (z <= lastDay) {
        const Civil c = civilFromDays(z);
        // Jumps over days that cannot match, so that rare matches stay cheap to find.
        if (f.year && c.year != *f.year) {
            if (c.year > *f.year || *f.year > c.year + 401) return std::nullopt;
            z = daysFromCivil(*f.year, 1, 1);
            fromTime = 0;
            continue;
        }
        if (f.month && c.month != *f.month) {
            z = daysFromCivil(c.year + (*f.month < c.month ? 1 : 0), *f.month, 1);
            fromTime = 0;
            continue;
        }
        if (f.day && c.day != *f.day) {
            z = (c.day < *f.day && *f.day <= daysInMonth(c.year, c.month))
                    ? z + (*f.day - c.day)
                    : daysFromCivil(c.year, c.month, 1) + daysInMonth(c.year, c.month);
            fromTime = 0;
            continue;
        }
        const Day d(*this, z);
        if (rule.matchesIgnoringFill(d) &&
            (!rule.firstDayOnly || !rule.matchesIgnoringFill(Day(*this, z - 1)))) {
            for (std::int64_t from = fromTime; from < kSecondsPerDay;) {
                const auto time = firstTimeOfDay(hour, minute, second, from);
                if (!time) break;
                const std::int64_t instant = zone.instantOf(z * kSecondsPerDay + *time);
                // Only the first pass through a repeated hour counts.
                if (static_cast<double>(instant) > after) {
                    return static_cast<double>(instant);
                }
                from = *time + 1;
            }
        }
        ++z;
        fromTime = 0;
    }
    return std::nullopt;
}

namespace {
std::mutex& defaultZoneMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& defaultZoneName() {
    static std::string name;
    return name;
}
}  // namespace

std::string defaultTimeZone() {
    std::lock_guard lock(defaultZoneMutex());
    return defaultZoneName();
}

void setDefaultTimeZone(std::string identifier) {
    std::lock_guard lock(defaultZoneMutex());
    defaultZoneName() = std::move(identifier);
}

std::string formatDate(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > kLimitSeconds) {
        return "(invalid date)";
    }
    const auto utc = static_cast<std::int64_t>(std::floor(secondsSince1970));
    const Civil c = civilFromDays(floorDiv(utc, kSecondsPerDay));
    const std::int64_t time = floorMod(utc, kSecondsPerDay);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000",
                  static_cast<long long>(c.year), static_cast<long long>(c.month),
                  static_cast<long long>(c.day), static_cast<long long>(time / 3600),
                  static_cast<long long>(time / 60 % 60), static_cast<long long>(time % 60));
    return text;
}

}  // namespace pendra::platform
