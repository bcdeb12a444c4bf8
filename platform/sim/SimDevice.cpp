/*
 * Answers the platform's device queries from one mutex-guarded record that tests can replace, and
 * makes random identifiers. The record starts out with the defaults, and a reset puts them back
 * through the same setter. Identifiers do not depend on the record and are not repeatable between
 * runs.
 */
#include "platform/sim/SimDevice.h"

#include "platform/UUID.h"

#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

namespace pendra::sim {

namespace {

struct DeviceState {
    std::mutex mutex;
    // Runs while state() is still building its static, so defaultDeviceInfo must not call state().
    platform::DeviceInfo info = defaultDeviceInfo();
};

DeviceState& state() {
    static DeviceState device;
    return device;
}

std::string hostMachine() {
    utsname names{};
    // A failed call gives an empty machine name.
    if (uname(&names) != 0) return {};
    return names.machine;
}

}  // namespace

platform::DeviceInfo defaultDeviceInfo() {
    platform::DeviceInfo info;
    info.systemVersion = "17.0";
    info.machine = hostMachine();
    info.identifierForVendor = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";
    info.multitaskingSupported = true;
    info.isiOSAppOnMac = false;
    return info;
}

void setDeviceInfo(platform::DeviceInfo info) {
    auto& device = state();
    std::lock_guard lock(device.mutex);
    device.info = std::move(info);
}

void resetDevice() { setDeviceInfo(defaultDeviceInfo()); }

}  // namespace pendra::sim

namespace pendra::platform {

DeviceInfo currentDevice() {
    auto& device = sim::state();
    std::lock_guard lock(device.mutex);
    return device.info;
}

std::string makeUUID() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 generator = [] {
        std::random_device source;
        std::seed_seq seed{source(), source(), source(), source(),
                           source(), source(), source(), source()};
        return std::mt19937_64(seed);
    }();
    std::array<std::uint8_t, 16> bytes{};
    // Two 64-bit words fill the 16 bytes, the lowest byte of each word first.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    // Only the high four bits are replaced: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are replaced: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    return formatUUID(bytes);
}

}  // namespace pendra::platform
