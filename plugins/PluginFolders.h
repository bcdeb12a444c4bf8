#pragma once

#include "bridge/PDRPluginRegistry.h"

namespace pendra {

// Registers the classes of every plug-in folder under plugins/ (the build generates the list).
void registerPluginFolders(PDRPluginRegistry& registry);

}  // namespace pendra
