#pragma once

namespace pendra::platform {

// Hands memory the process has freed back to the system where the allocator keeps it, so a
// flood of commands does not leave the process at its peak size. Chosen at link time.
void releaseFreeMemory();

}  // namespace pendra::platform
