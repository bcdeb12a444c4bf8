/*
 * Finds the address of the session or system D-Bus, connects to a given address, and asks the
 * daemon there whether a name can be reached. The address functions only look at the environment
 * and the file system; connectToBus takes an address, and busNameReachable needs the resulting
 * connection. Failures come back as nullopt, null or false, without the reason.
 */
#include "platform/desktop/notifications/DesktopBusProbe.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pendra::desktop {

namespace {

// Asking the bus daemon must not hold the main thread for long.
constexpr int kProbeTimeoutMilliseconds = 500;
constexpr const char* kStandardSystemBusSocket = "/var/run/dbus/system_bus_socket";

// The error_code overload does not throw, so a missing or unreadable path simply gives none.
// Escaping matters because characters such as a comma or semicolon have a meaning of their own in
// a D-Bus address.
std::optional<std::string> socketAddress(const std::string& socket) {
    std::error_code error;
    if (!std::filesystem::is_socket(socket, error)) return std::nullopt;
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// A variable set to nothing counts as unset, which lets the callers go on to the socket path.
std::optional<std::string> fromEnvironment(const char* variable) {
    const char* address = std::getenv(variable);
    if (address && *address) return std::string(address);
    return std::nullopt;
}

// The caller must unref the result. It is null on an error, a timeout or a reply of another type.
GVariant* callBusDaemon(GDBusConnection* bus, const char* method, GVariant* parameters,
                        const GVariantType* reply) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, reply, G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMilliseconds, nullptr, &error);
    g_clear_error(&error);
    return result;
}

}  // namespace

std::optional<std::string> sessionBusAddress() {
    if (auto address = fromEnvironment("DBUS_SESSION_BUS_ADDRESS")) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    return socketAddress(std::string(runtime) + "/bus");
}

std::optional<std::string> systemBusAddress() {
    if (auto address = fromEnvironment("DBUS_SYSTEM_BUS_ADDRESS")) return address;
    return socketAddress(kStandardSystemBusSocket);
}

// Blocks until connected, and the caller owns the connection. The message bus flag makes GLib
// register with the daemon, which it requires before other calls.
GDBusConnection* connectToBus(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    // Losing the bus must not end the process.
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

// A name without an owner still counts if the daemon can start its service on demand. Two calls
// may be made, so the wait can reach about twice the probe timeout.
bool busNameReachable(GDBusConnection* bus, const char* name) {
    GVariant* owned =
        callBusDaemon(bus, "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
    if (!owned) return false;
    gboolean has = FALSE;
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
    if (has) return true;
    GVariant* names = callBusDaemon(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
    if (!names) return false;
    bool found = false;
    GVariantIter* iter = nullptr;
    g_variant_get(names, "(as)", &iter);
    // The "&s" format borrows each string from names, so names is released only after the loop.
    const gchar* entry = nullptr;
    while (!found && g_variant_iter_next(iter, "&s", &entry)) found = g_strcmp0(entry, name) == 0;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found;
}

}  // namespace pendra::desktop
