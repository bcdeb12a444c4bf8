#pragma once

#include "bridge/PDRPlugin.h"

namespace pendra {

// Lets the web application show and hide the launch view.
class PDRLaunchScreen : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    void show(const PDRInvokedUrlCommand& command);
    void hide(const PDRInvokedUrlCommand& command);

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

}  // namespace pendra
