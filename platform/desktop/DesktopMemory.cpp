/*
 * Returns unused heap memory to the system through glibc's malloc_trim.
 */
#include <malloc.h>

#include "platform/Memory.h"

namespace pendra::platform {

void releaseFreeMemory() { malloc_trim(0); }

}  // namespace pendra::platform
