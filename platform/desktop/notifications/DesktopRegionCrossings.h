#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UserNotificationCenter.h"

namespace pendra::desktop {

// Metres between two points given in degrees, on a sphere of the Earth's mean radius.
[[nodiscard]] double greatCircleDistance(double latitude1, double longitude1, double latitude2,
                                         double longitude2);

// Which watched regions a new location has entered or left. The first location a region
// sees only tells where it starts (inside or not), as a region monitor starting inside a
// region does not report entering it.
class DesktopRegionCrossings {
public:
    // Regions kept with the same identifier, centre and radius keep what is known of them.
    void watch(std::vector<platform::CircularRegion> regions);
    // (identifier, entered) for each crossing, in the order the regions were given.
    [[nodiscard]] std::vector<std::pair<std::string, bool>> locate(double latitude,
                                                                   double longitude);
    [[nodiscard]] const std::vector<platform::CircularRegion>& regions() const { return regions_; }

private:
    std::vector<platform::CircularRegion> regions_;
    std::vector<std::optional<bool>> inside_;
};

}  // namespace pendra::desktop
