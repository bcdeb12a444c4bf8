/*
 * Checks how a notification record, given as JSON text, turns into field values, triggers,
 * attachments and finally a platform request. The tests are mostly tables whose rows are parsed by
 * record(), wrapped in an options object and compared with an expected result, in several tables
 * together with the exact log lines. The simulated log and clock and the default time zone outlive
 * a single test, so the fixture sets them up afresh, and loops that check the log clear it before
 * each row. The attachment tests add a bundle folder on disk, and the last test follows one record
 * through to its request.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/notification/APPNotificationContent.h"
#include "plugins/notification/APPNotificationOptions.h"
#include "support/TemporaryFolder.h"
#include "value/Json.h"

namespace pendra {
namespace {

using platform::CalendarTrigger;
using platform::DateComponents;
using platform::LocationTrigger;
using platform::TimeIntervalTrigger;

// 2026-01-07 08:30:00 in Vienna, a Wednesday.
constexpr std::int64_t kWednesdayMorning = 1767771000000;
constexpr const char* kZone = "Europe/Vienna";

// A parse failure is reported but does not stop the test: the caller then gets an empty
// dictionary, so further mismatches in the same case may only be a result of the bad JSON.
Dictionary record(const std::string& json) {
    auto read = json::read(json, json::ReadMode::Containers);
    EXPECT_TRUE(read.value) << json << ": " << read.error;
    return read.value ? read.value->asDictionary() : Dictionary();
}

// Reads in binary mode so the bytes come back unchanged. A file that cannot be opened gives an
// empty string rather than an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class NotificationOptionsTest : public ::testing::Test {
protected:
    // The zone is pinned because the expected date components and firing times are local to
    // Vienna. With the machine's own zone, the hour 8 in the calendar cases would depend on where
    // the test runs.
    void SetUp() override {
        sim::reset();
        platform::setDefaultTimeZone(kZone);
    }
    // The default zone is not tied to the test object, so it is replaced here instead of staying
    // at Vienna for tests that run later in the same process.
    void TearDown() override { platform::setDefaultTimeZone(""); }

    static std::vector<std::string> logLines() { return sim::log().lines(); }
    // The line logged for a trigger that fires `seconds` from the simulated clock's now.
    static std::string nextTriggerIn(double seconds) {
        // The run loop counts seconds from the platform's reference date while formatDate takes
        // seconds since 1970, hence the offset. With the clock at 2026-05-09 06:13:20 +0000, 60
        // seconds gives a line ending in 06:14:20 +0000.
        double now = sim::runLoop().now() + platform::kReferenceDateSince1970;
        return "[local-notification] Next trigger at: " + platform::formatDate(now + seconds);
    }
};

// The conversions differ by field. An id is cut to a whole number and may come from the leading
// digits of a text, so 7.9 gives 7 and "12abc" gives 12, while a text badge or priority is
// ignored. A badge of 0 is a real value, distinct from no badge. The subtitle is the second line
// of the title.
TEST_F(NotificationOptionsTest, RecordFieldsAndTheirDefaults) {
    struct Case {
        const char* json;
        std::int64_t id;
        const char* title;  // nullptr: none
        const char* subtitle;
        const char* group;
        std::optional<std::int32_t> badge;
        bool silent;
        std::int32_t priority;
    } cases[] = {
        {R"({})", 0, nullptr, "", "GENERAL", std::nullopt, false, 0},
        {R"({"id": 7.9, "title": "Dinner\nat eight", "badge": 0})", 7, "Dinner\nat eight",
         "at eight", "GENERAL", 0, false, 0},
        {R"({"id": "12abc", "title": "One line", "actions": "chat", "badge": 3})", 12, "One line",
         "", "chat", 3, false, 0},
        {R"({"id": -4, "actions": 5, "silent": true, "priority": 2.7})", -4, nullptr, "", "GENERAL",
         std::nullopt, true, 2},
        // Values of the wrong type read as absent.
        {R"({"id": {"x": 1}, "title": 5, "actions": [], "badge": {}, "silent": [1], "priority": "x"})",
         0, nullptr, "", "GENERAL", std::nullopt, false, 0},
        {R"({"id": null, "badge": "4", "silent": "yes", "priority": "9 lives"})", 0, nullptr, "",
         "GENERAL", std::nullopt, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        APPNotificationOptions options(record(c.json));
        EXPECT_EQ(options.id(), c.id);
        EXPECT_EQ(options.identifier(), std::to_string(c.id));
        // The null check has to come first, because building a std::string from a null pointer is
        // undefined behaviour.
        EXPECT_EQ(options.title(), c.title ? std::optional<std::string>(c.title) : std::nullopt);
        EXPECT_EQ(options.subtitle(), c.subtitle);
        EXPECT_EQ(options.actionGroupId(), c.group);
        EXPECT_EQ(options.badge(), c.badge);
        EXPECT_EQ(options.silent(), c.silent);
        EXPECT_EQ(options.priority(), c.priority);
    }
}

TEST_F(NotificationOptionsTest, Sounds) {
    using platform::NotificationSound;
    struct Case {
        const char* json;
        std::optional<NotificationSound> sound;
    } cases[] = {
        {R"({"sound": true})", NotificationSound{true, ""}},
        {R"({"sound": 1})", NotificationSound{true, ""}},
        {R"({"sound": false})", std::nullopt},
        {R"({"sound": ""})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"sound": {"a": 1}})", std::nullopt},
        {R"({"sound": "res://bell.caf"})", NotificationSound{false, "bell.caf"}},
        {R"({"sound": "file://sounds/bell.caf"})", NotificationSound{false, "www/sounds/bell.caf"}},
        {R"({"sound": "bell.caf"})", NotificationSound{false, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(APPNotificationOptions(record(c.json)).sound(), c.sound);
    }
}

// Units are fixed lengths, not calendar spans: a year is 365 days, so 2 years are 2 * 365 * 86400
// = 63072000 seconds, and a month is 30.438 days. An unknown unit gives 0 instead of an error,
// which the interval cases below rely on.
TEST_F(NotificationOptionsTest, UnitsConvertInTheirChainOfFactors) {
    struct Case {
        const char* unit;
        double seconds;
    } cases[] = {
        {"second", 2},
        {"minute", 120},
        {"hour", 7200},
        {"day", 172800},
        {"week", 1209600},
        {"month", 2 * 60.0 * 60 * 24 * 30.438},
        {"quarter", 2 * 60.0 * 60 * 24 * 91.313},
        {"year", 63072000},
        {"fortnight", 0},
        {"", 0},
    };
    // EXPECT_DOUBLE_EQ tolerates a few units of rounding in the last place; the check after the
    // loop uses EXPECT_EQ and so also pins the order of the multiplications.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(APPNotificationOptions::convertTicksToSeconds(2, c.unit), c.seconds)
            << c.unit;
    }
    // Multiplied in that order, in double precision.
    EXPECT_EQ(APPNotificationOptions::convertTicksToSeconds(1, "month"),
              1.0 * 60 * 60 * 24 * 30.438);
}

// "in" gives a single firing and "every" a repeating one. A repeating interval under 60 seconds is
// raised to 60 and logged first as too short: 30 seconds becomes 60, and 5 "parsec" converts to 0
// and becomes 60 too. A single firing of 0 seconds becomes 0.01 in float precision. An unknown
// type is logged, yet an interval trigger still results.
TEST_F(NotificationOptionsTest, IntervalTriggersAndTheirLogLines) {
    // Computed once before the loop, which works because nothing in the loop advances the
    // simulated clock.
    const std::string nextMinute = nextTriggerIn(60);
    const std::string tooShort = "time interval must be at least 60 sec if repeating";
    struct Case {
        const char* json;
        double interval;
        bool repeats;
        std::vector<std::string> log;
    } cases[] = {
        {R"({"trigger": {"type": "calendar", "in": 2, "unit": "minute"}})", 120, false, {}},
        {R"({"trigger": {"type": "calendar", "in": 0}})", static_cast<double>(0.01f), false, {}},
        {R"({})", 0.009999999776482582, false, {"Unknown type: (null)"}},
        {R"({"trigger": {"type": "bogus", "in": 3, "unit": "second"}})",
         3,
         false,
         {"Unknown type: bogus"}},
        {R"({"trigger": {"type": 4, "in": 1, "unit": "hour"}})", 3600, false, {"Unknown type: 4"}},
        {R"({"trigger": [1, 2]})", 0.009999999776482582, false, {"Unknown type: (null)"}},
        {R"({"trigger": {"type": "calendar", "every": 30, "unit": "second"}})",
         60,
         true,
         {tooShort, nextMinute}},
        {R"({"trigger": {"type": "calendar", "every": 5, "unit": "parsec"}})",
         60,
         true,
         {tooShort, nextMinute}},
        {R"({"trigger": {"type": "calendar", "every": [], "unit": "hour"}})",
         60,
         true,
         {tooShort, nextMinute}},
        {R"({"trigger": {"type": "calendar", "every": 2, "unit": "hour"}})",
         7200,
         true,
         {nextTriggerIn(7200)}},
        {R"({"trigger": {"type": "calendar", "every": 1, "unit": "month"}})",
         1.0 * 60 * 60 * 24 * 30.438,
         true,
         {nextTriggerIn(2629843.2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Lines pile up across rows, so without this the exact comparison below would also see
        // those of earlier rows.
        sim::log().clear();
        auto trigger = APPNotificationOptions(record(c.json)).trigger();
        // ASSERT rather than EXPECT, since std::get throws when the variant holds another trigger
        // type. A failure here ends the whole test, not just this row.
        ASSERT_TRUE(std::holds_alternative<TimeIntervalTrigger>(trigger));
        // An exact comparison on purpose: 0.01 as a double differs from the 0.01f widened to
        // double that the trigger carries.
        EXPECT_EQ(std::get<TimeIntervalTrigger>(trigger).interval, c.interval);
        EXPECT_EQ(std::get<TimeIntervalTrigger>(trigger).repeats, c.repeats);
        EXPECT_EQ(logLines(), c.log);
    }
}

// With "at", the "every" text decides which parts of the moment are kept: "week" keeps weekday and
// time, "month" keeps day and time, "minute" keeps only the second. With an "every" object the
// given parts are matched and the second is set to 0. Its weekdays count from Monday as 1 while
// the platform counts from Sunday as 1, so 1 becomes 2 and 7 becomes 1.
TEST_F(NotificationOptionsTest, CalendarTriggersMatchTheirComponents) {
    const std::string at = std::to_string(kWednesdayMorning);
    // Builds the expected match from the listed parts only. Parts not listed stay as
    // DateComponents leaves them, so the comparison of whole objects also catches a part that the
    // trigger sets needlessly.
    auto components = [](std::initializer_list<std::pair<const char*, std::int64_t>> fields) {
        DateComponents c;
        c.timeZone = kZone;
        for (const auto& [name, value] : fields) {
            // Converted to a string_view so that == compares the characters; on the const char* it
            // would compare addresses. A name without a line below sets nothing, so a new
            // component needs its own line here.
            std::string_view n = name;
            if (n == "year") c.year = value;
            if (n == "month") c.month = value;
            if (n == "day") c.day = value;
            if (n == "weekday") c.weekday = value;
            if (n == "hour") c.hour = value;
            if (n == "minute") c.minute = value;
            if (n == "second") c.second = value;
            if (n == "weekOfYear") c.weekOfYear = value;
            if (n == "quarter") c.quarter = value;
        }
        return c;
    };
    // The JSON is a std::string here, unlike in the other trigger tables, because the moment is
    // joined in at run time.
    struct Case {
        std::string json;
        DateComponents match;
        bool repeats;
    } cases[] = {
        {R"({"trigger": {"type": "calendar", "every": "week", "at": )" + at + "}}",
         components({{"weekday", 4}, {"hour", 8}, {"minute", 30}, {"second", 0}}), true},
        {R"({"trigger": {"type": "calendar", "at": )" + at + "}}",
         components({{"year", 2026},
                     {"month", 1},
                     {"day", 7},
                     {"hour", 8},
                     {"minute", 30},
                     {"second", 0}}),
         false},
        {R"({"trigger": {"type": "calendar", "every": "minute", "at": )" + at + "}}",
         components({{"second", 0}}), true},
        {R"({"trigger": {"type": "calendar", "every": "month", "at": )" + at + "}}",
         components({{"day", 7}, {"hour", 8}, {"minute", 30}, {"second", 0}}), true},
        // An "every" text outside the table matches the whole moment.
        {R"({"trigger": {"type": "calendar", "every": "fortnight", "at": )" + at + "}}",
         components({{"year", 2026},
                     {"month", 1},
                     {"day", 7},
                     {"hour", 8},
                     {"minute", 30},
                     {"second", 0}}),
         true},
        // An empty "every" with "at" is the single moment.
        {R"({"trigger": {"type": "calendar", "every": {}, "at": )" + at + "}}",
         components({{"year", 2026},
                     {"month", 1},
                     {"day", 7},
                     {"hour", 8},
                     {"minute", 30},
                     {"second", 0}}),
         false},
        {R"({"trigger": {"type": "calendar", "every": {"weekday": 1, "hour": 9}}})",
         components({{"weekday", 2}, {"hour", 9}, {"second", 0}}), true},
        {R"({"trigger": {"type": "calendar", "every": {"weekday": 7}}})",
         components({{"weekday", 1}, {"second", 0}}), true},
        // Out of the weekday table, and values that are no numbers, are left out.
        {R"({"trigger": {"type": "calendar", "every": {"weekday": 9, "hour": "7", "minute": 5.9}}})",
         components({{"minute", 5}, {"second", 0}}), true},
        {R"({"trigger": {"type": "calendar", "every": {"weekday": -1, "week": 3, "quarter": 2, "x": 1}}})",
         components({{"weekOfYear", 3}, {"quarter", 2}, {"second", 0}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        sim::log().clear();
        auto trigger = APPNotificationOptions(record(c.json)).trigger();
        ASSERT_TRUE(std::holds_alternative<CalendarTrigger>(trigger));
        EXPECT_EQ(std::get<CalendarTrigger>(trigger).dateComponents, c.match);
        EXPECT_EQ(std::get<CalendarTrigger>(trigger).repeats, c.repeats);
        auto lines = logLines();
        // Guards the access to lines[0] below, which would be out of range if nothing had been
        // logged.
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The date itself differs by row and is checked once, for the weekly trigger, after
        // the loop.
        EXPECT_EQ(lines[0].rfind("[local-notification] Next trigger at: ", 0), 0u) << lines[0];
    }
    // The weekly one fires next on the first Wednesday at 08:30 in Vienna (summer time) after
    // the simulated clock's start, a Saturday.
    ASSERT_EQ(platform::formatDate(sim::runLoop().now() + platform::kReferenceDateSince1970),
              "2026-05-09 06:13:20 +0000");
    // Drops the line left by the last row of the loop, so that only the weekly trigger's line
    // remains.
    sim::log().clear();
    (void)APPNotificationOptions(record(cases[0].json)).trigger();
    // Matching goes by local time: the moment in the record is 07:30 UTC in January, but 08:30 in
    // Vienna is 06:30 UTC in May.
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "[local-notification] Next trigger at: 2026-05-13 06:30:00 +0000"});
}

// The region takes the notification's id as its identifier, and the trigger repeats unless
// "single" is true; the text "yes" does not count. A centre with one number loses both
// coordinates, so [48.2] gives 0 and 0 rather than 48.2 and 0.
TEST_F(NotificationOptionsTest, RegionTriggers) {
    struct Case {
        const char* json;
        platform::CircularRegion region;
        bool repeats;
    } cases[] = {
        {R"({"id": 3, "trigger": {"type": "location", "center": [48.2, 16.37], "radius": 100, "single": true}})",
         {48.2, 16.37, 100, "3", false, false},
         false},
        {R"({"id": 4, "trigger": {"type": "location", "center": [1, 2], "notifyOnEntry": true, "notifyOnExit": 1}})",
         {1, 2, 0, "4", true, true},
         true},
        // A centre that is not two numbers reads as absent.
        {R"({"trigger": {"type": "location", "center": "48,16", "radius": "5", "single": "yes"}})",
         {0, 0, 0, "0", false, false},
         true},
        {R"({"trigger": {"type": "location", "center": [48.2], "single": false}})",
         {0, 0, 0, "0", false, false},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        sim::log().clear();
        auto trigger = APPNotificationOptions(record(c.json)).trigger();
        ASSERT_TRUE(std::holds_alternative<LocationTrigger>(trigger));
        const auto& region = std::get<LocationTrigger>(trigger).region;
        // Compared field by field so that a failure names the field that differs.
        EXPECT_EQ(region.latitude, c.region.latitude);
        EXPECT_EQ(region.longitude, c.region.longitude);
        EXPECT_EQ(region.radius, c.region.radius);
        EXPECT_EQ(region.identifier, c.region.identifier);
        EXPECT_EQ(region.notifyOnEntry, c.region.notifyOnEntry);
        EXPECT_EQ(region.notifyOnExit, c.region.notifyOnExit);
        EXPECT_EQ(std::get<LocationTrigger>(trigger).repeats, c.repeats);
        EXPECT_TRUE(logLines().empty());
    }
}

// Adds a small app bundle inside a temporary folder, with an icon, a file under www, and one file
// beside the bundle that can be reached from it only by going up with "..".
class NotificationAttachmentTest : public NotificationOptionsTest {
protected:
    void SetUp() override {
        NotificationOptionsTest::SetUp();
        bundle = folder.path() / "Game.app";
        std::filesystem::create_directories(bundle / "www" / "img");
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on disk before a test looks for them.
        std::ofstream(bundle / "AppIcon60x60@3x.png") << "icon";
        std::ofstream(bundle / "www" / "img" / "a.png") << "a";
        std::ofstream(folder.path() / "outside.png") << "outside";
        platform::Bundle::setMain(bundle);
        temporary = platform::temporaryDirectory();
        // Clears what earlier tests decoded here; a leftover pic.png would spoil the checks that
        // nothing was written. A folder that does not exist is no error for remove_all.
        std::filesystem::remove_all(temporary);
    }

    // Takes the raw JSON text of the "attachments" value, so a test can also pass something that
    // is not a list.
    std::vector<platform::NotificationAttachment> attachments(const std::string& list) {
        return APPNotificationOptions(record(R"({"attachments": )" + list + "}")).attachments();
    }
    // Normalises the path by its text alone, without looking at the disk, so that doubled
    // separators or "." parts do not upset the comparison.
    static std::string url(const std::filesystem::path& path) {
        return "file://" + path.lexically_normal().string();
    }

    // GoogleTest makes a new object for each test, so each one gets its own folder, which is
    // removed with the bundle in it after TearDown.
    test::TemporaryFolder folder;
    std::filesystem::path bundle;
    std::filesystem::path temporary;
};

TEST_F(NotificationAttachmentTest, EveryPathKindResolvesToAFileURL) {
    const std::string absolute = (folder.path() / "outside.png").string();
    struct Case {
        std::string attachment;
        std::string path;
    } cases[] = {
        {"file://" + absolute, absolute},
        {"res://icon", bundle.string() + "/AppIcon60x60@3x.png"},
        {"res://AppIcon60x60@3x.png", bundle.string() + "/AppIcon60x60@3x.png"},
        {"file://img/a.png", bundle.string() + "/www/img/a.png"},
        {absolute, absolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachment);
        sim::log().clear();
        EXPECT_EQ(APPNotificationOptions::urlForAttachmentPath(c.attachment), "file://" + c.path);
        // The JSON writer does the quoting and escaping of the path. If writing fails, value()
        // throws instead of testing an empty list.
        auto list = attachments(json::write(Value(Array{Value(c.attachment)})).text.value());
        ASSERT_EQ(list.size(), 1u);
        // The identifier is the text as given in the record, not the resolved path.
        EXPECT_EQ(list[0].identifier, c.attachment);
        EXPECT_EQ(list[0].url, "file://" + c.path);
        EXPECT_TRUE(logLines().empty());
    }
}

// The text between "base64:" and "//" names the file and the rest is its data. Two entries with
// one name both stay in the list and point to the same file, which holds the bytes of the last.
TEST_F(NotificationAttachmentTest, Base64IsWrittenToTheTemporaryFolder) {
    auto list = attachments(R"(["base64:pic.png//AAEC", "base64:pic.png//AAED"])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].identifier, "base64:pic.png//AAEC");
    EXPECT_EQ(list[0].url, url(temporary / "pic.png"));
    // The later one of the same name wins.
    EXPECT_EQ(readFile(temporary / "pic.png"), std::string("\x00\x01\x03", 3));
    (void)attachments(R"(["base64:pic.png//AAEC"])");
    // A later call overwrites the file, so the last byte goes from 3 back to 2. The length 3 is
    // passed because the data starts with a zero byte, where a plain C string would end.
    EXPECT_EQ(readFile(temporary / "pic.png"), std::string("\x00\x01\x02", 3));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(NotificationAttachmentTest, MissingFilesAndEscapesAreLeftOutAndLogged) {
    const std::string missing = (folder.path() / "missing.png").string();
    // An empty log means that the entry was dropped before a target path existed. Otherwise the
    // line shows the path that was tried, with its ".." parts still in it.
    struct Case {
        std::string attachment;
        std::vector<std::string> log;
    } cases[] = {
        {"file://" + missing, {"File not found: " + missing}},
        {"res://nothing.png", {"File not found: " + bundle.string() + "/nothing.png"}},
        {"file://img/none.png", {"File not found: " + bundle.string() + "/www/img/none.png"}},
        // Out of the bundle: refused even though the file is there.
        {"res://../outside.png", {"File not found: " + bundle.string() + "/../outside.png"}},
        {"file://../../outside.png",
         {"File not found: " + bundle.string() + "/www/../../outside.png"}},
        // Undecodable, or no name: nothing is written.
        {"base64:pic.png//@@@", {"File not found: " + (temporary / "pic.png").string()}},
        {"base64:pic.png", {}},
        {"base64://AAEC", {}},
        {"base64:..//AAEC", {}},
        // Only the base name counts; its data then does not line up and does not decode.
        {"base64:../../x//AAEC", {"File not found: " + (temporary / "x").string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachment);
        sim::log().clear();
        EXPECT_TRUE(
            attachments(json::write(Value(Array{Value(c.attachment)})).text.value()).empty());
        EXPECT_EQ(logLines(), c.log);
    }
    // Nothing landed outside the temporary folder, and nothing without a name inside it.
    EXPECT_FALSE(std::filesystem::exists(temporary.parent_path() / "x"));
    // Two rows above name pic.png, one with data that does not decode and one with no data at all,
    // and neither may leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(temporary / "pic.png"));
    // Entries that are no strings, and lists that are none, give no attachments.
    EXPECT_TRUE(attachments(R"([1, null, {"a": "b"}])").empty());
    // A single path outside a list is not treated as a list of one.
    EXPECT_TRUE(attachments(R"("file://img/a.png")").empty());
}

TEST_F(NotificationOptionsTest, ContentCarriesTheRecordAndBuildsTheRequest) {
    Dictionary given = record(
        R"({"id": 9, "title": "Dinner\nat eight", "text": "Soup", "badge": 2, "sound": true,)"
        R"( "actions": "meal", "extra": [1, 2], "trigger": {"type": "calendar", "in": 1, "unit": "minute"}})");
    // Set after parsing, since JSON has no date type and the record has to hold a real Date here.
    given.set("updatedAt", Value(Date{1000}));
    APPNotificationContent content(given);
    const auto& fields = content.content();
    EXPECT_EQ(fields.title, "Dinner\nat eight");
    EXPECT_EQ(fields.subtitle, "at eight");
    EXPECT_EQ(fields.body, "Soup");
    EXPECT_EQ(fields.badge, 2);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(fields.sound, (platform::NotificationSound{true, ""}));
    EXPECT_EQ(fields.categoryIdentifier, "meal");
    EXPECT_EQ(fields.userInfo, given);

    // The content carries the record whole, including the date, while userInfo() of the options
    // leaves "updatedAt" out. Without that key the record comes back unchanged.
    Dictionary withoutDate = given;
    withoutDate.erase("updatedAt");
    EXPECT_EQ(content.options().userInfo(), withoutDate);
    EXPECT_EQ(APPNotificationOptions(withoutDate).userInfo(), withoutDate);

    auto request = content.request();
    // The request is identified by the id as text, so records without an id all get "0", as the
    // last check shows.
    EXPECT_EQ(request.identifier, "9");
    EXPECT_EQ(request.content.userInfo, given);
    ASSERT_TRUE(std::holds_alternative<TimeIntervalTrigger>(request.trigger));
    EXPECT_EQ(std::get<TimeIntervalTrigger>(request.trigger).interval, 60);

    APPNotificationContent bare(Dictionary{});
    EXPECT_EQ(bare.content().title, "");
    EXPECT_EQ(bare.content().badge, std::nullopt);
    EXPECT_EQ(bare.content().sound, std::nullopt);
    EXPECT_EQ(bare.content().categoryIdentifier, "GENERAL");
    EXPECT_EQ(bare.request().identifier, "0");
}

}  // namespace
}  // namespace pendra
