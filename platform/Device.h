#pragma once

#include <optional>
#include <string>

namespace pendra::platform {

struct DeviceInfo {
    std::string systemVersion;
    // The phone system version whose features the platform offers, for the core's version
    // checks ("13.0 or later"); a desktop offers all of them.
    std::string featureVersion = "17.0";
    // The hardware model identifier (the machine name); empty when it cannot be told.
    std::string machine;
    // The vendor identifier in canonical UUID form; none when the platform cannot give one.
    std::optional<std::string> identifierForVendor;
    bool multitaskingSupported = true;
    bool isiOSAppOnMac = false;
};

// The numeric comparison of featureVersion with version ("13.0 or later").
[[nodiscard]] bool featureVersionAtLeast(const DeviceInfo& device, double version);

// Chosen at link time.
[[nodiscard]] DeviceInfo currentDevice();
// A fresh random UUID in canonical upper-case form (8-4-4-4-12 hexadecimal digits).
[[nodiscard]] std::string makeUUID();

}  // namespace pendra::platform
