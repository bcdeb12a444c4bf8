#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPlugin.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;

namespace platform {
class GameController;
}

// A controller that offers neither the extended nor the basic profile.
class GamepadProfileError : public std::runtime_error {
  public:
    GamepadProfileError();
    static constexpr const char* kName = "Unknown problem";
    static constexpr const char* kReason =
        "Could not retrieve neither the extended nor the basic gamepad profiles from a game "
        "controller";
};

// One record per connected game controller in the layout of the web's standard gamepad
// mapping (17 buttons, 4 axes), updated in place from the controller's value changes and
// handed to the page when it polls; connections and disconnections are pushed to the
// callbacks the page set. Main thread only.
class PendraPluginGamepad : public PDRPlugin {
  public:
    using PDRPlugin::PDRPlugin;

    static constexpr std::size_t kButtonCount = 17;
    static constexpr std::size_t kAxisCount = 4;

    // Answers the list of every record as it is now.
    void getGamepads(const PDRInvokedUrlCommand& command);
    // Keep the command; later connection (disconnection) messages go to its callback.
    void setGamepadConnectedCallback(const PDRInvokedUrlCommand& command);
    void setGamepadDisconnectedCallback(const PDRInvokedUrlCommand& command);

    void pluginInitialize() override;
    // Replaces the base's disposal: the links to the host and the delegate stay.
    void dispose() override;
    // A new page registers its own callbacks: the kept commands are dropped.
    void onReset() override;

    // The first record with the player index, or nullptr. Valid until `gamepads` changes.
    [[nodiscard]] Dictionary* findGamepadByPlayerIndex(std::int64_t index);
    // A new record for the controller (not added to `gamepads`); assigns the player index and
    // installs the value-change handler. Throws GamepadProfileError when the controller has
    // neither profile.
    [[nodiscard]] Dictionary createGamepadForController(platform::GameController& controller);
    // Installs the handler of the extended profile, else of the basic one; throws
    // GamepadProfileError when there is neither.
    void setupControllerToBeRead(platform::GameController& controller);
    // Rebuilds `gamepads` from the connected controllers, in the platform's order.
    void createGamepads();
    void controllerDidConnect(const Notification& notification);
    void controllerDidDisconnect(const Notification& notification);

    [[nodiscard]] const std::vector<Dictionary>& gamepads() const { return gamepads_; }

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

  private:
    // Milliseconds since the plug-in started, truncated.
    [[nodiscard]] std::int64_t now() const;
    // The record's timestamp set to now.
    void touch(Dictionary& record) const;
    // A record for the controller appended to `gamepads`, or nullptr when it has no profile
    // (logged).
    Dictionary* appendGamepadForController(platform::GameController& controller);
    void sendMessage(const std::optional<PDRInvokedUrlCommand>& command, const Dictionary& record);

    std::vector<Dictionary> gamepads_;
    Dictionary argument_;
    double initialTimeMillis_ = 0;
    std::optional<PDRInvokedUrlCommand> gamepadConnectedCommand_;
    std::optional<PDRInvokedUrlCommand> gamepadDisconnectedCommand_;
    NotificationCenter::Token connectObservation_;
    NotificationCenter::Token disconnectObservation_;
};

// Registers the class "PendraPluginGamepad".
void registerGamepadPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
