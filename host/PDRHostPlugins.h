#pragma once

namespace pendra {

class PDRPluginRegistry;

// Registers the host's plug-in classes: the web view engine, the logger, the launch screen
// and the long-press gesture handler.
void registerHostPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
