#pragma once

#include "platform/sim/SimBackgroundQueue.h"
#include "platform/sim/SimRunLoop.h"
#include "platform/sim/SimSystemLog.h"

namespace pendra::sim {

// The process-wide simulated services behind the platform seam.
SimRunLoop& runLoop();
SimBackgroundQueue& background();
SimSystemLog& log();

// Back to a clean platform: no tasks, fresh clock, empty log, calling thread is main.
void reset();

}  // namespace pendra::sim
