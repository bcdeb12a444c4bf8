/*
 * Enters the host's plug-in classes in a registry, each under its class name as text, after the
 * engine classes, which have a registration function of their own.
 */
#include "host/PDRHostPlugins.h"

#include "bridge/PDRLogger.h"
#include "bridge/PDRPluginRegistry.h"
#include "host/PDRGestureHandler.h"
#include "host/PDRLaunchScreen.h"
#include "host/PDRWebViewEngine.h"

namespace pendra {

void registerHostPlugins(PDRPluginRegistry& registry) {
    registerHostEngineClasses(registry);
    registry.registerClass<PDRLogger>("PDRLogger");
    registry.registerClass<PDRLaunchScreen>("PDRLaunchScreen");
    registry.registerClass<PDRGestureHandler>("PDRGestureHandler");
}

}  // namespace pendra
