#include "platform/Memory.h"

namespace pendra::platform {

// The simulated platform has nothing to hand back.
void releaseFreeMemory() {}

}  // namespace pendra::platform
