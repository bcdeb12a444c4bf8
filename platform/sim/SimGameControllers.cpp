/*
 * Simulates game controllers as data that tests connect, change and disconnect, with the observer
 * and value handlers called synchronously inside those calls. A process-wide list holds the
 * connected controllers, and the platform lookups read from it. A change is stored in the
 * controller's profiles first and then announced by the active one, so a handler reads the new
 * value. Nothing here takes a lock, so use it from one thread.
 */
#include "platform/sim/SimGameControllers.h"

#include <algorithm>
#include <vector>

#include "platform/RunLoop.h"

namespace pendra::sim {

namespace {

using platform::GamepadElement;

struct Controllers {
    std::vector<std::shared_ptr<SimGameController>> connected;
    // The controller being disconnected: still found by identifier while observers run.
    std::shared_ptr<SimGameController> leaving;
    platform::GameControllerObserver* observer = nullptr;
    bool available = true;
    // Not rewound by a reset, so an identifier from before one never matches a later controller.
    std::uint64_t nextIdentifier = 1;
};

Controllers& state() {
    static Controllers controllers;
    return controllers;
}

}  // namespace

bool SimGamepadProfile::hasElement(GamepadElement element) const {
    return extended_ || platform::isBasicGamepadElement(element);
}

// An element that was never set, or that the profile lacks, reads as 0.
float SimGamepadProfile::buttonValue(GamepadElement element) const {
    auto it = buttons_.find(element);
    return it == buttons_.end() ? 0.0F : it->second;
}

// Any element other than the right stick reads the left one; a basic profile reports default
// values.
platform::ThumbstickValues SimGamepadProfile::thumbstick(GamepadElement stick) const {
    if (!extended_) return {};
    return stick == GamepadElement::RightThumbstick ? right_ : left_;
}

platform::GameController& SimGamepadProfile::controller() { return controller_; }

void SimGamepadProfile::fire(GamepadElement element) {
    // A copy: the handler may replace itself.
    if (auto handler = handler_) handler(*this, element);
}

SimGameController::SimGameController(std::uint64_t identifier,
                                     std::optional<std::string> vendorName, SimProfileKind kind,
                                     std::int64_t playerIndex)
    : identifier_(identifier), vendorName_(std::move(vendorName)), playerIndex_(playerIndex) {
    // Extended makes both profiles, Basic one and None neither. Each keeps a reference to this
    // controller, which owns them, so a profile pointer must not outlive it.
    if (kind == SimProfileKind::Extended)
        extended_ = std::make_unique<SimGamepadProfile>(*this, true);
    if (kind != SimProfileKind::None) basic_ = std::make_unique<SimGamepadProfile>(*this, false);
}

SimGamepadProfile* SimGameController::activeProfile() {
    return extended_ ? extended_.get() : basic_.get();
}

// The value goes to every profile that has the element, but only the active one fires. On an
// extended controller, 0.5 for a non-basic element is stored in the extended profile alone, and
// the basic one still reads 0.
void SimGameController::setButton(GamepadElement element, float value) {
    for (auto* profile : {extended_.get(), basic_.get()}) {
        if (profile && profile->hasElement(element)) profile->buttons_[element] = value;
    }
    if (auto* profile = activeProfile()) profile->fire(element);
}

void SimGameController::setDpad(platform::DirectionPadValues values) {
    for (auto* profile : {extended_.get(), basic_.get()}) {
        if (profile) profile->dpad_ = values;
    }
    if (auto* profile = activeProfile()) profile->fire(GamepadElement::Dpad);
}

// Without an extended profile the values are dropped, yet the basic profile's handler is still
// called with the stick.
void SimGameController::setThumbstick(GamepadElement stick, float x, float y) {
    if (extended_) {
        auto& values =
            stick == GamepadElement::RightThumbstick ? extended_->right_ : extended_->left_;
        values = {x, y};
    }
    if (auto* profile = activeProfile()) profile->fire(stick);
}

std::shared_ptr<SimGameController> connectController(std::optional<std::string> vendorName,
                                                     SimProfileKind kind,
                                                     std::int64_t playerIndex) {
    auto& controllers = state();
    auto controller = std::make_shared<SimGameController>(controllers.nextIdentifier++,
                                                          std::move(vendorName), kind, playerIndex);
    // Listed before the observer is told, so it can look the controller up from its callback.
    controllers.connected.push_back(controller);
    if (controllers.observer) controllers.observer->controllerDidConnect(*controller);
    return controller;
}

void disconnectController(const std::shared_ptr<SimGameController>& controller) {
    auto& controllers = state();
    auto it = std::find(controllers.connected.begin(), controllers.connected.end(), controller);
    // A null, unknown or already disconnected controller is ignored, and the observer hears
    // nothing.
    if (it == controllers.connected.end()) return;
    controllers.connected.erase(it);
    // During the callback the controller is gone from the connected list but can still be found by
    // identifier.
    controllers.leaving = controller;
    if (controllers.observer) controllers.observer->controllerDidDisconnect(*controller);
    controllers.leaving.reset();
}

void setGameControllersAvailable(bool available) { state().available = available; }

void resetGameControllers() {
    auto& controllers = state();
    // Dropped without telling the observer.
    controllers.connected.clear();
    controllers.leaving.reset();
    controllers.observer = nullptr;
    controllers.available = true;
}

}  // namespace pendra::sim

namespace pendra::platform {

bool gameControllersAvailable() { return sim::state().available; }

std::vector<std::shared_ptr<GameController>> connectedControllers() {
    // Hides the controllers without disconnecting them: they are listed again once the service is
    // available, and lookup by identifier works meanwhile.
    if (!sim::state().available) return {};
    const auto& connected = sim::state().connected;
    // A copy, so the caller can go through it while controllers come and go.
    return {connected.begin(), connected.end()};
}

std::shared_ptr<GameController> controllerWithIdentifier(std::uint64_t identifier) {
    auto& controllers = sim::state();
    for (const auto& controller : controllers.connected) {
        if (controller->identifier() == identifier) return controller;
    }
    if (controllers.leaving && controllers.leaving->identifier() == identifier)
        return controllers.leaving;
    return nullptr;
}

void setGameControllerObserver(GameControllerObserver* observer) {
    // Not owned: the observer must stay alive until it is replaced, cleared with null or dropped
    // by a reset.
    sim::state().observer = observer;
}

// Reads the main run loop's clock, so media time and the loop's own time agree.
double currentMediaTime() { return mainRunLoop().now(); }

}  // namespace pendra::platform
