#pragma once

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace pendra::desktop {

// Finding D-Bus services without hanging when there is no bus: the addresses are worked out
// here (never by asking GLib to start a bus), and every question has a short time limit.
// Main thread only.

// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that socket exists.
[[nodiscard]] std::optional<std::string> sessionBusAddress();
// DBUS_SYSTEM_BUS_ADDRESS, else the standard socket when it exists.
[[nodiscard]] std::optional<std::string> systemBusAddress();

// A private connection to the bus at address (the caller unrefs it), or null.
[[nodiscard]] GDBusConnection* connectToBus(const std::string& address);

// Whether name has an owner on the bus or the bus can start one.
[[nodiscard]] bool busNameReachable(GDBusConnection* bus, const char* name);

}  // namespace pendra::desktop
