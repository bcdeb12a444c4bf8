#pragma once

#include <string>

#include "bridge/PDRPlugin.h"
#include "platform/Device.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;

// Tells the web application what it runs on: maker, model, operating system, a per-installation
// identifier and the framework version.
class PDRDevice : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // The user-defaults key of the app-instance identifier.
    static constexpr const char* kUUIDKey = "PDRUUID";

    // Answers OK with the device record; arguments are ignored.
    void getDeviceInfo(const PDRInvokedUrlCommand& command);

    // The eight-entry device record, asking the platform for the device once.
    [[nodiscard]] Dictionary deviceProperties();
    // The stored identifier; made (from the vendor identifier, else at random) and stored on
    // first use.
    [[nodiscard]] std::string uniqueAppInstanceIdentifier(const platform::DeviceInfo& device);
    [[nodiscard]] static std::string pendraVersion();
    [[nodiscard]] bool isVirtual() const { return false; }
    // True only on OS 14.0 or later when the process runs as a phone app on a desktop.
    [[nodiscard]] bool isiOSAppOnMac(const platform::DeviceInfo& device) const;

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// The hardware model identifier (the machine name), or "unknown" when the platform cannot tell.
[[nodiscard]] std::string modelVersion(const platform::DeviceInfo& device);

// Registers the class "PDRDevice".
void registerDevicePlugins(PDRPluginRegistry& registry);

}  // namespace pendra
