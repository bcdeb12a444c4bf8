#pragma once

#include <string>

#include "bridge/PDRPlugin.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;

// Lets the web application ask for a rating of the app: the system's own rating prompt, or
// the app's page in the app store. Holds no state.
class RateApp : public PDRPlugin {
  public:
    using PDRPlugin::PDRPlugin;

    static constexpr const char* kInvalidURL = "Invalid URL";

    // Asks the system for its rating prompt; nothing is sent back.
    void Rate(const PDRInvokedUrlCommand& command);
    // [identifier]: opens the store page of the app with that store identifier (a value that
    // is not text, or none, opens the page prefix alone); answers only "Invalid URL".
    void Store(const PDRInvokedUrlCommand& command);

    // "https://<AppStoreHost>/app/id": the identifier follows directly.
    [[nodiscard]] std::string storePagePrefix() const;

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// Registers the class "RateApp".
void registerRateappPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
