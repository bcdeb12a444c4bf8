#pragma once

namespace pendra {

class PDRPluginRegistry;

// Registers the navigation filter and the open-URL forwarding plug-in.
void registerNavigationPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
