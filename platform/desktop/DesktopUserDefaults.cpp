/*
 * Keeps user defaults as encoded text in a one-table SQLite database, opened on first use and held
 * open with its statements prepared. Reads and writes take the mutex, get the connection from
 * database(), then bind, step and reset a shared statement, so the lock must cover that whole
 * sequence. When SQLite finds the database unreadable, recover() drops the connection and has the
 * file set aside: a read then returns nothing, while a write tries once more on a newly opened
 * store.
 */
#include "platform/desktop/DesktopUserDefaults.h"

#include <sqlite3.h>

#include "platform/SystemLog.h"
#include "platform/UserDefaultsValue.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopSQLite.h"

namespace pendra::desktop {

namespace fs = std::filesystem;

namespace {

void writeLog(const std::string& line) { platform::systemLog().write(line); }

std::string quoted(const fs::path& path) { return std::string("'") + path.string() + "'"; }

constexpr const char* kLogLabel = "User defaults";

using sqlite::openReadWrite;
using sqlite::isUnreadableDatabase;

}  // namespace

struct DesktopUserDefaults::native {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    // When set, upsert and remove stay null, so change() has to test this before it picks a
    // statement.
    bool readOnly = false;

    // Statements go before the connection they belong to. SQLite accepts null in these calls, so a
    // connection that failed halfway through opening can be destroyed too.
    ~native() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_close_v2(db);
    }

    // SQLITE_OK, or the error code with `error` set.
    int open(const fs::path& file, std::string& error) {
        int code = openReadWrite(file, db);
        if (code == SQLITE_OK) {
            // The table must exist before the statements are prepared, since SQLite checks them
            // against the schema. Each later step runs only if the ones before it succeeded.
            code = sqlite3_exec(db,
                                "CREATE TABLE IF NOT EXISTS defaults ("
                                "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
                                nullptr, nullptr, nullptr);
        }
        if (code == SQLITE_OK) code = prepare("SELECT value FROM defaults WHERE key = ?1", select);
        if (code == SQLITE_OK) {
            code = prepare(
                "INSERT INTO defaults (key, value) VALUES (?1, ?2) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                upsert);
        }
        if (code == SQLITE_OK) code = prepare("DELETE FROM defaults WHERE key = ?1", remove);
        // The message is copied here because a failed connection is destroyed by the caller, and
        // its text with it. With no handle at all, the code's general text has to do.
        if (code != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        return code;
    }

    // For a folder this process cannot write: the store as it is, for reading.
    int openReadOnly(const fs::path& file, std::string& error) {
        readOnly = true;
        return sqlite::openReadOnly(
            file, db,
            [this](sqlite3*) {
                return prepare("SELECT value FROM defaults WHERE key = ?1", select);
            },
            error);
    }

    int prepare(const char* sql, sqlite3_stmt*& statement) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    }
};

DesktopUserDefaults::DesktopUserDefaults(fs::path directory) : directory_(std::move(directory)) {}

DesktopUserDefaults::~DesktopUserDefaults() = default;

// Returns the open connection, opening it if needed, or null when the store cannot be opened. The
// caller must hold mutex_. native_ is set after a complete open, so a non-null result has its
// select statement ready.
DesktopUserDefaults::native* DesktopUserDefaults::database() const {
    if (native_) return native_.get();
    const fs::path path = file();
    sqlite::Opened opened = sqlite::openStore(
        kLogLabel, directory_, path, reportedUnavailable_, [&](bool readOnly, std::string& error) {
            auto connection = std::make_unique<native>();
            int code =
                readOnly ? connection->openReadOnly(path, error) : connection->open(path, error);
            if (code == SQLITE_OK) native_ = std::move(connection);
            return code;
        });
    if (opened == sqlite::Opened::ReadOnly) {
        writeLog("User defaults: the folder " + quoted(directory_) +
                 " cannot be written; stored values are read, but new values cannot be kept");
    }
    return native_.get();
}

void DesktopUserDefaults::recover(const std::string& reason) const {
    // Read before the reset, as the flag lives in the connection. The reset also closes the file
    // before it is set aside, and leaves pointers obtained from database() dangling, so callers
    // must fetch a new one.
    const bool readOnly = native_ && native_->readOnly;
    native_.reset();
    if (!sqlite::setAsideUnreadable(kLogLabel, file(), reason, readOnly))
        reportedUnavailable_ = true;
}

std::optional<Value> DesktopUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    native* db = database();
    if (!db) return std::nullopt;
    sqlite3_stmt* statement = db->select;
    // Parameters count from 1, while the result columns below count from 0. SQLITE_TRANSIENT has
    // SQLite take its own copy of the key.
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int code = sqlite3_step(statement);
    std::optional<std::string> text;
    if (code == SQLITE_ROW) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Copied out now, because resetting the statement invalidates the column's memory. Using
        // the byte count keeps text with embedded zero bytes whole.
        text.emplace(data ? data : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    // Taken before the reset, since later calls on the connection can replace its message.
    std::string error = code == SQLITE_ROW || code == SQLITE_DONE ? "" : sqlite3_errmsg(db->db);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (!error.empty()) {
        if (isUnreadableDatabase(code)) {
            recover(error);
        } else {
            writeLog("User defaults: cannot read the value for key '" + key + "': " + error);
        }
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    std::optional<Value> value = platform::decodeDefault(*text);
    // The row stays in the table and reads as absent until a write or removal for the key replaces
    // it.
    if (!value) writeLog("User defaults: ignoring the unreadable value for key '" + key + "'");
    return value;
}

void DesktopUserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        // Runs before the lock is taken here, because removeObject() locks mutex_ itself.
        removeObject(key);
        return;
    }
    platform::StoredDefault written = platform::encodeDefault(value);
    std::lock_guard lock(mutex_);
    if (!written.text) {
        writeLog("User defaults: refusing the value for key '" + key + "': " + written.error);
        lastWriteSucceeded_ = false;
        return;
    }
    change(key, &*written.text);
}

void DesktopUserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    change(key, nullptr);
}

// Stores the text for the key, or deletes the row when `json` is null. The caller must hold
// mutex_.
void DesktopUserDefaults::change(const std::string& key, const std::string* json) {
    // Failure is assumed first, so each early return below leaves it for synchronize() to report.
    lastWriteSucceeded_ = false;
    // A second try after a broken database was replaced.
    for (int attempt = 0; attempt < 2; ++attempt) {
        native* db = database();
        if (!db) return;
        if (db->readOnly) {
            writeLog("User defaults: cannot keep the value for key '" + key +
                     "': the store's folder cannot be written");
            return;
        }
        // One statement in autocommit mode is its own transaction: on disk when step returns.
        sqlite3_stmt* statement = json ? db->upsert : db->remove;
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (json) {
            sqlite3_bind_text(statement, 2, json->data(), static_cast<int>(json->size()),
                              SQLITE_TRANSIENT);
        }
        int code = sqlite3_step(statement);
        std::string error = code == SQLITE_DONE ? "" : sqlite3_errmsg(db->db);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (error.empty()) {
            lastWriteSucceeded_ = true;
            return;
        }
        // Just an unreadable database on the first attempt earns a retry. Other errors, such as a
        // full disk, are logged and end the call at once.
        if (!isUnreadableDatabase(code) || attempt > 0) {
            writeLog("User defaults: cannot " + std::string(json ? "store" : "remove") +
                     " the value for key '" + key + "': " + error);
            return;
        }
        recover(error);
    }
}

// Writes are committed as they are made, so there is nothing to flush. The answer covers the
// latest write alone: a failed one followed by one that succeeds gives true, as long as the store
// is open.
bool DesktopUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return database() != nullptr && lastWriteSucceeded_;
}

}  // namespace pendra::desktop

namespace pendra::platform {

// Built on the first call, which just records the folder; the database itself waits for the first
// read, write or synchronize().
UserDefaults& standardUserDefaults() {
    static desktop::DesktopUserDefaults store(desktop::appDataDirectory());
    return store;
}

}  // namespace pendra::platform
