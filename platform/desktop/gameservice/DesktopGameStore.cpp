/*
 * Reads and writes the player id, scores and achievements in one SQLite file, opened by the first
 * call that needs it and then kept. Each such call holds the mutex to its end and hands a body to
 * withDatabase, which fetches the connection, runs the body, and runs it once more after recover
 * when the file proves unreadable. A body may therefore run twice and must not leave half-filled
 * results behind from its first run. Bodies that write first turn down a read-only connection, and
 * those that write several rows go through native::transaction, so a failed report leaves nothing
 * stored.
 */
#include "platform/desktop/gameservice/DesktopGameStore.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "platform/SystemLog.h"
#include "platform/desktop/DesktopSQLite.h"

namespace pendra::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogLabel = "Game Center";

// Runs on every writable open, so each statement must do nothing when its table or index is
// already there. The columns of scores_ranked follow the WHERE and ORDER BY of the query in
// scores(), which lets SQLite walk a board in rank order without sorting it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY, leaderboard TEXT NOT NULL, "
    "value INTEGER NOT NULL, context INTEGER NOT NULL, date REAL NOT NULL, player TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_ranked ON scores (leaderboard, value DESC, id);"
    // Kept with the scores, so listing leaderboards and counting their scores reads no scores.
    "CREATE TABLE IF NOT EXISTS leaderboards (identifier TEXT PRIMARY KEY, "
    "count INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS achievements (identifier TEXT PRIMARY KEY, "
    "position INTEGER NOT NULL, percent REAL NOT NULL, date REAL NOT NULL, "
    "banner INTEGER NOT NULL);";

void writeLog(const std::string& line) {
    platform::systemLog().write(std::string(kLogLabel) + ": " + line);
}

// One statement, finalised when it goes.
class Statement {
public:
    // A failed prepare is only remembered here. Callers check prepared() before they bind or step,
    // and return its code from their body.
    Statement(sqlite3* db, const char* sql) {
        code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] int prepared() const { return code_; }
    sqlite3_stmt* get() const { return statement_; }

    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary may be passed, as
    // addScores does with the board's name. Parameter indexes start at 1, while those of column()
    // start at 0.
    void text(int index, const std::string& value) {
        sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    void real(int index, double value) { sqlite3_bind_double(statement_, index, value); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(statement_); }
    // Runs a statement that gives no rows and makes it ready for new bindings.
    int run() {
        // The step's code is taken before the reset, and the reset is what lets a loop bind and
        // run the same statement for its next row.
        int code = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }
    // The text is asked for before its length, so that the byte count is that of the UTF-8 form. A
    // NULL column gives a null pointer and 0 bytes, hence an empty string.
    std::string column(int index) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
        return std::string(data ? data : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    int code_ = SQLITE_OK;
};

// Not a number is caught first because std::clamp would hand it back unchanged: its comparisons
// are all false. Otherwise 130 becomes 100 and -5 becomes 0.
double clampedPercent(double percent) {
    if (std::isnan(percent)) return 0;
    return std::clamp(percent, 0.0, 100.0);
}

}  // namespace

// One connection and how it was opened. The writing bodies look at readOnly before they touch the
// database.
struct DesktopGameStore::native {
    sqlite3* db = nullptr;
    bool readOnly = false;

    ~native() { sqlite3_close_v2(db); }

    int open(const fs::path& file, std::string& error) {
        int code = sqlite::openReadWrite(file, db);
        // A commit is in the write-ahead log when it returns: safe against a killed process.
        if (code == SQLITE_OK) code = sqlite::exec(db, "PRAGMA synchronous=NORMAL");
        if (code == SQLITE_OK) code = tune(db);
        if (code == SQLITE_OK) code = sqlite::exec(db, kSchema);
        // The connection's own message says more than the code, but there may be no connection
        // when opening itself failed; then the code's general text is used.
        if (code != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        return code;
    }

    int openReadOnly(const fs::path& file, std::string& error) {
        // No schema is made on this path, so the query handed over below reads the scores table,
        // which a file without this store's tables would fail.
        readOnly = true;
        int code = sqlite::openReadOnly(
            file, db,
            [](sqlite3* connection) {
                return sqlite::exec(connection, "SELECT count(*) FROM scores");
            },
            error);
        if (code == SQLITE_OK) code = tune(db);
        return code;
    }

    // A long leaderboard is read through its index in score order, one table row at a time:
    // pages come from the mapped file and a larger cache rather than a read call each.
    static int tune(sqlite3* connection) {
        // A negative cache size counts KiB rather than pages: 16384 KiB is 16 MiB. The mapping
        // limit below is in bytes, 268435456 being 256 MiB.
        int code = sqlite::exec(connection, "PRAGMA cache_size=-16384");
        if (code == SQLITE_OK) code = sqlite::exec(connection, "PRAGMA mmap_size=268435456");
        return code;
    }

    // Runs body inside one transaction; rolled back unless body gives SQLITE_OK.
    template <class Body>
    int transaction(Body&& body) {
        // IMMEDIATE takes the write lock now, so another writer makes this line fail before body
        // has done any work, not halfway through it.
        int code = sqlite::exec(db, "BEGIN IMMEDIATE");
        if (code != SQLITE_OK) return code;
        code = body();
        if (code == SQLITE_OK) code = sqlite::exec(db, "COMMIT");
        // Also reached when COMMIT fails, which can leave the transaction open and would make the
        // next BEGIN fail. The rollback's own result is ignored so that the caller gets the first
        // error.
        if (code != SQLITE_OK) sqlite::exec(db, "ROLLBACK");
        return code;
    }
};

DesktopGameStore::DesktopGameStore(fs::path directory) : directory_(std::move(directory)) {}

// Defined here because unique_ptr needs the complete native type to delete it, and the header only
// declares that type.
DesktopGameStore::~DesktopGameStore() = default;

DesktopGameStore::native* DesktopGameStore::database() {
    return sqlite::keptConnection(native_, kLogLabel, directory_, file(), reportedUnavailable_);
}

void DesktopGameStore::recover(const std::string& reason) {
    sqlite::dropUnreadable(native_, kLogLabel, file(), reason, reportedUnavailable_);
}

template <class Body>
int DesktopGameStore::withDatabase(Body&& body) {
    // Two passes at most. An unreadable file on the first pass leads to recover and a second run
    // of body; any other error, or any error on the second pass, is logged and returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        native* db = database();
        if (!db) return SQLITE_CANTOPEN;
        int code = body(*db);
        if (code == SQLITE_OK) return code;
        // The writing bodies return SQLITE_READONLY themselves without asking SQLite, so the
        // connection would have no fitting message for it.
        std::string error = code == SQLITE_READONLY && db->readOnly
                                ? std::string("the folder cannot be written")
                                : std::string(sqlite3_errmsg(db->db));
        if (!sqlite::isUnreadableDatabase(code) || attempt > 0) {
            writeLog("cannot use " + file().string() + ": " + error);
            return code;
        }
        recover(error);
    }
    return SQLITE_CANTOPEN;
}

std::optional<std::string> DesktopGameStore::playerID() {
    std::lock_guard lock(mutex_);
    std::optional<std::string> id;
    int code = withDatabase([&](native& db) {
        id.reset();
        Statement read(db.db, "SELECT value FROM state WHERE key = 'playerID'");
        if (read.prepared() != SQLITE_OK) return read.prepared();
        int step = read.step();
        if (step == SQLITE_ROW) {
            id = read.column(0);
            return SQLITE_OK;
        }
        if (step != SQLITE_DONE) return step;
        // An id that cannot be stored would differ at the next launch, so none is given instead.
        if (db.readOnly) return SQLITE_READONLY;
        // Made once: the id a leaderboard knows the player by stays across launches.
        gchar* uuid = g_uuid_string_random();
        std::string made = std::string("L:") + uuid;
        g_free(uuid);
        Statement write(db.db, "INSERT INTO state (key, value) VALUES ('playerID', ?1)");
        if (write.prepared() != SQLITE_OK) return write.prepared();
        write.text(1, made);
        int code = write.run();
        // Set only once the row is stored, so the caller never gets an id that was not kept.
        if (code == SQLITE_OK) id = std::move(made);
        return code;
    });
    return code == SQLITE_OK ? id : std::nullopt;
}

platform::GameServiceError DesktopGameStore::addScores(
    const std::vector<platform::GameScore>& scores, double date, const std::string& playerID) {
    std::lock_guard lock(mutex_);
    int code = withDatabase([&](native& db) {
        if (db.readOnly) return SQLITE_READONLY;
        return db.transaction([&] {
            Statement insert(db.db,
                             "INSERT INTO scores (leaderboard, value, context, date, player) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)");
            if (insert.prepared() != SQLITE_OK) return insert.prepared();
            // Counts the new scores per board, so each board's total is updated once: reports for
            // a, b, a give a 2 and b 1. The keys point into the caller's scores, which outlive the
            // map.
            std::map<std::string_view, std::int64_t> added;
            for (const auto& score : scores) {
                ++added[score.leaderboardIdentifier];
                insert.text(1, score.leaderboardIdentifier);
                insert.integer(2, score.value);
                // Kept as its 64 bits.
                insert.integer(3, static_cast<std::int64_t>(score.context));
                insert.real(4, date);
                insert.text(5, playerID);
                if (int code = insert.run(); code != SQLITE_OK) return code;
            }
            // A new board starts at the number added; one that holds 5 and gets 2 more becomes 7.
            // Being in the same transaction as the inserts, the totals cannot drift from the rows.
            Statement count(
                db.db,
                "INSERT INTO leaderboards (identifier, count) VALUES (?1, ?2) "
                "ON CONFLICT (identifier) DO UPDATE SET count = count + excluded.count");
            if (count.prepared() != SQLITE_OK) return count.prepared();
            for (const auto& [board, number] : added) {
                count.text(1, std::string(board));
                count.integer(2, number);
                if (int code = count.run(); code != SQLITE_OK) return code;
            }
            return SQLITE_OK;
        });
    });
    if (code == SQLITE_OK) return std::nullopt;
    return std::string(kUnavailable);
}

std::vector<std::string> DesktopGameStore::leaderboards() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    (void)withDatabase([&](native& db) {
        found.clear();
        Statement list(db.db, "SELECT identifier FROM leaderboards ORDER BY identifier");
        if (list.prepared() != SQLITE_OK) return list.prepared();
        int step;
        while ((step = list.step()) == SQLITE_ROW) found.push_back(list.column(0));
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    // The result code is dropped, so after a failure the caller gets the rows read until then,
    // possibly none.
    return found;
}

std::vector<DesktopGameStore::Score> DesktopGameStore::scores(const std::string& leaderboard,
                                                              std::size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<Score> found;
    (void)withDatabase([&](native& db) {
        found.clear();
        // Ids grow with each insert, so they settle ties: values 50, 90, 90 with ids 3, 4, 7 come
        // back as ids 4, 7, 3, and a limit of 2 leaves out id 3.
        Statement list(db.db,
                       "SELECT value, context, date, player FROM scores WHERE leaderboard = ?1 "
                       "ORDER BY value DESC, id LIMIT ?2");
        if (list.prepared() != SQLITE_OK) return list.prepared();
        list.text(1, leaderboard);
        // SQLite takes a negative LIMIT as no limit, so a larger size is capped before the cast
        // could turn it negative. A limit of 0 gives no rows.
        list.integer(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
        int step;
        while ((step = list.step()) == SQLITE_ROW) {
            Score score;
            score.leaderboard = leaderboard;
            score.value = sqlite3_column_int64(list.get(), 0);
            // Undoes the cast made in addScores: a context with all 64 bits set is stored as -1
            // and comes back whole.
            score.context = static_cast<std::uint64_t>(sqlite3_column_int64(list.get(), 1));
            score.date = sqlite3_column_double(list.get(), 2);
            score.playerID = list.column(3);
            found.push_back(std::move(score));
        }
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    return found;
}

std::size_t DesktopGameStore::scoreCount(const std::string& leaderboard) {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    (void)withDatabase([&](native& db) {
        Statement query(db.db, "SELECT count FROM leaderboards WHERE identifier = ?1");
        if (query.prepared() != SQLITE_OK) return query.prepared();
        query.text(1, leaderboard);
        int step = query.step();
        // No row means the board never had a score, which is a count of 0 and not an error.
        if (step == SQLITE_DONE) return SQLITE_OK;
        if (step != SQLITE_ROW) return step;
        count = static_cast<std::size_t>(sqlite3_column_int64(query.get(), 0));
        return SQLITE_OK;
    });
    return count;
}

platform::GameServiceError DesktopGameStore::putAchievements(
    const std::vector<platform::GameAchievement>& achievements, double date) {
    std::lock_guard lock(mutex_);
    int code = withDatabase([&](native& db) {
        if (db.readOnly) return SQLITE_READONLY;
        return db.transaction([&] {
            // A new achievement takes the highest position plus one, the first getting 1. The
            // update leaves position alone, so reporting one again does not move it in the list.
            // An identifier that appears twice in one call simply updates the row its first entry
            // made.
            Statement put(db.db,
                          "INSERT INTO achievements (identifier, position, percent, date, banner) "
                          "VALUES (?1, (SELECT coalesce(max(position), 0) + 1 FROM achievements), "
                          "?2, ?3, ?4) ON CONFLICT (identifier) DO UPDATE SET "
                          "percent = max(percent, excluded.percent), date = excluded.date, "
                          "banner = excluded.banner");
            if (put.prepared() != SQLITE_OK) return put.prepared();
            for (const auto& achievement : achievements) {
                put.text(1, achievement.identifier);
                // Held to range before binding, as SQLite stores not a number as NULL, which the
                // NOT NULL column would refuse, failing the whole report.
                put.real(2, clampedPercent(achievement.percentComplete));
                put.real(3, date);
                put.integer(4, achievement.showsCompletionBanner ? 1 : 0);
                if (int code = put.run(); code != SQLITE_OK) return code;
            }
            return SQLITE_OK;
        });
    });
    if (code == SQLITE_OK) return std::nullopt;
    return std::string(kUnavailable);
}

std::optional<std::vector<platform::GameAchievement>> DesktopGameStore::achievements() {
    std::lock_guard lock(mutex_);
    std::vector<platform::GameAchievement> found;
    int code = withDatabase([&](native& db) {
        found.clear();
        Statement list(db.db,
                       "SELECT identifier, percent, date, banner FROM achievements "
                       "ORDER BY position");
        if (list.prepared() != SQLITE_OK) return list.prepared();
        int step;
        while ((step = list.step()) == SQLITE_ROW) {
            platform::GameAchievement achievement;
            achievement.identifier = list.column(0);
            achievement.percentComplete = clampedPercent(sqlite3_column_double(list.get(), 1));
            achievement.lastReportedDate = sqlite3_column_double(list.get(), 2);
            achievement.showsCompletionBanner = sqlite3_column_int64(list.get(), 3) != 0;
            found.push_back(std::move(achievement));
        }
        return step == SQLITE_DONE ? SQLITE_OK : step;
    });
    // Unlike the score lists, a failure is told apart here: none means unreadable, an empty list
    // means nothing reported yet.
    if (code != SQLITE_OK) return std::nullopt;
    return found;
}

platform::GameServiceError DesktopGameStore::resetAchievements() {
    std::lock_guard lock(mutex_);
    int code = withDatabase([&](native& db) {
        if (db.readOnly) return SQLITE_READONLY;
        // A single statement is its own transaction, so none is opened around it. Scores and the
        // player id stay, and positions start again at 1 because the table is empty.
        return sqlite::exec(db.db, "DELETE FROM achievements");
    });
    if (code == SQLITE_OK) return std::nullopt;
    return std::string(kUnavailable);
}

}  // namespace pendra::desktop
