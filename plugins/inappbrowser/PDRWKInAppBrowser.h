#pragma once

#include "bridge/PDRPlugin.h"

namespace pendra {

class PDRPluginRegistry;

// Opens URLs in the main web view, in the system, or in the in-app browser shown over the app,
// and reports what happens there to the web application. Main thread only.
class PDRWKInAppBrowser : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// Registers the class "PDRWKInAppBrowser".
void registerInappbrowserPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
