#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// What every SQLite store of the desktop platform does alike: private files, URIs for
// read-only opening, and setting a broken database aside.
namespace pendra::desktop::sqlite {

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

}  // namespace pendra::desktop::sqlite
