#include "platform/desktop/DesktopSQLite.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

namespace pendra::desktop::sqlite {

namespace fs = std::filesystem;

bool isUnreadableDatabase(int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string fileURI(const fs::path& file, const char* query) {
    std::string uri = "file:";
    for (char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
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
        std::error_code ignored;
        fs::rename(journal, journalAside, ignored);
    }
    return aside;
}

}  // namespace pendra::desktop::sqlite
