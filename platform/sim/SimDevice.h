#pragma once

#include "platform/Device.h"

namespace pendra::sim {

// What the simulated device reports unless a test says otherwise: system version "17.0", the
// host's machine name, a fixed vendor identifier, multitasking, not a phone app on a desktop.
[[nodiscard]] platform::DeviceInfo defaultDeviceInfo();

// Makes currentDevice() report info from now on.
void setDeviceInfo(platform::DeviceInfo info);
// Back to defaultDeviceInfo().
void resetDevice();

}  // namespace pendra::sim
