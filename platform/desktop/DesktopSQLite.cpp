/*
 * Opens SQLite files for a store and recovers when a file turns out not to be a database.
 * openStore prepares the folder and calls the caller's connect, which may use the openers here; an
 * unreadable code makes it rename the file and connect once more. Nothing is kept between calls:
 * connections belong to the caller, and so does the flag that limits repeated log lines. Failures
 * come back as SQLite codes, error codes or an Opened value.
 */
#include "platform/desktop/DesktopSQLite.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemLog.h"

namespace pendra::desktop::sqlite {

namespace fs = std::filesystem;

// Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xFF gives 11, SQLITE_CORRUPT.
bool isUnreadableDatabase(int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string fileURI(const fs::path& file, const char* query) {
    std::string uri = "file:";
    for (char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
            // Each escaped byte becomes two hex digits: '#' is 0x23, so it is written as "%23".
            // The query's own '?' is added after the loop and stays unescaped.
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 0x0F];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

void createPrivateFile(const fs::path& file) {
    // O_EXCL makes this fail on an existing file, which keeps its contents and mode. Failure is
    // not reported here; the SQLite open that follows gives the code.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

fs::path moveAside(const fs::path& path, std::error_code& ec) {
    ec.clear();
    gchar* stamp = nullptr;
    if (GDateTime* now = g_date_time_new_now_local()) {
        stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
        g_date_time_unref(now);
    }
    const std::string base = path.string() + ".corrupt-" + (stamp ? stamp : "0");
    g_free(stamp);
    // Another broken store may have been set aside within the same second: never replace it.
    // link() fails rather than replace an existing name; where the file system has no links,
    // a rename to a name that is free does the same.
    fs::path aside;
    bool linked = false;
    for (int n = 1; n <= 1000; ++n) {
        // The first name has no number and the next ends in "-2".
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            linked = true;
            break;
        }
        if (errno == EEXIST) continue;
        if (!fs::exists(aside, ec)) fs::rename(path, aside, ec);
        break;
    }
    if (linked) {
        // The link already holds the data under the new name, so removing the old one loses
        // nothing. If the removal fails, both names remain and the caller gets the error.
        fs::remove(path, ec);
    } else if (!ec && fs::exists(path)) {
        ec = std::make_error_code(std::errc::file_exists);  // every name was taken
    }
    if (ec) return {};
    // The journal files belong to the broken database; they go with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path journal = path;
        journal += suffix;
        fs::path journalAside = aside;
        journalAside += suffix;
        // Missing journals are normal after a clean close, so errors are dropped. The suffixes
        // stay the same because SQLite finds a journal by its database's name.
        std::error_code ignored;
        fs::rename(journal, journalAside, ignored);
    }
    return aside;
}

namespace {

void writeLog(std::string_view label, const std::string& line) {
    platform::systemLog().write(std::string(label) + ": " + line);
}

std::string quoted(const fs::path& path) { return std::string("'") + path.string() + "'"; }

}  // namespace

int openReadWrite(const fs::path& file, sqlite3*& db) {
    createPrivateFile(file);
    int code =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        // Opening does not read the file yet; this statement does, so a file that is no database
        // shows up here. The timeout comes first so that it covers this step too.
        code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    return code;
}

int openReadOnly(const fs::path& file, sqlite3*& db, const std::function<int(sqlite3*)>& check,
                 std::string& error) {
    int code = SQLITE_CANTOPEN;
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        // Closes the connection of the failed first try. The caller must pass null or an open
        // connection, since this runs on the first pass as well; closing null does nothing.
        sqlite3_close_v2(db);
        db = nullptr;
        code = sqlite3_open_v2(fileURI(file, query).c_str(), &db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (code == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            code = check(db);
        }
        if (code == SQLITE_OK) break;
    }
    // SQLite leaves no connection when it cannot allocate one, so the text then comes from the
    // code alone.
    if (code != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return code;
}

Opened openStore(std::string_view label, const fs::path& directory, const fs::path& file,
                 bool& reported,
                 const std::function<int(bool readOnly, std::string& error)>& connect) {
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        if (!reported) {
            writeLog(label,
                     "cannot create the folder " + quoted(directory) + ": " + g_strerror(errno));
        }
        reported = true;
        return Opened::Failed;
    }
    // An existing folder passes the step above even when it is not writable, so that case is
    // sorted out here, before anything tries to create or move files.
    if (::access(directory.c_str(), W_OK) != 0) {
        std::string error;
        if (connect(true, error) == SQLITE_OK) return Opened::ReadOnly;
        if (!reported) {
            writeLog(label, "cannot open " + quoted(file) + " in the read-only folder " +
                                quoted(directory) + (error.empty() ? std::string() : ": " + error));
        }
        reported = true;
        return Opened::Failed;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        int code = connect(false, error);
        if (code == SQLITE_OK) return Opened::ReadWrite;
        if (attempt > 0 || !isUnreadableDatabase(code)) {
            if (!reported) writeLog(label, "cannot open " + quoted(file) + ": " + error);
            reported = true;
            return Opened::Failed;
        }
        // If the move fails, the second attempt meets the same file and ends as Failed.
        setAsideUnreadable(label, file, error, false);
    }
    return Opened::Failed;
}

bool setAsideUnreadable(std::string_view label, const fs::path& file, const std::string& reason,
                        bool readOnly) {
    if (readOnly) {
        // Nothing can be moved aside or replaced in a read-only folder.
        writeLog(label, quoted(file) + " cannot be read (" + reason + ")");
        return false;
    }
    std::error_code ec;
    const fs::path aside = moveAside(file, ec);
    if (ec) {
        writeLog(label, quoted(file) + " cannot be read (" + reason + ") nor moved aside (" +
                            ec.message() + ")");
        // True covers a failed move too: only a read-only store gives false.
        return true;
    }
    writeLog(label, quoted(file) + " cannot be read (" + reason + "); moved it to " +
                        quoted(aside) + " and started an empty store");
    return true;
}

}  // namespace pendra::desktop::sqlite
