#pragma once

#include <string>

#include "bridge/PDRPlugin.h"

namespace pendra::e2e {

// Test-only plug-in of the end-to-end shell: virtual game controllers inside the shell's own
// process, moved by the page, so controller input is checked without hardware.
class E2EController : public PDRPlugin {
  public:
    using PDRPlugin::PDRPlugin;

    // [name, extended]: attaches a controller, known to the shell before the answer; answers
    // its identifier, or an error.
    void attach(const PDRInvokedUrlCommand& command);
    // [identifier, axis, value]: an axis of SDL's numbering, -32768..32767 (y down positive).
    void setAxis(const PDRInvokedUrlCommand& command);
    // [identifier, button, pressed]
    void setButton(const PDRInvokedUrlCommand& command);
    // [identifier]
    void detach(const PDRInvokedUrlCommand& command);

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

void registerE2EControllerPlugin(const std::string& executableName);

}  // namespace pendra::e2e
