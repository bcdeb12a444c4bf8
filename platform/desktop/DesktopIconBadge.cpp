/*
 * Keeps the app's badge number in a small file and tells launchers about it with a D-Bus signal.
 * The platform functions at the end go through iconBadge, one shared DesktopIconBadge made on
 * first use. Its number is read from the file once and then served from memory; setNumber writes
 * the file only on a change but announces in either case. The session bus is opened at the first
 * announcement and tried only once. Failures to read, write or send are logged and never reach the
 * caller.
 */
#include "platform/desktop/DesktopIconBadge.h"

#include <gio/gio.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/SystemLog.h"
#include "platform/UserNotificationCenter.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

namespace {

namespace fs = std::filesystem;

void writeLog(const std::string& line) { platform::systemLog().write(line); }

std::string inQuotes(const fs::path& path) { return "'" + path.string() + "'"; }

// Returns a view into the same text, so the caller has to keep that text alive.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The stored number; 0 when there is none or it cannot be read (said in the log).
std::int64_t readNumber(const fs::path& file) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
        // A missing file is normal before the first number is stored, so it gives 0 without a log
        // line.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            writeLog("Icon badge: cannot read " + inQuotes(file) + " (" + error->message +
                     "); the badge starts at 0.");
        }
        g_clear_error(&error);
        return 0;
    }
    std::string_view text = trimmed(std::string_view(contents, length));
    std::int64_t number = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be one number that fits: "12" gives 12, while "12a" stops early and a
    // value beyond 64 bits reports an error, and both give 0 above the log line below.
    bool whole = status == std::errc() && end == text.data() + text.size() && !text.empty();
    // Freed only after parsing, because text points into this buffer.
    g_free(contents);
    if (!whole) {
        writeLog("Icon badge: ignoring the unreadable number in " + inQuotes(file) +
                 "; the badge starts at 0.");
        return 0;
    }
    return number;
}

// Replaced in one step, so a crash leaves the old number or the new one.
bool writeNumber(const fs::path& file, std::int64_t number) {
    std::string folder = file.parent_path().string();
    // Also creates missing parent folders, and succeeds when the folder already exists. Mode 0700
    // keeps new folders to the user alone.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        writeLog("Icon badge: cannot create the folder " + inQuotes(folder) + " (" +
                 g_strerror(errno) + "); the number is not kept for the next launch.");
        return false;
    }
    std::string text = std::to_string(number) + "\n";
    GError* error = nullptr;
    if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
        writeLog("Icon badge: cannot write " + inQuotes(file) + " (" + error->message +
                 "); the number is not kept for the next launch.");
        g_clear_error(&error);
        return false;
    }
    return true;
}

// A connection of the badge's own: the toolkit's shared one belongs to the application
// object, and a private one can be closed without waiting for anyone else.
GDBusConnection* connectToSessionBus(std::string& reason) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* connection = nullptr;
    if (address) {
        // The message-bus flag makes GIO register with the bus as a client; without it the
        // connection would have no name there and could not send signals through it.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    // Covers both failures, no address and no connection; the first leaves connection null because
    // the block above is skipped.
    if (!connection) {
        reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return nullptr;
    }
    // Losing the bus must not end the app.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

}  // namespace

// The loaded number and the bus connection, kept out of the header so that it needs no GIO types.
// An empty number means the file has not been read yet.
struct DesktopIconBadge::native {
    std::optional<std::int64_t> number;
    GDBusConnection* connection = nullptr;
    // The bus is tried once: an app without one keeps its number quietly after one log line.
    bool triedBus = false;

    ~native() {
        if (!connection) return;
        // Closed explicitly, since dropping the reference alone need not end the connection while
        // something else holds it.
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    GDBusConnection* bus() {
        if (!triedBus) {
            // Set before the attempt, so a failure counts as the one try and later announcements
            // stay quiet.
            triedBus = true;
            std::string reason;
            connection = connectToSessionBus(reason);
            if (!connection) {
                writeLog("Icon badge: no session bus (" + reason +
                         "); the number is kept but no launcher shows it.");
            }
        }
        return connection;
    }

    // Lets go of a connection that is already closed. triedBus stays true, so later calls to bus
    // return null and do not connect again.
    void dropBus() {
        if (!connection) return;
        g_object_unref(connection);
        connection = nullptr;
    }
};

DesktopIconBadge::DesktopIconBadge(std::string applicationId, fs::path directory)
    : applicationId_(std::move(applicationId)),
      directory_(std::move(directory)),
      native_(std::make_unique<native>()) {}

DesktopIconBadge::~DesktopIconBadge() = default;

std::int64_t DesktopIconBadge::number() {
    if (!native_->number) native_->number = readNumber(file());
    return *native_->number;
}

void DesktopIconBadge::setNumber(std::int64_t number) {
    // number() loads the stored value first, so the comparison is with the file's number even when
    // this is the first call of the run. An unchanged number costs no disk write.
    if (this->number() != number) writeNumber(file(), number);
    // Kept for this run even when the file could not be written.
    native_->number = number;
    announce(number);
}

void DesktopIconBadge::announceStoredNumber() {
    // A stored 0 needs no signal, so a launch without a badge does not even open the bus.
    if (std::int64_t stored = number(); stored != 0) announce(stored);
}

std::string DesktopIconBadge::appURI() const {
    return "application://" + applicationId_ + ".desktop";
}

std::string DesktopIconBadge::objectPath() const {
    // A D-Bus path element may not be empty and may hold only letters, digits and underscores. An
    // id such as org.example.My-App becomes org_example_My_App.
    std::string element = applicationId_.empty() ? std::string("app") : applicationId_;
    for (char& c : element) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_';
        if (!allowed) c = '_';
    }
    return "/org/pendra/LauncherEntry/" + element;
}

void DesktopIconBadge::announce(std::int64_t number) {
    GDBusConnection* connection = native_->bus();
    if (!connection) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(number));
    // For 0 the signal still goes out, with count-visible false, which tells launchers to hide the
    // badge rather than show a zero.
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(number != 0));
    std::string uri = appURI();
    std::string path = objectPath();
    GError* error = nullptr;
    // The new variant takes over the builder's contents and the emit call takes over the variant,
    // so neither is freed here. Emitting only queues the message; the flush waits until it is
    // written, and it is skipped when emitting failed, so error is set at most once.
    bool sent = g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), kInterface,
                                              "Update",
                                              g_variant_new("(sa{sv})", uri.c_str(), &properties),
                                              &error) &&
                g_dbus_connection_flush_sync(connection, nullptr, &error);
    if (!sent) {
        writeLog(std::string("Icon badge: the launcher-entry signal was not sent (") +
                 (error ? error->message : "unknown error") + ").");
        g_clear_error(&error);
        // A bus that went away does not come back on this connection.
        if (g_dbus_connection_is_closed(connection)) native_->dropBus();
    }
}

DesktopIconBadge& iconBadge() {
    // Never destroyed: every signal is flushed when sent, and the connection ends with the
    // process.
    static auto* badge = [] {
        // The options are read only on first use, so they have to be in place before anything asks
        // for the badge.
        const auto& options = desktopOptions();
        return new DesktopIconBadge(options.applicationId, appDataDirectory());
    }();
    return *badge;
}

}  // namespace pendra::desktop

namespace pendra::platform {

std::int64_t applicationIconBadgeNumber() { return desktop::iconBadge().number(); }

void setApplicationIconBadgeNumber(std::int64_t number) { desktop::iconBadge().setNumber(number); }

}  // namespace pendra::platform
