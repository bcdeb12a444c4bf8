#include "plugins/device/PDRDevice.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "bridge/Log.h"
#include "bridge/PDRVersion.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/UserDefaults.h"

namespace pendra {

namespace {

// 36 characters: hexadecimal groups 8-4-4-4-12 joined by hyphens.
bool isCanonicalUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        auto c = static_cast<unsigned char>(text[i]);
        if (hyphen ? c != '-' : !std::isxdigit(c)) return false;
    }
    return true;
}

// Compares a dotted version text with major.minor.patch. Missing parts count as 0; a text
// that does not start with a number is taken as older than anything.
bool isAtLeastVersion(std::string_view version, std::array<int, 3> minimum) {
    std::array<int, 3> parts{0, 0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto [next, error] = std::from_chars(p, end, parts[i]);
        if (error != std::errc()) {
            if (i == 0) return false;
            break;
        }
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    return parts >= minimum;
}

}  // namespace

void PDRDevice::getDeviceInfo(const PDRInvokedUrlCommand& command) {
    auto result = PDRPluginResult::resultWithStatusMessageAsDictionary(PDRCommandStatus_OK,
                                                                       deviceProperties());
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, command.callbackId());
}

Dictionary PDRDevice::deviceProperties() {
    platform::DeviceInfo device = platform::currentDevice();
    std::string model = modelVersion(device);
    std::string version = device.systemVersion;
    std::string uuid = uniqueAppInstanceIdentifier(device);
    std::string framework = pendraVersion();
    bool virtualDevice = isVirtual();
    bool appOnMac = isiOSAppOnMac(device);
    return Dictionary{
        {"manufacturer", "Apple"},
        {"model", std::move(model)},
        {"platform", "iOS"},
        {"version", std::move(version)},
        {"uuid", std::move(uuid)},
        {"pendra", std::move(framework)},
        {"isVirtual", virtualDevice},
        {"isiOSAppOnMac", appOnMac},
    };
}

std::string PDRDevice::uniqueAppInstanceIdentifier(const platform::DeviceInfo& device) {
    auto& defaults = platform::standardUserDefaults();
    // Whatever is stored wins, in whatever form an earlier version of the app left it.
    if (auto stored = defaults.stringForKey(kUUIDKey)) return *stored;

    // The vendor identifier can be missing for a while after a restart; a random identifier
    // then stands in for good rather than storing nothing or something malformed.
    std::string identifier;
    if (device.identifierForVendor && isCanonicalUUID(*device.identifierForVendor)) {
        identifier = *device.identifierForVendor;
    } else {
        identifier = platform::makeUUID();
    }
    defaults.setObject(Value(identifier), kUUIDKey);
    defaults.synchronize();
    return identifier;
}

std::string PDRDevice::pendraVersion() { return pendraVersionText(); }

bool PDRDevice::isiOSAppOnMac(const platform::DeviceInfo& device) const {
    return isAtLeastVersion(device.systemVersion, {14, 0, 0}) && device.isiOSAppOnMac;
}

const ActionTable& PDRDevice::actionTable() {
    static const ActionTable table = ActionTable::of<PDRDevice>(
        {{"getDeviceInfo", &PDRDevice::getDeviceInfo}}, &PDRPlugin::actionTable());
    return table;
}

std::string modelVersion(const platform::DeviceInfo& device) {
    return device.machine.empty() ? std::string("unknown") : device.machine;
}

void registerDevicePlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PDRDevice>("PDRDevice");
}

}  // namespace pendra
