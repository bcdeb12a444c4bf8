/*
 * Puts the app's own view controller in place and lets the framework's launch continue from there.
 * Plug-in registration is a separate step, which both programs run before launching.
 */
#include "app/AppDelegate.h"

#include "app/MainViewController.h"
#include "bridge/PDRPluginRegistry.h"
#include "host/PDRHostPlugins.h"
#include "navigation/PDRNavigationPlugins.h"
#include "plugins/PluginFolders.h"

namespace pendra {

bool AppDelegate::didFinishLaunching(const Dictionary& options) {
    // Set first, so the base launch already finds a controller.
    setViewController(PDRViewController::create<MainViewController>());
    return PDRAppDelegate::didFinishLaunching(options);
}

void registerAppPlugins() {
    auto& registry = PDRPluginRegistry::shared();
    registerHostPlugins(registry);
    registerNavigationPlugins(registry);
    registerPluginFolders(registry);
}

}  // namespace pendra
