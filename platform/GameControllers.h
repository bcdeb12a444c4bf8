#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Game controllers: the extended profile (face buttons, shoulders, triggers, options and menu,
// d-pad, two thumbsticks) and the basic profile (face buttons, shoulders, d-pad). Main thread
// only: handlers and connection events arrive on the main thread.
namespace pendra::platform {

// The elements a profile reports; a changed element is told by this identity.
enum class GamepadElement {
    ButtonA,
    ButtonB,
    ButtonX,
    ButtonY,
    ButtonOptions,
    ButtonMenu,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    Dpad,
    LeftThumbstick,
    RightThumbstick,
    // Elements without a slot of their own (thumbstick clicks, a home button).
    LeftThumbstickButton,
    RightThumbstickButton,
    ButtonHome,
};

// Whether a basic profile has the element: face buttons, shoulders and the pad. An extended
// profile has them all.
[[nodiscard]] bool isBasicGamepadElement(GamepadElement element);

struct DirectionPadValues {
    // Each 0 (released) to 1 (pressed).
    float up = 0, down = 0, left = 0, right = 0;
};

struct ThumbstickValues {
    // -1 to 1, right and up positive.
    float xAxis = 0, yAxis = 0;
};

class GameController;

// One profile of a controller.
class GamepadProfile {
public:
    using ValueChangedHandler = std::function<void(GamepadProfile& profile, GamepadElement element)>;

    virtual ~GamepadProfile() = default;
    [[nodiscard]] virtual bool isExtended() const = 0;
    // Whether the profile has the element (a basic profile has no triggers or sticks).
    [[nodiscard]] virtual bool hasElement(GamepadElement element) const = 0;
    // A button's or trigger's value, 0 to 1; 0 for elements the profile lacks.
    [[nodiscard]] virtual float buttonValue(GamepadElement element) const = 0;
    [[nodiscard]] virtual DirectionPadValues dpad() const = 0;
    [[nodiscard]] virtual ThumbstickValues thumbstick(GamepadElement stick) const = 0;
    // Called after every change, on the main thread; replaces the earlier handler.
    virtual void setValueChangedHandler(ValueChangedHandler handler) = 0;
    [[nodiscard]] virtual GameController& controller() = 0;
};

class GameController {
public:
    virtual ~GameController() = default;
    // Stable for the life of the connection; notifications carry it.
    [[nodiscard]] virtual std::uint64_t identifier() const = 0;
    // -1 when unset. Setting it sticks to the controller.
    [[nodiscard]] virtual std::int64_t playerIndex() const = 0;
    virtual void setPlayerIndex(std::int64_t index) = 0;
    [[nodiscard]] virtual std::optional<std::string> vendorName() const = 0;
    // Each none when the controller does not offer it.
    [[nodiscard]] virtual GamepadProfile* extendedGamepad() = 0;
    [[nodiscard]] virtual GamepadProfile* gamepad() = 0;
    virtual void setControllerPausedHandler(std::function<void(GameController&)> handler) = 0;
};

// Connection events; main thread.
class GameControllerObserver {
public:
    virtual ~GameControllerObserver() = default;
    virtual void controllerDidConnect(GameController& controller) = 0;
    virtual void controllerDidDisconnect(GameController& controller) = 0;
};

// Chosen at link time. False when the platform has no game controller service at all.
[[nodiscard]] bool gameControllersAvailable();
// The connected controllers, in the platform's order.
[[nodiscard]] std::vector<std::shared_ptr<GameController>> connectedControllers();
[[nodiscard]] std::shared_ptr<GameController> controllerWithIdentifier(std::uint64_t identifier);
// One observer (the app's delegate turns the events into framework notifications); nullptr
// stops the events.
void setGameControllerObserver(GameControllerObserver* observer);

// Monotonic seconds (never goes backwards; the simulated platform's virtual clock in tests).
[[nodiscard]] double currentMediaTime();

}  // namespace pendra::platform
