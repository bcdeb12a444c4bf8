/*
 * Binds each navigation plug-in class to a name in the registry; the names are plain strings, so
 * renaming a class leaves them unchanged.
 */
#include "navigation/PDRNavigationPlugins.h"

#include "bridge/PDRPluginRegistry.h"
#include "navigation/PDRHandleOpenURL.h"
#include "navigation/PDRIntentAndNavigationFilter.h"

namespace pendra {

void registerNavigationPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PDRIntentAndNavigationFilter>("PDRIntentAndNavigationFilter");
    registry.registerClass<PDRHandleOpenURL>("PDRHandleOpenURL");
}

}  // namespace pendra
