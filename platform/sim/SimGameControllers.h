#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/GameControllers.h"

namespace pendra::sim {

enum class SimProfileKind { Extended, Basic, None };

class SimGameController;

// A profile whose values the test sets; each change calls the handler at once.
class SimGamepadProfile : public platform::GamepadProfile {
  public:
    SimGamepadProfile(SimGameController& controller, bool extended)
        : controller_(controller), extended_(extended) {}

    [[nodiscard]] bool isExtended() const override { return extended_; }
    [[nodiscard]] bool hasElement(platform::GamepadElement element) const override;
    [[nodiscard]] float buttonValue(platform::GamepadElement element) const override;
    [[nodiscard]] platform::DirectionPadValues dpad() const override { return dpad_; }
    [[nodiscard]] platform::ThumbstickValues thumbstick(
        platform::GamepadElement stick) const override;
    void setValueChangedHandler(ValueChangedHandler handler) override {
        handler_ = std::move(handler);
    }
    [[nodiscard]] platform::GameController& controller() override;

  private:
    friend class SimGameController;
    void fire(platform::GamepadElement element);

    SimGameController& controller_;
    bool extended_;
    std::map<platform::GamepadElement, float> buttons_;
    platform::DirectionPadValues dpad_;
    platform::ThumbstickValues left_, right_;
    ValueChangedHandler handler_;
};

// A controller as data. The value setters change the element on the profile the controller
// offers (the extended one when it has both) and fire that profile's handler; an element the
// profile lacks is not changed, but the handler still hears of it, as a platform may report it.
class SimGameController : public platform::GameController {
  public:
    SimGameController(std::uint64_t identifier, std::optional<std::string> vendorName,
                      SimProfileKind kind, std::int64_t playerIndex);

    [[nodiscard]] std::uint64_t identifier() const override { return identifier_; }
    [[nodiscard]] std::int64_t playerIndex() const override { return playerIndex_; }
    void setPlayerIndex(std::int64_t index) override { playerIndex_ = index; }
    [[nodiscard]] std::optional<std::string> vendorName() const override { return vendorName_; }
    [[nodiscard]] platform::GamepadProfile* extendedGamepad() override { return extended_.get(); }
    [[nodiscard]] platform::GamepadProfile* gamepad() override { return basic_.get(); }
    void setControllerPausedHandler(std::function<void(GameController&)> handler) override {
        pausedHandler_ = std::move(handler);
    }

    // Test controls.
    void setButton(platform::GamepadElement element, float value);
    void setDpad(platform::DirectionPadValues values);
    void setThumbstick(platform::GamepadElement stick, float x, float y);
    [[nodiscard]] bool hasPausedHandler() const { return static_cast<bool>(pausedHandler_); }
    // The profile values are read from (the extended one, else the basic one), or nullptr.
    [[nodiscard]] SimGamepadProfile* activeProfile();

  private:
    std::uint64_t identifier_;
    std::optional<std::string> vendorName_;
    std::int64_t playerIndex_;
    std::unique_ptr<SimGamepadProfile> extended_;
    std::unique_ptr<SimGamepadProfile> basic_;
    std::function<void(GameController&)> pausedHandler_;
};

// Connects a controller: it joins the end of the connected list and the observer hears of it.
// An extended controller offers the basic profile too, as real ones do.
std::shared_ptr<SimGameController> connectController(
    std::optional<std::string> vendorName = std::string("Sim Controller"),
    SimProfileKind kind = SimProfileKind::Extended, std::int64_t playerIndex = -1);
// The observer hears of it while the controller can still be looked up; then it leaves the list.
void disconnectController(const std::shared_ptr<SimGameController>& controller);
// Whether the platform has a controller service at all (true after a reset).
void setGameControllersAvailable(bool available);
// No controllers, no observer, service available.
void resetGameControllers();

}  // namespace pendra::sim
