#include <charconv>

#include "platform/Device.h"

namespace pendra::platform {

bool featureVersionAtLeast(const DeviceInfo& device, double version) {
    // The leading number, as a text's number value reads it ("13.4.1" is 13.4; none is 0).
    double value = 0;
    const char* begin = device.featureVersion.data();
    std::from_chars(begin, begin + device.featureVersion.size(), value);
    return value >= version;
}

}  // namespace pendra::platform
