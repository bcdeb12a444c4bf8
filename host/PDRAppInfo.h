#pragma once

#include "host/PDRInfoPlist.h"

namespace pendra {

// The information property list of the main bundle, read once per bundle. A bundle without a
// readable Info.plist gives an empty list (every getter answers its default) and one log line.
[[nodiscard]] const PDRInfoPlist& mainInfoPlist();

}  // namespace pendra
