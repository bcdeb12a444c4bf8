/*
 * Checks how a calendar turns a moment into date fields and how it searches for the next moment
 * that matches given fields, with Vienna as the default zone. Moments are UTC seconds since 1970,
 * built with std::chrono so that a calendar error cannot leak into the inputs. Search results are
 * compared as UTC text, which runs one hour behind the Vienna clock in winter and two in summer.
 * The default zone is shared state that the fixture sets before each test, and a calendar without
 * a zone of its own reads it when it is asked, not when it is made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/Calendar.h"

namespace pendra {
namespace {

using platform::Calendar;
using platform::DateComponents;
using platform::formatDate;

// Seconds since 1970 of a UTC wall time, computed independently of the calendar under test.
double utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    // Counts whole days from 1970-01-01, negative before it: 1969-12-31 gives -1, so 22:59:59 on
    // that day becomes -86400 + 82799 = -3601.
    const auto days = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
    return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s);
}

// Lists every unit that the expected rows below have a column for. The test dereferences each of
// those fields, so a unit dropped here would leave an empty optional to be read.
constexpr platform::CalendarUnits kAllUnits =
    platform::kCalendarUnitYear | platform::kCalendarUnitQuarter | platform::kCalendarUnitMonth |
    platform::kCalendarUnitWeekOfYear | platform::kCalendarUnitWeekOfMonth |
    platform::kCalendarUnitWeekday | platform::kCalendarUnitWeekdayOrdinal |
    platform::kCalendarUnitDay | platform::kCalendarUnitHour | platform::kCalendarUnitMinute |
    platform::kCalendarUnitSecond;

// Sets the zone around each test and holds a const calendar. Tests that need another zone copy the
// calendar and change the copy.
class CalendarTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::setDefaultTimeZone("Europe/Vienna"); }
    void TearDown() override { platform::setDefaultTimeZone(""); }

    // Being static, this cannot use the fixture's calendar and makes an equal one per call. An
    // empty result becomes "none", so that hits and misses fit in one table of strings.
    static std::string next(const DateComponents& match, double after) {
        const auto date = Calendar::iso8601MondayFirst().nextDate(match, after);
        return date ? formatDate(*date) : "none";
    }

    const Calendar calendar = Calendar::iso8601MondayFirst();
};

TEST_F(CalendarTest, ComponentsAreReadInTheCalendarsZoneWithMondayFirstWeeks) {
    struct Case {
        const char* name;
        double moment;
        // year, quarter, month, weekOfYear, weekOfMonth, weekday, weekdayOrdinal, day, h, m, s
        std::vector<std::int64_t> expected;
    };
    // Weekdays count from Sunday = 1 to Saturday = 7, although weeks begin on Monday. Week 1 is
    // the one holding 1 January, here 28 December to 3 January. Week 2 then starts on 4 January
    // and week 13 on 22 March, which gives the 13 for 24 March. The weekday ordinal counts sevens
    // from the first of the month without regard to weeks: day 24 gives (24 - 1) / 7 + 1 = 4.
    const Case cases[] = {
        // A Wednesday 08:30 in winter time (UTC+1).
        {"wednesday", utc(2027, 3, 24, 7, 30, 0), {2027, 1, 3, 13, 4, 4, 4, 24, 8, 30, 0}},
        // Summer time (UTC+2), fractions of a second dropped.
        {"summer", utc(2027, 7, 4, 21, 5, 9) + 0.75, {2027, 3, 7, 27, 1, 1, 1, 4, 23, 5, 9}},
        // Already the new year in Vienna; 1 January 2027 is a Friday, in week 1.
        {"new year", utc(2026, 12, 31, 23, 30, 0), {2027, 1, 1, 1, 1, 6, 1, 1, 0, 30, 0}},
        // The last days of 2026 share the week holding 1 January 2027.
        {"old year", utc(2026, 12, 28, 11, 0, 0), {2026, 4, 12, 1, 5, 2, 4, 28, 12, 0, 0}},
        // Sunday ends that week; the next Monday starts week 2.
        {"sunday", utc(2027, 1, 3, 11, 0, 0), {2027, 1, 1, 1, 1, 1, 1, 3, 12, 0, 0}},
        {"monday", utc(2027, 1, 4, 11, 0, 0), {2027, 1, 1, 2, 2, 2, 1, 4, 12, 0, 0}},
        // Before 1970.
        {"1969", utc(1969, 12, 31, 22, 59, 59), {1969, 4, 12, 1, 5, 4, 5, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        const DateComponents got = calendar.components(kAllUnits, c.moment);
        // Same order as the columns of the expected rows; comparing whole vectors shows all fields
        // at once when one differs.
        const std::vector<std::int64_t> fields = {
            *got.year,        *got.quarter, *got.month,          *got.weekOfYear,
            *got.weekOfMonth, *got.weekday, *got.weekdayOrdinal, *got.day,
            *got.hour,        *got.minute,  *got.second};
        EXPECT_EQ(fields, c.expected) << c.name;
        // The zone used for reading is not written into the result. If it were, a match built from
        // these components would carry a fixed zone.
        EXPECT_FALSE(got.timeZone) << c.name;
    }

    // Only the asked units are set.
    const DateComponents some = calendar.components(
        platform::kCalendarUnitWeekday | platform::kCalendarUnitHour, utc(2027, 3, 24, 7, 30));
    // Comparing the whole struct also proves that the units not asked for stayed empty. The minute
    // is 30 at this moment, so a stray one would show.
    EXPECT_EQ(some, (DateComponents{.weekday = 4, .hour = 8}));

    // A named zone wins over the default one.
    Calendar newYork = calendar;
    newYork.timeZone = "America/New_York";
    // New York is already on daylight time (UTC-4) on this date, so 07:30 UTC reads as 03:30; the
    // Vienna default would have given 8.
    EXPECT_EQ(newYork.components(platform::kCalendarUnitHour, utc(2027, 3, 24, 7, 30)).hour, 3);
}

// Units larger than the given ones are free to advance, and smaller ones left out start at their
// lowest value. From 08:30, hour 9 gives 09:00:00 the same day, while hour 8 with minute 30 has to
// wait for the next day.
TEST_F(CalendarTest, NextDateFindsTheFirstMatchStrictlyAfter) {
    // Wednesday 2027-03-24 08:30:00 in Vienna.
    const double start = utc(2027, 3, 24, 7, 30, 0);
    struct Case {
        const char* name;
        DateComponents match;
        const char* expected;
    };
    // Expected texts are UTC, so a day that starts at midnight in Vienna shows the evening before:
    // Friday 2 April becomes 22:00 on 1 April. The second week of April 2027 is 5 to 11 April,
    // because the 1st is a Thursday and its week ends on the 4th; its Sunday is therefore the
    // 11th. Month 3 alone skips to 2028, since 1 March 2027 lies before the start.
    const Case cases[] = {
        {"hour alone: smaller units are 0", {.hour = 9}, "2027-03-24 08:00:00 +0000"},
        {"the start itself does not count",
         {.hour = 8, .minute = 30, .second = 0},
         "2027-03-25 07:30:00 +0000"},
        {"minute of every hour", {.minute = 45, .second = 0}, "2027-03-24 07:45:00 +0000"},
        {"second of every minute", {.second = 0}, "2027-03-24 07:31:00 +0000"},
        {"monday at 9, already summer time",
         {.weekday = 2, .hour = 9, .second = 0},
         "2027-03-29 07:00:00 +0000"},
        {"first friday of a month",
         {.weekday = 6, .weekdayOrdinal = 1},
         "2027-04-01 22:00:00 +0000"},
        {"monday of week 14",
         {.weekOfYear = 14, .weekday = 2, .hour = 8},
         "2027-03-29 06:00:00 +0000"},
        {"week alone starts on its monday", {.weekOfYear = 20}, "2027-05-09 22:00:00 +0000"},
        {"second week of a month, sunday",
         {.weekOfMonth = 2, .weekday = 1},
         "2027-04-10 22:00:00 +0000"},
        {"day 31", {.day = 31}, "2027-03-30 22:00:00 +0000"},
        {"month alone is its first day", {.month = 3}, "2028-02-29 23:00:00 +0000"},
        {"29 february waits for a leap year", {.month = 2, .day = 29}, "2028-02-28 23:00:00 +0000"},
        {"quarter alone is its first day", {.quarter = 3}, "2027-06-30 22:00:00 +0000"},
        {"a later year", {.year = 2031, .day = 15, .hour = 12}, "2031-01-15 11:00:00 +0000"},
        {"the components' zone wins",
         {.hour = 9, .timeZone = "America/New_York"},
         "2027-03-24 13:00:00 +0000"},
        {"day 31 of month 2 never comes", {.month = 2, .day = 31}, "none"},
        {"day 30 of february, any year", {.month = 2, .day = 30, .hour = 1}, "none"},
        {"a past year", {.year = 2026}, "none"},
        {"hour 24", {.hour = 24}, "none"},
        {"weekday 0", {.weekday = 0}, "none"},
        {"month and quarter disagree", {.quarter = 2, .month = 1}, "none"},
    };
    // The rows that expect "none" also require the search to end by itself when no date can match.
    for (const auto& c : cases) EXPECT_EQ(next(c.match, start), c.expected) << c.name;
    // A fraction in the start does not carry over into the result, which stays on a whole second.
    EXPECT_EQ(next({.hour = 9}, start + 0.5), "2027-03-24 08:00:00 +0000");
    // NaN compares false with everything, so a search bounded only by comparisons could not be
    // relied on to stop. The expected answer is no date.
    EXPECT_EQ(calendar.nextDate(DateComponents{}, std::nan("")), std::nullopt);
}

// In Vienna both changes happen at 01:00 UTC. In March the clock jumps from 02:00 to 03:00, and in
// October it goes back from 03:00 to 02:00, so 02:30 occurs at 00:30 and again at 01:30 UTC.
TEST_F(CalendarTest, DaylightSavingChangesSkipTheGapAndTheRepeatedHour) {
    const DateComponents halfPastTwo{.hour = 2, .minute = 30, .second = 0};
    // 02:30 does not exist on 28 March 2027: the end of the gap, 03:00 summer time.
    EXPECT_EQ(next(halfPastTwo, utc(2027, 3, 27, 12)), "2027-03-28 01:00:00 +0000");
    // Starts exactly on the substitute moment found above. It must not be returned again, and the
    // following day is back at the real 02:30, now UTC+2.
    EXPECT_EQ(next(halfPastTwo, utc(2027, 3, 28, 1)), "2027-03-29 00:30:00 +0000");
    // It exists twice on 31 October 2027: only the first, in summer time, counts.
    EXPECT_EQ(next(halfPastTwo, utc(2027, 10, 30, 12)), "2027-10-31 00:30:00 +0000");
    // Starts on the first 02:30. The second one, an hour later at 01:30 UTC, is passed over in
    // favour of the next day in winter time.
    EXPECT_EQ(next(halfPastTwo, utc(2027, 10, 31, 0, 30)), "2027-11-01 01:30:00 +0000");

    // Every hour at :30 through both nights.
    const DateComponents everyHour{.minute = 30, .second = 0};
    // Feeds each result back as the next start, so it advances only because a match has to be
    // strictly later. The result is dereferenced unchecked, which suits a match that recurs every
    // hour.
    auto walk = [&](double from, int count) {
        std::vector<std::string> dates;
        for (double at = from; count-- > 0;) {
            at = *calendar.nextDate(everyHour, at);
            dates.push_back(formatDate(at));
        }
        return dates;
    };
    // The start is 00:45 in Vienna. The results read 01:30, then 03:00 in place of the missing
    // 02:30, then 03:30, so two of them are only half an hour apart.
    EXPECT_EQ(walk(utc(2027, 3, 27, 23, 45), 3),
              (std::vector<std::string>{"2027-03-28 00:30:00 +0000", "2027-03-28 01:00:00 +0000",
                                        "2027-03-28 01:30:00 +0000"}));
    // The start is 01:45 summer time. After the first 02:30 comes 03:30 winter time, two real
    // hours later, because the repeated 02:30 is left out.
    EXPECT_EQ(walk(utc(2027, 10, 30, 23, 45), 3),
              (std::vector<std::string>{"2027-10-31 00:30:00 +0000", "2027-10-31 02:30:00 +0000",
                                        "2027-10-31 03:30:00 +0000"}));
    // From inside the repeated hour (02:10 winter time) the first 02:30 is already past.
    EXPECT_EQ(walk(utc(2027, 10, 31, 1, 10), 1),
              (std::vector<std::string>{"2027-10-31 02:30:00 +0000"}));
}

TEST_F(CalendarTest, FormatDateWritesWholeUtcSeconds) {
    EXPECT_EQ(formatDate(utc(2026, 3, 29, 1)), "2026-03-29 01:00:00 +0000");
    EXPECT_EQ(formatDate(1.9), "1970-01-01 00:00:01 +0000");
    // Fractions round down, not towards zero: -0.5 belongs to the second that began at -1.
    // Truncation would give 1970-01-01 00:00:00.
    EXPECT_EQ(formatDate(-0.5), "1969-12-31 23:59:59 +0000");
    EXPECT_EQ(formatDate(1.793e53), "(invalid date)");
}

// Covers values too large for a conversion to an integer count of seconds, in both directions;
// components are still filled in, and a search for them has to end.
TEST_F(CalendarTest, MomentsFarBeyondAnyCalendarReadAsTheLimitAndNeverComeAround) {
    // A page's "at" of 1.793e53 ms: its components are those of the limit, some 31 million
    // years out, and a repeating match of them is never found from now.
    for (double far : {1.793e50, -1.793e50, 1e300}) {
        const auto parts = calendar.components(
            platform::kCalendarUnitYear | platform::kCalendarUnitMonth | platform::kCalendarUnitDay |
                platform::kCalendarUnitWeekday,
            far);
        // Stops the test before the year is dereferenced below.
        ASSERT_TRUE(parts.year && parts.month && parts.day && parts.weekday);
        // The absolute value lets one check serve the far past and the far future.
        EXPECT_GT(std::llabs(*parts.year), 31'000'000) << far;
        EXPECT_EQ(calendar.nextDate(parts, utc(2027, 3, 24)), std::nullopt) << far;
    }
}

TEST_F(CalendarTest, AnUnknownZoneReadsAsUtcAndTheDefaultZoneCanChange) {
    Calendar unknown = calendar;
    unknown.timeZone = "Nowhere/Atlantis";
    // 7 is the UTC hour. Falling back to the default zone would have given 8.
    EXPECT_EQ(unknown.components(platform::kCalendarUnitHour, utc(2027, 3, 24, 7, 30)).hour, 7);
    platform::setDefaultTimeZone("Asia/Tokyo");
    EXPECT_EQ(platform::defaultTimeZone(), "Asia/Tokyo");
    // This calendar was built while Vienna was the default, yet it answers in Tokyo time: 7 + 9 =
    // 16. Storing the default zone at construction would break this.
    EXPECT_EQ(calendar.components(platform::kCalendarUnitHour, utc(2027, 3, 24, 7, 30)).hour, 16);
}

}  // namespace
}  // namespace pendra
