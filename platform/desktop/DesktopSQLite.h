#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

// What every SQLite store of the desktop platform does alike: private files, URIs for
// read-only opening, opening the store in its folder, and setting a broken database aside.
namespace pendra::desktop::sqlite {

// Runs statements that give no rows; the SQLite result code.
inline int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Whether an SQLite result code says the file is not a readable database.
[[nodiscard]] bool isUnreadableDatabase(int code);

// The file as an SQLite URI with the given query: '%', '?' and '#' would end the path.
[[nodiscard]] std::string fileURI(const std::filesystem::path& file, const char* query);

// Creates the database file for this user alone when it is missing. SQLite would create it
// with the process's umask; its journal files take the database file's mode.
void createPrivateFile(const std::filesystem::path& file);

// Moves a broken database and its journal files aside, under "<file>.corrupt-<time>" with a
// suffix when that name is taken (an earlier copy is never replaced). Returns the new name,
// or an empty path with `error` set when the file stays where it is.
[[nodiscard]] std::filesystem::path moveAside(const std::filesystem::path& file,
                                              std::error_code& error);

// Opens (creating it for this user alone) the database `file` for reading and writing in
// write-ahead-log mode, waiting up to two seconds for another connection's lock. Returns
// SQLITE_OK with `db` open, or the error code (`db` may stay open for the caller to close).
[[nodiscard]] int openReadWrite(const std::filesystem::path& file, sqlite3*& db);

// For a folder this process cannot write: the database as it is, for reading. A WAL database
// needs its shared-memory file, which cannot be made there unless another process has it
// open; without one, nobody can be writing, and the file is read as immutable. `check` runs on
// each connection and gives SQLITE_OK when the store can be used through it. Returns SQLITE_OK
// with `db` open, or the error code with `error` set (`db` may stay open for the caller to
// close).
[[nodiscard]] int openReadOnly(const std::filesystem::path& file, sqlite3*& db,
                               const std::function<int(sqlite3*)>& check, std::string& error);

enum class Opened { Failed, ReadWrite, ReadOnly };

// Opens a store's database `file` in `directory`, creating the folder for this user alone.
// `connect` makes a fresh connection, for reading only when asked, and keeps it when it gives
// SQLITE_OK; otherwise it gives the error code with `error` set. In a folder that cannot be
// written the store is only read. A file that is not a database is set aside once
// (setAsideUnreadable) and a fresh one opened. Failures are logged as "<label>: …" unless
// `reported` is set, and set it.
[[nodiscard]] Opened openStore(
    std::string_view label, const std::filesystem::path& directory,
    const std::filesystem::path& file, bool& reported,
    const std::function<int(bool readOnly, std::string& error)>& connect);

// After `file` was found unreadable for `reason`: logs it as "<label>: …" and moves the file
// aside so that the next open starts an empty store, unless the store was opened read-only,
// where nothing can be moved. Returns false when the store stays unusable (read-only).
bool setAsideUnreadable(std::string_view label, const std::filesystem::path& file,
                        const std::string& reason, bool readOnly);

// A store's connection, kept in `kept` and opened through openStore when there is none.
// `Connection` is the store's own: `int open(file, error)`, `int openReadOnly(file, error)`
// (each SQLITE_OK, or the code with `error` set) and `bool readOnly`. A read-only folder
// without the file has nothing to read. Null while the store cannot be opened.
template <class Connection>
Connection* keptConnection(std::unique_ptr<Connection>& kept, std::string_view label,
                           const std::filesystem::path& directory,
                           const std::filesystem::path& file, bool& reported) {
    if (kept) return kept.get();
    (void)openStore(label, directory, file, reported, [&](bool readOnly, std::string& error) {
        if (readOnly && !std::filesystem::exists(file)) return SQLITE_CANTOPEN;
        auto connection = std::make_unique<Connection>();
        int code = readOnly ? connection->openReadOnly(file, error) : connection->open(file, error);
        if (code == SQLITE_OK) kept = std::move(connection);
        return code;
    });
    return kept.get();
}

// Drops the kept connection after its file was found unreadable for `reason`, and sets the
// file aside (setAsideUnreadable); `reported` is set when the store stays unusable.
template <class Connection>
void dropUnreadable(std::unique_ptr<Connection>& kept, std::string_view label,
                    const std::filesystem::path& file, const std::string& reason, bool& reported) {
    const bool readOnly = kept && kept->readOnly;
    kept.reset();
    if (!setAsideUnreadable(label, file, reason, readOnly)) reported = true;
}

}  // namespace pendra::desktop::sqlite
