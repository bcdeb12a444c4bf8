/*
 * Keeps pending and delivered notifications, the action categories and the permission answer in an
 * SQLite database, with each notification request and the category list stored as JSON text. The
 * upper half turns those structures into Value trees and back; the lower half binds the text and a
 * few plain columns to prepared statements. load() reads the three tables into a Contents, while
 * write() and replaceAll() both go through run(), which applies a list of changes in one
 * transaction. All three hold mutex_ while they use the connection that database() hands out. A
 * file found unreadable is dropped by recover(), after which load() tries once more and run()
 * tells its caller that the store was replaced.
 */
#include "platform/desktop/notifications/DesktopNotificationStore.h"

#include <sqlite3.h>

#include "platform/SystemLog.h"
#include "platform/desktop/DesktopSQLite.h"
#include "value/Base64.h"
#include "value/Json.h"

namespace pendra::desktop {

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* kLogLabel = "Notifications";

void writeLog(const std::string& line) { systemLog().write(line); }

std::string quoted(const fs::path& path) { return std::string("'") + path.string() + "'"; }

// --- Records as JSON values ---
//
// JSON has no dates or bytes: inside user information they become one-key objects,
// {"$date": seconds since 1970} and {"$bytes": Base64}. A record's own one-key object whose
// key starts with "$" is wrapped as {"$": object}, so nothing a page stores is mistaken for
// a marker.

Value encodeUserValue(const Value& value);

// Encodes the members but never wraps the dictionary itself. The top level of user information is
// written through here and read through decodeUserDictionary, neither of which looks for markers
// at that level, so a top-level {"$date": 5} stays as it is and comes back the same.
Dictionary encodeUserDictionary(const Dictionary& dictionary) {
    Dictionary out;
    out.reserve(dictionary.size());
    for (std::size_t i = 0; i < dictionary.size(); ++i) {
        out.set(dictionary.keyAt(i), encodeUserValue(dictionary.valueAt(i)));
    }
    return out;
}

// Recurses through arrays and dictionaries so that dates and bytes at any depth become markers.
// Example: the page's own {"$date": 5} is encoded member by member, then wrapped as {"$":
// {"$date": 5}}, whereas a real date 5 seconds after 1970 becomes a bare {"$date": 5}.
Value encodeUserValue(const Value& value) {
    switch (value.type()) {
        case Value::Type::Date:
            return Dictionary{{"$date", Value(value.asDate().secondsSince1970)}};
        case Value::Type::Bytes:
            return Dictionary{{"$bytes", Value(base64::encode(value.asBytes()))}};
        case Value::Type::Array: {
            Array out;
            out.reserve(value.asArray().size());
            for (const Value& element : value.asArray()) out.push_back(encodeUserValue(element));
            return out;
        }
        case Value::Type::Dictionary: {
            const Dictionary& dictionary = value.asDictionary();
            Dictionary out = encodeUserDictionary(dictionary);
            // The test looks at the dictionary as given, not at the encoded copy. Two or more keys
            // need no wrapping, because the decoder looks for markers only in one-key
            // dictionaries: {"$date": 1, "x": 2} is stored unwrapped.
            if (dictionary.size() == 1 && dictionary.keyAt(0).starts_with("$")) {
                return Dictionary{{"$", Value(std::move(out))}};
            }
            return out;
        }
        default:
            return value;
    }
}

Value decodeUserValue(const Value& value);

Dictionary decodeUserDictionary(const Dictionary& dictionary) {
    Dictionary out;
    out.reserve(dictionary.size());
    for (std::size_t i = 0; i < dictionary.size(); ++i) {
        out.set(dictionary.keyAt(i), decodeUserValue(dictionary.valueAt(i)));
    }
    return out;
}

// The inverse of encodeUserValue. A marker counts only when its one member has the expected type;
// otherwise the dictionary falls through to the last line and is kept as ordinary data.
Value decodeUserValue(const Value& value) {
    if (value.isArray()) {
        Array out;
        out.reserve(value.asArray().size());
        for (const Value& element : value.asArray()) out.push_back(decodeUserValue(element));
        return out;
    }
    if (!value.isDictionary()) return value;
    const Dictionary& dictionary = value.asDictionary();
    if (dictionary.size() == 1) {
        const std::string& key = dictionary.keyAt(0);
        const Value& inner = dictionary.valueAt(0);
        if (key == "$date" && inner.isNumber()) return Date{inner.numberValue()};
        if (key == "$bytes" && inner.isString()) {
            // Text that is not valid Base64 leaves the branch without returning, so the dictionary
            // survives with its "$bytes" string rather than being lost.
            if (auto bytes = base64::decode(inner.asString())) return std::move(*bytes);
        }
        // The wrapped dictionary goes to decodeUserDictionary, not back to decodeUserValue, which
        // would take it for a marker: {"$": {"$date": 5}} must give the dictionary {"$date": 5},
        // not a date. Its members are still decoded, so markers further down are honoured.
        if (key == "$" && inner.isDictionary()) return decodeUserDictionary(inner.asDictionary());
    }
    return decodeUserDictionary(dictionary);
}

// Readers that give the default for a missing or mistyped member.
std::string stringAt(const Value& record, std::string_view key) {
    const Value* v = record.get(key);
    return v && v->isString() ? v->asString() : std::string();
}
// Any number other than zero is true; a missing member or one that is not a number is false.
bool boolAt(const Value& record, std::string_view key) {
    const Value* v = record.get(key);
    return v && v->isNumber() && v->numberValue() != 0;
}
double doubleAt(const Value& record, std::string_view key) {
    const Value* v = record.get(key);
    return v && v->isNumber() ? v->numberValue() : 0;
}
// Unlike the readers above, this keeps "missing" apart from zero: an hour of 0 is midnight, while
// no hour at all leaves the component unset.
std::optional<std::int64_t> integerAt(const Value& record, std::string_view key) {
    const Value* v = record.get(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->integerValue();
}
// The pointer leads into record, so it is good only while record lives unchanged. Null stands for
// both a missing member and one of another type; an empty array is not null.
const Array* arrayAt(const Value& record, std::string_view key) {
    const Value* v = record.get(key);
    return v && v->isArray() ? &v->asArray() : nullptr;
}

// An empty value leaves the key out altogether, which integerAt reads back as empty; no null is
// written.
void setOptional(Dictionary& out, const char* key, const std::optional<std::int64_t>& value) {
    if (value) out.set(key, Value(static_cast<long long>(*value)));
}

// One table drives both directions, so encodeTrigger and decodeTrigger cannot disagree about a
// component. The names are keys in stored records: renaming one makes the component read as unset
// in records already on disk. The time zone is text, not an integer, and is handled beside the
// loops.
constexpr std::pair<const char*, std::optional<std::int64_t> DateComponents::*> kComponentFields[] =
    {
        {"year", &DateComponents::year},
        {"quarter", &DateComponents::quarter},
        {"month", &DateComponents::month},
        {"weekOfYear", &DateComponents::weekOfYear},
        {"weekOfMonth", &DateComponents::weekOfMonth},
        {"weekday", &DateComponents::weekday},
        {"weekdayOrdinal", &DateComponents::weekdayOrdinal},
        {"day", &DateComponents::day},
        {"hour", &DateComponents::hour},
        {"minute", &DateComponents::minute},
        {"second", &DateComponents::second},
};

// "kind" says which alternative was stored, and decodeTrigger chooses by it. The final branch
// takes whatever is not an interval, calendar or location trigger, so a new alternative needs its
// own branch here and there, or it would come back as a push trigger.
Value encodeTrigger(const NotificationTrigger& trigger) {
    Dictionary out;
    if (const auto* interval = std::get_if<TimeIntervalTrigger>(&trigger)) {
        out.set("kind", Value("interval"));
        out.set("interval", Value(interval->interval));
        out.set("repeats", Value(interval->repeats));
    } else if (const auto* calendar = std::get_if<CalendarTrigger>(&trigger)) {
        out.set("kind", Value("calendar"));
        Dictionary components;
        for (const auto& [name, field] : kComponentFields)
            setOptional(components, name, calendar->dateComponents.*field);
        if (calendar->dateComponents.timeZone)
            components.set("timeZone", Value(*calendar->dateComponents.timeZone));
        out.set("components", Value(std::move(components)));
        out.set("repeats", Value(calendar->repeats));
    } else if (const auto* location = std::get_if<LocationTrigger>(&trigger)) {
        const CircularRegion& region = location->region;
        out.set("kind", Value("location"));
        out.set("region", Value(Dictionary{{"latitude", Value(region.latitude)},
                                           {"longitude", Value(region.longitude)},
                                           {"radius", Value(region.radius)},
                                           {"identifier", Value(region.identifier)},
                                           {"notifyOnEntry", Value(region.notifyOnEntry)},
                                           {"notifyOnExit", Value(region.notifyOnExit)}}));
        out.set("repeats", Value(location->repeats));
    } else {
        out.set("kind", Value("push"));
    }
    return out;
}

// Only an unknown or missing kind gives none, and that makes the whole request unreadable. Within
// a known kind missing members take defaults: {"kind": "interval"} becomes an interval of 0 that
// does not repeat.
std::optional<NotificationTrigger> decodeTrigger(const Value& record) {
    const std::string kind = stringAt(record, "kind");
    if (kind == "interval")
        return TimeIntervalTrigger{doubleAt(record, "interval"), boolAt(record, "repeats")};
    if (kind == "calendar") {
        CalendarTrigger trigger;
        trigger.repeats = boolAt(record, "repeats");
        if (const Value* components = record.get("components")) {
            for (const auto& [name, field] : kComponentFields)
                trigger.dateComponents.*field = integerAt(*components, name);
            if (const Value* zone = components->get("timeZone"); zone && zone->isString()) {
                trigger.dateComponents.timeZone = zone->asString();
            }
        }
        return trigger;
    }
    if (kind == "location") {
        LocationTrigger trigger;
        trigger.repeats = boolAt(record, "repeats");
        if (const Value* region = record.get("region")) {
            // These values are positional and must follow the order of CircularRegion's members;
            // several neighbours share a type, so a swap would compile unnoticed.
            trigger.region =
                CircularRegion{doubleAt(*region, "latitude"),    doubleAt(*region, "longitude"),
                               doubleAt(*region, "radius"),      stringAt(*region, "identifier"),
                               boolAt(*region, "notifyOnEntry"), boolAt(*region, "notifyOnExit")};
        }
        return trigger;
    }
    if (kind == "push") return PushTrigger{};
    return std::nullopt;
}

// Sound and badge are written only when present, so that "no badge" and "badge 0" remain different
// after a round trip. The other content members are always written, even when empty.
Value encodeRequestValue(const NotificationRequest& request) {
    const NotificationContent& content = request.content;
    Dictionary c;
    c.set("title", Value(content.title));
    c.set("subtitle", Value(content.subtitle));
    c.set("body", Value(content.body));
    if (content.sound) {
        c.set("sound", Value(Dictionary{{"isDefault", Value(content.sound->isDefault)},
                                        {"name", Value(content.sound->name)}}));
    }
    setOptional(c, "badge", content.badge);
    Array attachments;
    for (const auto& attachment : content.attachments) {
        attachments.push_back(Dictionary{{"identifier", Value(attachment.identifier)},
                                         {"url", Value(attachment.url)}});
    }
    c.set("attachments", Value(std::move(attachments)));
    c.set("categoryIdentifier", Value(content.categoryIdentifier));
    c.set("userInfo", Value(encodeUserDictionary(content.userInfo)));
    return Dictionary{{"identifier", Value(request.identifier)},
                      {"content", Value(std::move(c))},
                      {"trigger", encodeTrigger(request.trigger)}};
}

// Demands a string identifier, a content dictionary and a trigger that decodes; without one of
// these the record is refused. Everything else is optional and falls back to an empty or unset
// value, so a record lacking a newer member can still be read.
std::optional<NotificationRequest> decodeRequestValue(const Value& record) {
    const Value* identifier = record.get("identifier");
    const Value* c = record.get("content");
    const Value* trigger = record.get("trigger");
    if (!identifier || !identifier->isString() || !c || !c->isDictionary() || !trigger)
        return std::nullopt;
    std::optional<NotificationTrigger> decodedTrigger = decodeTrigger(*trigger);
    if (!decodedTrigger) return std::nullopt;
    NotificationRequest request;
    request.identifier = identifier->asString();
    request.trigger = std::move(*decodedTrigger);
    NotificationContent& content = request.content;
    content.title = stringAt(*c, "title");
    content.subtitle = stringAt(*c, "subtitle");
    content.body = stringAt(*c, "body");
    if (const Value* sound = c->get("sound"); sound && sound->isDictionary()) {
        content.sound = NotificationSound{boolAt(*sound, "isDefault"), stringAt(*sound, "name")};
    }
    content.badge = integerAt(*c, "badge");
    if (const Array* attachments = arrayAt(*c, "attachments")) {
        for (const Value& a : *attachments)
            content.attachments.push_back({stringAt(a, "identifier"), stringAt(a, "url")});
    }
    content.categoryIdentifier = stringAt(*c, "categoryIdentifier");
    if (const Value* userInfo = c->get("userInfo"); userInfo && userInfo->isDictionary()) {
        // Pairs with encodeUserDictionary at the top level: reading it with decodeUserValue would
        // turn a page's own one-key {"$date": 5} into a date.
        content.userInfo = decodeUserDictionary(userInfo->asDictionary());
    }
    return request;
}

// None means the value could not be written as JSON; the reason is logged here, so callers simply
// pass over the record.
std::optional<std::string> toText(const Value& value) {
    json::WriteResult written = json::write(value);
    if (!written.text) writeLog("Notifications: cannot keep a record: " + written.error);
    return std::move(written.text);
}

// The reader's error is dropped here; load() counts the records that fail and logs one total. Both
// kinds of text kept by this store have a container at the top: a dictionary for a request, an
// array for the categories.
std::optional<Value> fromText(std::string_view text) {
    json::ReadResult read = json::read(text, json::ReadMode::Containers);
    return std::move(read.value);
}

// Runs at each writable open, hence IF NOT EXISTS. That clause leaves an existing table untouched,
// so a column added here would not appear in databases already on disk. The primary keys are what
// the ON CONFLICT clauses of the prepared statements refer to. next_fire has its own column,
// outside the JSON record, so it can change without the record being encoded again; NULL means no
// next time.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS pending ("
    "identifier TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, added REAL NOT NULL, "
    "next_fire REAL, record TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS delivered ("
    "identifier TEXT PRIMARY KEY NOT NULL, position INTEGER NOT NULL, date REAL NOT NULL, "
    "record TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";

}  // namespace

std::optional<std::string> encodeNotificationRequest(const NotificationRequest& request) {
    return toText(encodeRequestValue(request));
}

// Text that is not JSON and JSON that is not a complete request both give none; the caller cannot
// tell them apart.
std::optional<NotificationRequest> decodeNotificationRequest(std::string_view text) {
    std::optional<Value> value = fromText(text);
    return value ? decodeRequestValue(*value) : std::nullopt;
}

// All categories go into one JSON array, which run() stores as a single row of the state table;
// changing one category therefore means writing the whole list.
std::optional<std::string> encodeNotificationCategories(
    const std::vector<NotificationCategory>& categories) {
    Array list;
    for (const auto& category : categories) {
        Array actions;
        for (const auto& action : category.actions) {
            Dictionary a{{"identifier", Value(action.identifier)},
                         {"title", Value(action.title)},
                         {"options", Value(action.options)},
                         {"textInput", Value(action.textInput)},
                         {"textInputButtonTitle", Value(action.textInputButtonTitle)}};
            // Left out when unset, so an empty placeholder and no placeholder stay distinct when
            // read back.
            if (action.textInputPlaceholder)
                a.set("textInputPlaceholder", Value(*action.textInputPlaceholder));
            actions.push_back(std::move(a));
        }
        Array intents;
        for (const auto& intent : category.intentIdentifiers) intents.push_back(Value(intent));
        list.push_back(Dictionary{{"identifier", Value(category.identifier)},
                                  {"actions", Value(std::move(actions))},
                                  {"intentIdentifiers", Value(std::move(intents))},
                                  {"options", Value(category.options)}});
    }
    return toText(Value(std::move(list)));
}

// None means the text is unreadable or not an array. An empty array is a valid answer, an empty
// list, and load() counts only the former as a skipped record. Missing members inside a category
// fall back to empty strings, zero options and false.
std::optional<std::vector<NotificationCategory>> decodeNotificationCategories(
    std::string_view text) {
    std::optional<Value> value = fromText(text);
    if (!value || !value->isArray()) return std::nullopt;
    std::vector<NotificationCategory> categories;
    for (const Value& c : value->asArray()) {
        NotificationCategory category;
        category.identifier = stringAt(c, "identifier");
        category.options = static_cast<unsigned>(integerAt(c, "options").value_or(0));
        if (const Array* actions = arrayAt(c, "actions")) {
            for (const Value& a : *actions) {
                NotificationAction action;
                action.identifier = stringAt(a, "identifier");
                action.title = stringAt(a, "title");
                action.options = static_cast<unsigned>(integerAt(a, "options").value_or(0));
                action.textInput = boolAt(a, "textInput");
                action.textInputButtonTitle = stringAt(a, "textInputButtonTitle");
                if (const Value* p = a.get("textInputPlaceholder"); p && p->isString())
                    action.textInputPlaceholder = p->asString();
                category.actions.push_back(std::move(action));
            }
        }
        if (const Array* intents = arrayAt(c, "intentIdentifiers")) {
            for (const Value& i : *intents) {
                // Entries that are not strings are dropped one by one; the rest of the list is
                // kept.
                if (i.isString()) category.intentIdentifiers.push_back(i.asString());
            }
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

// --- The database ---

struct DesktopNotificationStore::native {
    sqlite3* db = nullptr;
    // Set only by openReadOnly. run() checks it before it touches a statement, since none has been
    // prepared on such a connection.
    bool readOnly = false;
    // Prepared once in open() and reused for every write. They remain null after openReadOnly, or
    // from the point where open() failed.
    sqlite3_stmt* putPending = nullptr;
    sqlite3_stmt* removePending = nullptr;
    sqlite3_stmt* setNextFire = nullptr;
    sqlite3_stmt* putDelivered = nullptr;
    sqlite3_stmt* removeDelivered = nullptr;
    sqlite3_stmt* putState = nullptr;

    // Copes with a half-opened store, as finalizing a null statement and closing a null connection
    // do nothing. The statements go first: sqlite3_close_v2 keeps a connection alive until its
    // last statement is finalized.
    ~native() {
        for (sqlite3_stmt* s :
             {putPending, removePending, setNextFire, putDelivered, removeDelivered, putState}) {
            sqlite3_finalize(s);
        }
        sqlite3_close_v2(db);
    }

    // The persistent flag tells SQLite that the statement will be kept for long and reused many
    // times. The result lands straight in the field, so the destructor frees it even when a later
    // step of open() fails.
    int prepare(const char* sql, sqlite3_stmt*& statement) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    }

    // SQLITE_OK, or the error code with `error` set.
    int open(const fs::path& file, std::string& error) {
        int code = sqlite::openReadWrite(file, db);
        // A commit is in the write-ahead log when it returns: safe against a killed process;
        // only a power cut may lose the last commits.
        if (code == SQLITE_OK)
            code = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // The tables must exist before the statements below are prepared, because SQLite resolves
        // table and column names while preparing.
        if (code == SQLITE_OK) code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) {
            // Inserting an identifier that is already stored updates its row in place, so
            // scheduling "a" twice leaves one row with the second position, times and record.
            code = prepare(
                "INSERT INTO pending (identifier, position, added, next_fire, record) "
                "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (identifier) DO UPDATE SET "
                "position = excluded.position, added = excluded.added, "
                "next_fire = excluded.next_fire, record = excluded.record",
                putPending);
        }
        if (code == SQLITE_OK)
            code = prepare("DELETE FROM pending WHERE identifier = ?1", removePending);
        if (code == SQLITE_OK)
            code = prepare("UPDATE pending SET next_fire = ?2 WHERE identifier = ?1", setNextFire);
        if (code == SQLITE_OK) {
            code = prepare(
                "INSERT INTO delivered (identifier, position, date, record) VALUES (?1, ?2, ?3, "
                "?4) "
                "ON CONFLICT (identifier) DO UPDATE SET position = excluded.position, "
                "date = excluded.date, record = excluded.record",
                putDelivered);
        }
        if (code == SQLITE_OK)
            code = prepare("DELETE FROM delivered WHERE identifier = ?1", removeDelivered);
        if (code == SQLITE_OK) {
            code = prepare(
                "INSERT INTO state (key, value) VALUES (?1, ?2) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                putState);
        }
        // The first failure skips all later steps, so the connection's message still belongs to
        // it. Without a connection there is no message to ask for, and the text comes from the
        // code alone.
        if (code != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        return code;
    }

    // For a folder this process cannot write: the store as it is, for reading.
    int openReadOnly(const fs::path& file, std::string& error) {
        // Neither the schema nor the write statements are set up here, as both need a writable
        // file.
        readOnly = true;
        return sqlite::openReadOnly(
            file, db,
            [](sqlite3* connection) {
                // Opening a file makes SQLite read little or nothing of it; this query forces a
                // real read and fails when the file is no database or has no pending table.
                return sqlite3_exec(connection, "SELECT count(*) FROM pending", nullptr, nullptr,
                                    nullptr);
            },
            error);
    }

    // SQLITE_TRANSIENT makes SQLite copy the text during the call. Callers depend on it: a literal
    // such as "categories" becomes a temporary string that is gone before the statement is
    // stepped. The explicit length keeps text with embedded zero bytes whole. Parameter indexes
    // start at 1.
    void bindText(sqlite3_stmt* s, int index, const std::string& text) {
        sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bindOptional(sqlite3_stmt* s, int index, const std::optional<double>& value) {
        if (value) {
            sqlite3_bind_double(s, index, *value);
        } else {
            sqlite3_bind_null(s, index);
        }
    }
    // Steps a bound statement once and makes it ready again.
    int step(sqlite3_stmt* s) {
        // The code is saved before the reset, which a statement needs before it can be bound
        // again. Clearing the bindings keeps one row's values from leaking into the next. These
        // statements return no rows, so success is SQLITE_DONE, turned into SQLITE_OK to let
        // callers compare with a single value.
        int code = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }
};

// Opens nothing: the connection is asked for through database() by the first load or write.
DesktopNotificationStore::DesktopNotificationStore(fs::path directory)
    : directory_(std::move(directory)) {}

// Stands here, after native's definition, so that the members are destroyed where native is a
// complete type.
DesktopNotificationStore::~DesktopNotificationStore() = default;

// Callers hold mutex_ and must expect null when no connection can be had. A pointer obtained here
// must not be used after recover(); ask again instead.
DesktopNotificationStore::native* DesktopNotificationStore::database() {
    return sqlite::keptConnection(native_, kLogLabel, directory_, file(), reportedUnavailable_);
}

// Call with mutex_ held. The reason must be a copy, not SQLite's own message buffer, because that
// buffer belongs to the connection being dropped.
void DesktopNotificationStore::recover(const std::string& reason) {
    sqlite::dropUnreadable(native_, kLogLabel, file(), reason, reportedUnavailable_);
}

// Returns empty contents when there is no connection or reading fails, so a caller cannot tell an
// empty store from one that could not be read; the latter is only logged. A second pass happens
// only after an unreadable database has been dropped, and that pass always returns.
DesktopNotificationStore::Contents DesktopNotificationStore::load() {
    std::lock_guard lock(mutex_);
    Contents contents;
    for (int attempt = 0; attempt < 2; ++attempt) {
        native* db = database();
        if (!db) return contents;
        // Starts each pass from nothing, so rows read before damage was met do not mix with those
        // of the second pass.
        contents = Contents{};
        int skipped = 0;
        // Runs one query and hands each row to the callback. The code is set back to SQLITE_OK
        // inside the loop because the condition tests it before stepping again; the loop ends on
        // SQLITE_DONE, reported as SQLITE_OK, or on an error. If preparing fails, no row is
        // visited and finalizing the null statement does nothing.
        auto each = [&](const char* sql, auto&& row) {
            sqlite3_stmt* s = nullptr;
            int code = sqlite3_prepare_v2(db->db, sql, -1, &s, nullptr);
            while (code == SQLITE_OK && (code = sqlite3_step(s)) == SQLITE_ROW) {
                code = SQLITE_OK;
                row(s);
            }
            sqlite3_finalize(s);
            return code == SQLITE_DONE ? SQLITE_OK : code;
        };
        // The view points into SQLite's memory and lasts only until the next step, so a callback
        // has to decode or copy it before returning. The text is fetched before its length, so
        // that the byte count matches the converted text; NULL becomes an empty view.
        auto text = [](sqlite3_stmt* s, int column) {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            return std::string_view(data ? data : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
        };
        int code = each("SELECT position, added, next_fire, record FROM pending ORDER BY position",
                        [&](sqlite3_stmt* s) {
                            std::optional<NotificationRequest> request =
                                decodeNotificationRequest(text(s, 3));
                            // One bad record does not spoil the load: it is counted and left out,
                            // and its row stays in the table.
                            if (!request) {
                                ++skipped;
                                return;
                            }
                            Pending entry{std::move(*request), sqlite3_column_double(s, 1),
                                          std::nullopt, sqlite3_column_int64(s, 0)};
                            // The type is checked first because SQLite returns 0.0 for a NULL read
                            // as a double, which would turn "no next time" into a time of 0.
                            if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                                entry.nextFire = sqlite3_column_double(s, 2);
                            contents.pending.push_back(std::move(entry));
                        });
        if (code == SQLITE_OK) {
            code = each(
                "SELECT position, date, record FROM delivered ORDER BY position",
                [&](sqlite3_stmt* s) {
                    std::optional<NotificationRequest> request =
                        decodeNotificationRequest(text(s, 2));
                    if (!request) {
                        ++skipped;
                        return;
                    }
                    contents.delivered.push_back(Delivered{
                        DeliveredNotification{sqlite3_column_double(s, 1), std::move(*request)},
                        sqlite3_column_int64(s, 0)});
                });
        }
        if (code == SQLITE_OK) {
            code = each("SELECT key, value FROM state", [&](sqlite3_stmt* s) {
                std::string_view key = text(s, 0);
                std::string_view value = text(s, 1);
                if (key == "categories") {
                    if (auto categories = decodeNotificationCategories(value)) {
                        contents.categories = std::move(*categories);
                    } else {
                        ++skipped;
                    }
                } else if (key == "authorization") {
                    // Any other text leaves the decision unset, as if the user had never been
                    // asked. Keys other than these two are ignored and not counted as skipped.
                    if (value == "allowed" || value == "denied")
                        contents.authorized = value == "allowed";
                }
            });
        }
        if (code == SQLITE_OK) {
            if (skipped > 0)
                writeLog("Notifications: left out " + std::to_string(skipped) +
                         " unreadable stored records");
            return contents;
        }
        // Copied into a string before recover() takes the connection away.
        std::string error = sqlite3_errmsg(db->db);
        // Only a database judged unreadable is dropped, and only on the first pass. For any other
        // error the file is left alone, so its notifications can be read another time.
        if (!sqlite::isUnreadableDatabase(code) || attempt > 0) {
            writeLog("Notifications: cannot read " + quoted(file()) + ": " + error);
            return Contents{};
        }
        recover(error);
    }
    return Contents{};
}

DesktopNotificationStore::WriteResult DesktopNotificationStore::write(
    const std::vector<Change>& changes) {
    // The lock is taken here because run() expects its caller to hold mutex_.
    std::lock_guard lock(mutex_);
    return run(changes, false);
}

// Expresses the whole contents as ordinary changes and has run() empty the tables first, in the
// same transaction: if a write fails, the rollback brings the old rows back. The changes are
// gathered before the lock is taken, and the extra 2 in the reservation are for categories and
// authorization.
DesktopNotificationStore::WriteResult DesktopNotificationStore::replaceAll(
    const Contents& contents) {
    std::vector<Change> changes;
    changes.reserve(contents.pending.size() + contents.delivered.size() + 2);
    for (const auto& entry : contents.pending) changes.emplace_back(PutPending{entry});
    for (const auto& entry : contents.delivered) changes.emplace_back(PutDelivered{entry});
    changes.emplace_back(SetCategories{contents.categories});
    // No decision adds no change; as the state table has been cleared, the next load finds the
    // permission undecided.
    if (contents.authorized) changes.emplace_back(SetAuthorization{*contents.authorized});
    std::lock_guard lock(mutex_);
    return run(changes, true);
}

// Applies the changes in order, all or none as far as SQLite errors go. Written means the
// transaction was committed. Replaced means the old database was unreadable and a new one is open
// that does not contain these changes, nor anything stored earlier. Failed means nothing was kept.
// Call with mutex_ held.
DesktopNotificationStore::WriteResult DesktopNotificationStore::run(
    const std::vector<Change>& changes, bool clearFirst) {
    native* db = database();
    if (!db) return WriteResult::Failed;
    if (db->readOnly) {
        // The folder is reported once per store object, not at every refused write.
        if (!reportedReadOnly_) {
            writeLog("Notifications: the folder " + quoted(directory_) +
                     " cannot be written; stored notifications are read, but changes are not kept");
        }
        reportedReadOnly_ = true;
        return WriteResult::Failed;
    }
    // IMMEDIATE: the write lock is taken at once, so the batch never fails half way for a
    // reader that wants to become a writer.
    int code = sqlite3_exec(db->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Inside the transaction, so the emptied tables become visible to other connections only
    // together with the new rows.
    if (code == SQLITE_OK && clearFirst) {
        code = sqlite3_exec(db->db, "DELETE FROM pending; DELETE FROM delivered; DELETE FROM state",
                            nullptr, nullptr, nullptr);
    }
    for (const Change& change : changes) {
        if (code != SQLITE_OK) break;
        if (const auto* put = std::get_if<PutPending>(&change)) {
            std::optional<std::string> record = encodeNotificationRequest(put->entry.request);
            // A record that cannot be written as JSON, already logged by toText, is passed over
            // without failing the batch; the remaining changes go on and the result can still be
            // Written.
            if (!record) continue;
            sqlite3_stmt* s = db->putPending;
            db->bindText(s, 1, put->entry.request.identifier);
            sqlite3_bind_int64(s, 2, put->entry.order);
            sqlite3_bind_double(s, 3, put->entry.added);
            db->bindOptional(s, 4, put->entry.nextFire);
            db->bindText(s, 5, *record);
            code = db->step(s);
        } else if (const auto* remove = std::get_if<RemovePending>(&change)) {
            for (const auto& identifier : remove->identifiers) {
                db->bindText(db->removePending, 1, identifier);
                // This leaves only the inner loop; the check at the head of the outer loop then
                // ends the batch with the same code.
                if ((code = db->step(db->removePending)) != SQLITE_OK) break;
            }
        } else if (std::holds_alternative<RemoveAllPending>(change)) {
            code = sqlite3_exec(db->db, "DELETE FROM pending", nullptr, nullptr, nullptr);
        } else if (const auto* next = std::get_if<SetNextFire>(&change)) {
            // An identifier that is not pending matches no row, which SQLite does not treat as an
            // error. An empty time stores NULL.
            db->bindText(db->setNextFire, 1, next->identifier);
            db->bindOptional(db->setNextFire, 2, next->nextFire);
            code = db->step(db->setNextFire);
        } else if (const auto* delivered = std::get_if<PutDelivered>(&change)) {
            const DeliveredNotification& notification = delivered->entry.notification;
            std::optional<std::string> record = encodeNotificationRequest(notification.request);
            if (!record) continue;
            sqlite3_stmt* s = db->putDelivered;
            db->bindText(s, 1, notification.request.identifier);
            sqlite3_bind_int64(s, 2, delivered->entry.order);
            sqlite3_bind_double(s, 3, notification.date);
            db->bindText(s, 4, *record);
            code = db->step(s);
        } else if (const auto* removeDelivered = std::get_if<RemoveDelivered>(&change)) {
            for (const auto& identifier : removeDelivered->identifiers) {
                db->bindText(db->removeDelivered, 1, identifier);
                // Removing an identifier that is not stored counts as success; only a real SQLite
                // error stops the batch.
                if ((code = db->step(db->removeDelivered)) != SQLITE_OK) break;
            }
        } else if (std::holds_alternative<RemoveAllDelivered>(change)) {
            code = sqlite3_exec(db->db, "DELETE FROM delivered", nullptr, nullptr, nullptr);
        } else if (const auto* categories = std::get_if<SetCategories>(&change)) {
            std::optional<std::string> text = encodeNotificationCategories(categories->categories);
            if (!text) continue;
            // Both state rows share one statement, told apart by the key. Saving again overwrites
            // the row, so each key has at most one value.
            db->bindText(db->putState, 1, "categories");
            db->bindText(db->putState, 2, *text);
            code = db->step(db->putState);
        } else if (const auto* authorization = std::get_if<SetAuthorization>(&change)) {
            db->bindText(db->putState, 1, "authorization");
            // load() accepts exactly these two words, so a change here has to be made there too.
            db->bindText(db->putState, 2, authorization->authorized ? "allowed" : "denied");
            code = db->step(db->putState);
        }
    }
    // Reached with an error code when any step failed, in which case nothing is committed. A
    // failing COMMIT takes the same way out as a failing change.
    if (code == SQLITE_OK) code = sqlite3_exec(db->db, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return WriteResult::Written;
    // Copied before the ROLLBACK, which would overwrite the connection's message. The rollback's
    // own result is ignored: if BEGIN failed there is no transaction to undo, and code must keep
    // the first error for the test below.
    const std::string error = sqlite3_errmsg(db->db);
    sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite::isUnreadableDatabase(code)) {
        recover(error);
        // The old connection is gone, so a new one is asked for to learn whether a usable store
        // exists. The batch is not run again here: a few changes would not restore the rest, which
        // only the caller can supply, through replaceAll().
        return database() ? WriteResult::Replaced : WriteResult::Failed;
    }
    writeLog("Notifications: cannot store a change: " + error);
    return WriteResult::Failed;
}

}  // namespace pendra::desktop
