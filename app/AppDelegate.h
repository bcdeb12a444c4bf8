#pragma once

#include "host/PDRAppDelegate.h"

namespace pendra {

// The app's delegate: the host view controller it creates is the app's own.
class AppDelegate : public PDRAppDelegate {
public:
    bool didFinishLaunching(const Dictionary& options) override;
};

// Registers every plug-in class the app ships, by class name: the framework's own and those of
// every folder under plugins/.
void registerAppPlugins();

}  // namespace pendra
