/*
 * Holds the process's one run loop, background queue and log, each built on first use, and hands
 * out the same objects twice: as simulated types for tests to drive and as platform interfaces for
 * the app. Moving the clock through sim::runLoop() therefore shows in platform::mainRunLoop() too.
 * reset() returns these and the other simulated services to their starting state.
 */
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimAppReview.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/SimGameControllers.h"
#include "platform/sim/SimGameService.h"
#include "platform/sim/SimHaptics.h"
#include "platform/sim/SimIconBadge.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimUserNotificationCenter.h"
#include "platform/sim/SimWebsiteDataStore.h"

namespace pendra::sim {

SimRunLoop& runLoop() {
    static SimRunLoop loop;
    return loop;
}

SimBackgroundQueue& background() {
    static SimBackgroundQueue queue;
    return queue;
}

SimSystemLog& log() {
    static SimSystemLog sink;
    return sink;
}

void reset() {
    // First, while the run loop still takes what the centre's last completions dispatch.
    notificationCenter().reset();
    gameService().reset();
    // Forgets unrun what the centre's completions dispatched above; reset any earlier, the loop
    // would carry those tasks past the reset.
    runLoop().reset();
    background().reset();
    log().clear();
    resetApplication();
    resetAppReview();
    resetDevice();
    resetGameControllers();
    resetHaptics();
    resetIconBadge();
    resetUserDefaults();
    presenter().reset();
    statusBar().reset();
    websiteDataStore().reset();
}

}  // namespace pendra::sim

namespace pendra::platform {

RunLoop& mainRunLoop() { return sim::runLoop(); }
BackgroundQueue& backgroundQueue() { return sim::background(); }
SystemLog& systemLog() { return sim::log(); }

}  // namespace pendra::platform
