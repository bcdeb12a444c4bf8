/*
 * Mirrors the connected game controllers in a list of dictionaries and answers the page from it.
 * Initialisation builds the list from the controllers already present and then observes connect
 * and disconnect notifications. Each recorded controller has a value-change handler that writes
 * the changed element into the record found by player index, so that index is the key joining
 * controller and record. The page polls the list with getGamepads, while connections and
 * disconnections go out through sendMessage on the command kept for each. Handlers and observers
 * hold the plug-in weakly, so they do nothing once it is gone.
 */
#include "plugins/gamepad/PendraPluginGamepad.h"

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <utility>

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/GameControllers.h"

namespace pendra {

namespace {

using platform::GameController;
using platform::GamepadElement;
using platform::GamepadProfile;

// What an element of a profile writes: a button into its slot, the d-pad into slots 12 to 15,
// a thumbstick into its two axis slots.
enum class Target { Button, Dpad, Thumbstick };

// Ties one profile element to its place in a record. The d-pad entry is the exception: applyChange
// writes the fixed slots 12 to 15 for it and does not read its slot value.
struct ElementSlot {
    GamepadElement element;
    Target target;
    std::size_t slot;  // button slot, or the first axis slot of a thumbstick
};

// In the order the handlers compare them; the first that is the changed element acts.
constexpr std::array kExtendedSlots{
    ElementSlot{GamepadElement::ButtonA, Target::Button, 0},
    ElementSlot{GamepadElement::ButtonB, Target::Button, 1},
    ElementSlot{GamepadElement::ButtonX, Target::Button, 2},
    ElementSlot{GamepadElement::ButtonY, Target::Button, 3},
    ElementSlot{GamepadElement::ButtonOptions, Target::Button, 8},
    ElementSlot{GamepadElement::ButtonMenu, Target::Button, 9},
    ElementSlot{GamepadElement::LeftShoulder, Target::Button, 4},
    ElementSlot{GamepadElement::RightShoulder, Target::Button, 5},
    ElementSlot{GamepadElement::Dpad, Target::Dpad, 12},
    ElementSlot{GamepadElement::LeftTrigger, Target::Button, 6},
    ElementSlot{GamepadElement::RightTrigger, Target::Button, 7},
    ElementSlot{GamepadElement::LeftThumbstick, Target::Thumbstick, 0},
    ElementSlot{GamepadElement::RightThumbstick, Target::Thumbstick, 2},
};

// There are no triggers, thumbsticks, options or menu here, so for a controller read through this
// table button slots 6 to 11 and 16 and all four axes keep the 0 they were created with.
constexpr std::array kBasicSlots{
    ElementSlot{GamepadElement::ButtonA, Target::Button, 0},
    ElementSlot{GamepadElement::ButtonB, Target::Button, 1},
    ElementSlot{GamepadElement::ButtonX, Target::Button, 2},
    ElementSlot{GamepadElement::ButtonY, Target::Button, 3},
    ElementSlot{GamepadElement::LeftShoulder, Target::Button, 4},
    ElementSlot{GamepadElement::RightShoulder, Target::Button, 5},
    ElementSlot{GamepadElement::Dpad, Target::Dpad, 12},
};

// Slots keep the platform's single-precision value.
Value slotValue(float value) { return Value(static_cast<double>(value)); }

Array zeros(std::size_t count) { return Array(count, Value(0.0)); }

// Copies the new value of one changed element into the record. An element the table lacks leaves
// buttons and axes as they are. The record must hold "buttons" and "axes" at their full lengths,
// since neither the lookups nor the indexes are checked; createGamepadForController builds it that
// way.
void applyChange(std::span<const ElementSlot> slots, GamepadProfile& profile,
                 GamepadElement element, Dictionary& record) {
    for (const auto& entry : slots) {
        if (entry.element != element) continue;
        switch (entry.target) {
            case Target::Button: {
                Array& buttons = record.find("buttons")->asArray();
                buttons[entry.slot] = slotValue(profile.buttonValue(element));
                break;
            }
            case Target::Dpad: {
                Array& buttons = record.find("buttons")->asArray();
                const auto dpad = profile.dpad();
                buttons[12] = slotValue(dpad.up);
                buttons[13] = slotValue(dpad.down);
                buttons[14] = slotValue(dpad.left);
                buttons[15] = slotValue(dpad.right);
                break;
            }
            case Target::Thumbstick: {
                // A stick fills two neighbouring axes: the right one has slot 2, so x goes to axis
                // 2 and y to axis 3. Pushed fully up, a platform y of 1 is stored as -1.
                Array& axes = record.find("axes")->asArray();
                const auto stick = profile.thumbstick(element);
                axes[entry.slot] = slotValue(stick.xAxis);
                // The record's y axis is down-positive.
                axes[entry.slot + 1] = slotValue(-stick.yAxis);
                break;
            }
        }
        return;
    }
}

// Finds the controller a notification is about; null when the object is not an integer or the
// platform finds no controller for it. The identifier may be held signed or unsigned, and a
// negative signed value is converted modulo 2^64, which keeps its bits.
std::shared_ptr<GameController> controllerOf(const Notification& notification) {
    if (!notification.object.isInteger()) return nullptr;
    const Value& object = notification.object;
    const std::uint64_t identifier =
        object.isUnsigned() ? object.asUnsigned() : static_cast<std::uint64_t>(object.asInteger());
    return platform::controllerWithIdentifier(identifier);
}

// A record without an index counts as -1, the same number createGamepadForController takes as an
// unassigned player index.
std::int64_t recordIndex(const Dictionary& record) {
    const Value* index = record.find("index");
    return index ? index->integerValue(-1) : -1;
}

}  // namespace

GamepadProfileError::GamepadProfileError() : std::runtime_error(kReason) {}

void PendraPluginGamepad::pluginInitialize() {
    // Without controller support nothing is observed and no records are built.
    if (!platform::gameControllersAvailable()) return;
    gamepads_.clear();
    argument_ = Dictionary();
    // Must be set before createGamepads, because each new record takes its first timestamp from
    // now(), which subtracts this start time.
    initialTimeMillis_ = platform::currentMediaTime() * 1000.0;
    createGamepads();
    // The observers outlive this call, so they capture a weak pointer; a strong one would let the
    // notification centre keep the plug-in alive.
    std::weak_ptr<PendraPluginGamepad> weak =
        std::static_pointer_cast<PendraPluginGamepad>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    connectObservation_ = center.addObserver(GCControllerDidConnectNotification, nullptr,
                                             [weak](const Notification& notification) {
                                                 if (auto self = weak.lock())
                                                     self->controllerDidConnect(notification);
                                             });
    disconnectObservation_ = center.addObserver(GCControllerDidDisconnectNotification, nullptr,
                                                [weak](const Notification& notification) {
                                                    if (auto self = weak.lock())
                                                        self->controllerDidDisconnect(notification);
                                                });
}

// Handlers already installed on the controllers are not removed here. With the list empty they
// find no record for their player index and return without writing.
void PendraPluginGamepad::dispose() {
    connectObservation_.reset();
    disconnectObservation_.reset();
    gamepads_.clear();
    argument_.erase("gamepad");
    gamepadConnectedCommand_.reset();
    gamepadDisconnectedCommand_.reset();
}

// The records stay, so a new page can poll the controllers that are already connected without
// waiting for them to reconnect.
void PendraPluginGamepad::onReset() {
    gamepadConnectedCommand_.reset();
    gamepadDisconnectedCommand_.reset();
}

// The difference is taken in fractions and cut only at the end: a start at 5000.4 ms and a current
// time of 5016.9 ms give 16.5, stored as 16.
std::int64_t PendraPluginGamepad::now() const {
    return static_cast<std::int64_t>(
        std::trunc(platform::currentMediaTime() * 1000.0 - initialTimeMillis_));
}

void PendraPluginGamepad::touch(Dictionary& record) const { record.set("timestamp", Value(now())); }

Dictionary* PendraPluginGamepad::findGamepadByPlayerIndex(std::int64_t index) {
    for (auto& record : gamepads_) {
        if (recordIndex(record) == index) return &record;
    }
    return nullptr;
}

// Builds the record with all buttons and axes at 0; values arrive only with later changes. The
// caller has to append it, because the installed handler looks the record up in the list and
// ignores changes until it is there.
Dictionary PendraPluginGamepad::createGamepadForController(GameController& controller) {
    std::int64_t index = controller.playerIndex();
    // A controller with no number, or one whose number a record already has, takes the current
    // list size: with two records held it becomes 2. The number is also written back to the
    // controller, since handlers and notifications find the record through the controller's own
    // index.
    if (index == -1 || findGamepadByPlayerIndex(index)) {
        index = static_cast<std::int64_t>(gamepads_.size());
        controller.setPlayerIndex(index);
    }
    Dictionary record{
        {"id", Value(controller.vendorName().value_or(std::string()))},
        {"index", Value(index)},
        {"connected", Value(true)},
        {"timestamp", Value(now())},
        {"mapping", Value("standard")},
        {"buttons", Value(zeros(kButtonCount))},
        {"axes", Value(zeros(kAxisCount))},
    };
    setupControllerToBeRead(controller);
    controller.setControllerPausedHandler([](GameController&) {});
    return record;
}

void PendraPluginGamepad::setupControllerToBeRead(GameController& controller) {
    std::weak_ptr<PendraPluginGamepad> weak =
        std::static_pointer_cast<PendraPluginGamepad>(shared_from_this());
    // Makes the handler for one table. The inner lambda copies the weak pointer, as the local one
    // ends with this function; the span may be kept because the tables have static storage.
    auto readInto = [&weak](std::span<const ElementSlot> slots) {
        return [weak, slots](GamepadProfile& profile, GamepadElement element) {
            auto self = weak.lock();
            if (!self) return;
            // Looked up afresh on every change, because a pointer into the vector would dangle
            // after records are appended or erased.
            Dictionary* record = self->findGamepadByPlayerIndex(profile.controller().playerIndex());
            if (!record) return;
            applyChange(slots, profile, element, *record);
            // The timestamp moves even when the changed element has no slot in the table.
            self->touch(*record);
        };
    };
    // The extended profile is tried first because its table covers more elements; only one of the
    // two gets a handler, so a change is not applied twice.
    if (GamepadProfile* extended = controller.extendedGamepad()) {
        extended->setValueChangedHandler(readInto(kExtendedSlots));
    } else if (GamepadProfile* basic = controller.gamepad()) {
        basic->setValueChangedHandler(readInto(kBasicSlots));
    } else {
        throw GamepadProfileError();
    }
}

// The exception ends here so that one controller without a profile does not stop createGamepads
// from taking the others. It is thrown before push_back runs, so the list is unchanged. The
// returned pointer holds only until the list next changes.
Dictionary* PendraPluginGamepad::appendGamepadForController(GameController& controller) {
    try {
        gamepads_.push_back(createGamepadForController(controller));
        return &gamepads_.back();
    } catch (const GamepadProfileError&) {
        logLine(std::string(GamepadProfileError::kName) + ": " + GamepadProfileError::kReason);
        return nullptr;
    }
}

void PendraPluginGamepad::createGamepads() {
    gamepads_.clear();
    for (const auto& controller : platform::connectedControllers()) {
        if (controller) appendGamepadForController(*controller);
    }
}

void PendraPluginGamepad::controllerDidConnect(const Notification& notification) {
    auto controller = controllerOf(notification);
    if (!controller) return;
    // A controller that createGamepads already recorded may be announced as well. Its record is
    // then reused, so the page gets the message but the list gains no second entry.
    Dictionary* record = findGamepadByPlayerIndex(controller->playerIndex());
    if (!record) record = appendGamepadForController(*controller);
    if (!record) return;
    sendMessage(gamepadConnectedCommand_, *record);
}

void PendraPluginGamepad::controllerDidDisconnect(const Notification& notification) {
    auto controller = controllerOf(notification);
    if (!controller) return;
    const std::int64_t index = controller->playerIndex();
    for (auto it = gamepads_.begin(); it != gamepads_.end(); ++it) {
        if (recordIndex(*it) != index) continue;
        // Moved out before the erase, which would destroy it while the message still needs it. The
        // list is already without the controller when the page is told.
        Dictionary record = std::move(*it);
        gamepads_.erase(it);
        sendMessage(gamepadDisconnectedCommand_, record);
        return;
    }
}

void PendraPluginGamepad::sendMessage(const std::optional<PDRInvokedUrlCommand>& command,
                                      const Dictionary& record) {
    argument_.set("gamepad", Value(record));
    auto delegate = commandDelegate();
    if (!delegate) return;
    auto result =
        PDRPluginResult::resultWithStatusMessageAsDictionary(PDRCommandStatus_OK, argument_);
    // The same callback serves every later connection or disconnection, so it must survive this
    // answer.
    result.setKeepCallbackAsBool(true);
    // Without a kept command the id is none, which the delegate refuses.
    delegate->sendPluginResult(result, command ? command->callbackId() : std::nullopt);
}

// With no controllers the page gets an empty list, not an error.
void PendraPluginGamepad::getGamepads(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    Array list(gamepads_.begin(), gamepads_.end());
    delegate->sendPluginResult(
        PDRPluginResult::resultWithStatusMessageAsArray(PDRCommandStatus_OK, std::move(list)),
        command.callbackId());
}

// Replaces any command kept before and sends nothing now: controllers already connected are not
// announced to a new callback, and the page learns of them through getGamepads.
void PendraPluginGamepad::setGamepadConnectedCallback(const PDRInvokedUrlCommand& command) {
    gamepadConnectedCommand_ = command;
}

void PendraPluginGamepad::setGamepadDisconnectedCallback(const PDRInvokedUrlCommand& command) {
    gamepadDisconnectedCommand_ = command;
}

const ActionTable& PendraPluginGamepad::actionTable() {
    static const ActionTable table = ActionTable::of<PendraPluginGamepad>(
        {
            {"getGamepads", &PendraPluginGamepad::getGamepads},
            {"setGamepadConnectedCallback", &PendraPluginGamepad::setGamepadConnectedCallback},
            {"setGamepadDisconnectedCallback",
             &PendraPluginGamepad::setGamepadDisconnectedCallback},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerGamepadPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PendraPluginGamepad>("PendraPluginGamepad");
}

}  // namespace pendra
