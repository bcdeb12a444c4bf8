/*
 * Polls SDL for game controllers on a GLib timer and passes connections, removals and input
 * changes to the observer and the profiles' handlers. startGameControllers initialises SDL once,
 * opens the controllers present and starts the timer; each tick runs pumpGameControllers, which
 * drains SDL's queue through handle. A handler is told which element moved and reads the value
 * from SDL itself. Everything shares one State, of which only the virtual devices and their rumble
 * values are locked, so the rest belongs to the thread running the timer. Virtual controllers
 * arrive through the same queue as real ones.
 */
#include "platform/desktop/controllers/DesktopGameControllers.h"

#include <SDL.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/GameControllers.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/controllers/DesktopRumble.h"

namespace pendra::desktop {

namespace {

using platform::GamepadElement;

// Sint16 reaches from -32768 to 32767, so dividing by this takes the positive end to exactly 1 and
// the negative end slightly past -1, which the clamps below cut off.
constexpr double kAxisScale = 32767.0;

// Maps to -1..1: 32767 gives 1, and -32768 gives -1.00003 before the clamp and -1 after it, so
// that thumbstick can negate y and stay in range.
float stickValue(Sint16 value) {
    return static_cast<float>(std::clamp(static_cast<double>(value) / kAxisScale, -1.0, 1.0));
}

// Maps to 0..1; a negative reading counts as a released trigger.
float triggerValue(Sint16 value) {
    return static_cast<float>(std::clamp(static_cast<double>(value) / kAxisScale, 0.0, 1.0));
}

// The four directions share one element, so a handler told of Dpad reads dpad() to learn which of
// them is down.
std::optional<GamepadElement> elementOfButton(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return GamepadElement::ButtonA;
        case SDL_CONTROLLER_BUTTON_B:
            return GamepadElement::ButtonB;
        case SDL_CONTROLLER_BUTTON_X:
            return GamepadElement::ButtonX;
        case SDL_CONTROLLER_BUTTON_Y:
            return GamepadElement::ButtonY;
        case SDL_CONTROLLER_BUTTON_BACK:
            return GamepadElement::ButtonOptions;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadElement::ButtonMenu;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return GamepadElement::ButtonHome;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return GamepadElement::LeftThumbstickButton;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return GamepadElement::RightThumbstickButton;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return GamepadElement::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return GamepadElement::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return GamepadElement::Dpad;
        default:
            return std::nullopt;  // paddles, touchpad, share: no element of the profiles
    }
}

// Both axes of a stick give the same element, so a diagonal move can call the handler once for x
// and once for y.
std::optional<GamepadElement> elementOfAxis(Uint8 axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY:
            return GamepadElement::LeftThumbstick;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return GamepadElement::RightThumbstick;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return GamepadElement::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return GamepadElement::RightTrigger;
        default:
            return std::nullopt;
    }
}

// The way back from elementOfButton, without Dpad: one element stands for four SDL buttons there,
// and dpad() reads them. Triggers are axes in SDL and are handled by buttonValue before it asks
// here.
std::optional<SDL_GameControllerButton> buttonOfElement(GamepadElement element) {
    switch (element) {
        case GamepadElement::ButtonA:
            return SDL_CONTROLLER_BUTTON_A;
        case GamepadElement::ButtonB:
            return SDL_CONTROLLER_BUTTON_B;
        case GamepadElement::ButtonX:
            return SDL_CONTROLLER_BUTTON_X;
        case GamepadElement::ButtonY:
            return SDL_CONTROLLER_BUTTON_Y;
        case GamepadElement::ButtonOptions:
            return SDL_CONTROLLER_BUTTON_BACK;
        case GamepadElement::ButtonMenu:
            return SDL_CONTROLLER_BUTTON_START;
        case GamepadElement::ButtonHome:
            return SDL_CONTROLLER_BUTTON_GUIDE;
        case GamepadElement::LeftShoulder:
            return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        case GamepadElement::RightShoulder:
            return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        case GamepadElement::LeftThumbstickButton:
            return SDL_CONTROLLER_BUTTON_LEFTSTICK;
        case GamepadElement::RightThumbstickButton:
            return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        default:
            return std::nullopt;
    }
}

class SdlGameController;

// Values are read from SDL's current state of the controller.
class SdlGamepadProfile : public platform::GamepadProfile {
  public:
    // The owner holds this profile in a unique_ptr, so the reference stays valid for the profile's
    // whole life.
    SdlGamepadProfile(SdlGameController& owner, bool extended)
        : owner_(owner), extended_(extended) {}

    [[nodiscard]] bool isExtended() const override { return extended_; }
    [[nodiscard]] bool hasElement(GamepadElement element) const override {
        return extended_ || platform::isBasicGamepadElement(element);
    }
    [[nodiscard]] float buttonValue(GamepadElement element) const override;
    [[nodiscard]] platform::DirectionPadValues dpad() const override;
    [[nodiscard]] platform::ThumbstickValues thumbstick(GamepadElement stick) const override;
    void setValueChangedHandler(ValueChangedHandler handler) override {
        handler_ = std::move(handler);
    }
    [[nodiscard]] platform::GameController& controller() override;

    // Called by the owner for every input event. Elements outside this profile stop here, so a
    // handler on the basic profile hears nothing of input that only the extended one has.
    void changed(GamepadElement element) {
        if (!hasElement(element)) return;
        // A copy: the handler may replace itself.
        if (auto handler = handler_) handler(*this, element);
    }

  private:
    SdlGameController& owner_;
    bool extended_;
    ValueChangedHandler handler_;
};

// Owns one opened SDL controller and its one or two profiles. It is held by shared_ptr, so it can
// outlive its place in State::connected; the SDL handle is closed when the last holder lets go.
class SdlGameController : public platform::GameController {
  public:
    // Takes over the opened handle. The identifier is SDL's joystick instance ID, the same number
    // that removal and input events carry, which is how findController matches them.
    explicit SdlGameController(SDL_GameController* controller)
        : controller_(controller),
          identifier_(static_cast<std::uint64_t>(
              SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)))) {
        // Triggers and both sticks make the extended profile; every controller has the basic one.
        bool extended = true;
        for (auto axis : {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                          SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,
                          SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
            // One missing axis is enough to leave the controller with the basic profile only.
            extended = extended && SDL_GameControllerHasAxis(controller, axis) == SDL_TRUE;
        }
        if (extended) extended_ = std::make_unique<SdlGamepadProfile>(*this, true);
        basic_ = std::make_unique<SdlGamepadProfile>(*this, false);
        playerIndex_ = SDL_GameControllerGetPlayerIndex(controller);
    }
    ~SdlGameController() override { SDL_GameControllerClose(controller_); }
    // A copy would close the same SDL handle a second time, and its profiles would refer to the
    // wrong owner.
    SdlGameController(const SdlGameController&) = delete;
    SdlGameController& operator=(const SdlGameController&) = delete;

    [[nodiscard]] std::uint64_t identifier() const override { return identifier_; }
    // SDL forgets a removed device's index before its removal is read (and before the
    // recentring events it sends then), so the last one seen is kept for those and for the
    // observer.
    [[nodiscard]] std::int64_t playerIndex() const override {
        // Only an attached controller is asked; otherwise the cached value stands. This is why
        // playerIndex_ is mutable.
        if (!removed_ && SDL_GameControllerGetAttached(controller_))
            playerIndex_ = SDL_GameControllerGetPlayerIndex(controller_);
        return playerIndex_;
    }
    void setPlayerIndex(std::int64_t index) override {
        // The upper bound keeps the cast to int below from overflowing; -1 means no player index.
        // After removal only the cached value changes.
        playerIndex_ = std::clamp<std::int64_t>(index, -1, SDL_MAX_SINT32);
        if (!removed_ && SDL_GameControllerGetAttached(controller_))
            SDL_GameControllerSetPlayerIndex(controller_, static_cast<int>(playerIndex_));
    }
    // Set by closeDevice before the observer runs, so that the player index is no longer asked of
    // SDL or sent to it.
    void markRemoved() { removed_ = true; }
    [[nodiscard]] std::optional<std::string> vendorName() const override {
        const char* name = SDL_GameControllerName(controller_);
        if (!name) return std::nullopt;
        return std::string(name);
    }
    // Null when the controller lacks one of the axes checked in the constructor.
    [[nodiscard]] platform::GamepadProfile* extendedGamepad() override { return extended_.get(); }
    [[nodiscard]] platform::GamepadProfile* gamepad() override { return basic_.get(); }
    void setControllerPausedHandler(std::function<void(GameController&)> handler) override {
        pausedHandler_ = std::move(handler);
    }

    // One input event reaches both profiles, the extended one first; a program with handlers on
    // both is called twice for an element they share.
    void changed(GamepadElement element) {
        if (extended_) extended_->changed(element);
        basic_->changed(element);
    }

    [[nodiscard]] SDL_GameController* sdl() const { return controller_; }

  private:
    SDL_GameController* controller_;
    std::uint64_t identifier_;
    mutable std::int64_t playerIndex_ = -1;
    bool removed_ = false;
    std::unique_ptr<SdlGamepadProfile> extended_;
    std::unique_ptr<SdlGamepadProfile> basic_;
    std::function<void(GameController&)> pausedHandler_;
};

// Triggers give their analogue travel, buttons give 0 or 1. An element that is no single button,
// such as Dpad or a thumbstick, gives 0, as does one outside this profile.
float SdlGamepadProfile::buttonValue(GamepadElement element) const {
    if (!hasElement(element)) return 0;
    SDL_GameController* c = owner_.sdl();
    if (element == GamepadElement::LeftTrigger)
        return triggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    if (element == GamepadElement::RightTrigger)
        return triggerValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    auto button = buttonOfElement(element);
    return button && SDL_GameControllerGetButton(c, *button) ? 1.0F : 0.0F;
}

platform::DirectionPadValues SdlGamepadProfile::dpad() const {
    SDL_GameController* c = owner_.sdl();
    auto pressed = [c](SDL_GameControllerButton b) {
        return SDL_GameControllerGetButton(c, b) ? 1.0F : 0.0F;
    };
    return {pressed(SDL_CONTROLLER_BUTTON_DPAD_UP), pressed(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            pressed(SDL_CONTROLLER_BUTTON_DPAD_LEFT), pressed(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)};
}

// The basic profile has no sticks and reports them centred. Any element other than RightThumbstick
// reads the left stick.
platform::ThumbstickValues SdlGamepadProfile::thumbstick(GamepadElement stick) const {
    if (!extended_) return {};
    SDL_GameController* c = owner_.sdl();
    const bool right = stick == GamepadElement::RightThumbstick;
    const Sint16 x = SDL_GameControllerGetAxis(
        c, right ? SDL_CONTROLLER_AXIS_RIGHTX : SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(
        c, right ? SDL_CONTROLLER_AXIS_RIGHTY : SDL_CONTROLLER_AXIS_LEFTY);
    // SDL's y grows downwards; the profile's up is positive.
    return {stickValue(x), -stickValue(y)};
}

platform::GameController& SdlGamepadProfile::controller() { return owner_; }

// One attached virtual controller. SDL keeps the object's address as the Rumble callback's
// userdata, so it must not move or go away while the device is attached; the map therefore holds
// it by unique_ptr.
struct VirtualDevice {
    // A handle of its own, apart from the one SdlGameController opens for the same device;
    // detachVirtualController closes it.
    SDL_Joystick* joystick = nullptr;
    VirtualControllerRumble rumble;
};

struct State {
    bool started = false;
    bool available = false;
    std::vector<std::shared_ptr<SdlGameController>> connected;
    // The controller going away: still found by identifier while the observer runs.
    std::shared_ptr<SdlGameController> leaving;
    // Not owned, and null when nobody listens.
    platform::GameControllerObserver* observer = nullptr;
    // The GLib source id; 0 until schedule first adds a timer.
    guint timer = 0;
    // The period the present timer was made with. schedule compares it with the wanted one, and
    // onTimer uses it to notice that it has been replaced.
    unsigned interval = 0;
    unsigned activeInterval = kControllerPollMilliseconds;
    // Virtual devices may be moved from any thread.
    std::mutex virtualMutex;
    // Apart: SDL asks for rumble with its joystick lock held.
    std::mutex rumbleMutex;
    // Keyed by joystick instance ID, the same identifier the connected controller reports.
    std::map<std::uint64_t, std::unique_ptr<VirtualDevice>> virtualDevices;
};

State& state() {
    static auto* s = new State;  // never destroyed: SDL outlives static destruction order
    return *s;
}

// Finds connected controllers only. One that closeDevice has taken out is not found, so input
// events still queued for it are dropped.
SdlGameController* findController(std::uint64_t identifier) {
    for (const auto& c : state().connected) {
        if (c->identifier() == identifier) return c.get();
    }
    return nullptr;
}

// Opens the device at a position in SDL's current list and, if announce is set, tells the
// observer. Joysticks without a controller mapping, devices already open and failed opens are
// passed over quietly.
void openDevice(int deviceIndex, bool announce) {
    auto& s = state();
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative ID means SDL has no such device; it has to be caught before the cast, which would
    // turn -1 into a huge identifier.
    if (id < 0 || findController(static_cast<std::uint64_t>(id))) return;
    SDL_GameController* sdl = SDL_GameControllerOpen(deviceIndex);
    if (!sdl) return;
    auto controller = std::make_shared<SdlGameController>(sdl);
    // Listed before the observer is told, so that the observer finds the newcomer in
    // connectedControllers.
    s.connected.push_back(controller);
    if (announce && s.observer) s.observer->controllerDidConnect(*controller);
}

// The order matters: the controller leaves the list first, so the observer sees the remaining
// ones, while the local pointer and leaving keep it alive and findable until the observer returns.
// Identifiers that were never opened are ignored.
void closeDevice(std::uint64_t identifier) {
    auto& s = state();
    auto it = std::find_if(s.connected.begin(), s.connected.end(),
                           [identifier](const auto& c) { return c->identifier() == identifier; });
    if (it == s.connected.end()) return;
    auto controller = *it;
    s.connected.erase(it);
    controller->markRemoved();
    s.leaving = controller;
    if (s.observer) s.observer->controllerDidDisconnect(*controller);
    s.leaving.reset();
}

void handle(const SDL_Event& event) {
    switch (event.type) {
        // Here which is a device index, whereas in the removal and input events it is the instance
        // ID.
        case SDL_CONTROLLERDEVICEADDED:
            openDevice(event.cdevice.which, true);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closeDevice(static_cast<std::uint64_t>(event.cdevice.which));
            break;
        // Asking for the player index with each movement refreshes the cached value while the
        // controller is still attached, so a recent one is left once it has gone.
        case SDL_CONTROLLERAXISMOTION:
            if (auto element = elementOfAxis(event.caxis.axis)) {
                // Found again for every event: an earlier one may have removed it.
                if (auto* c = findController(static_cast<std::uint64_t>(event.caxis.which))) {
                    (void)c->playerIndex();
                    c->changed(*element);
                }
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (auto element = elementOfButton(event.cbutton.button)) {
                if (auto* c = findController(static_cast<std::uint64_t>(event.cbutton.which)))
                    c->changed(*element);
            }
            break;
        default:
            break;
    }
}

// Declared ahead because schedule installs onTimer, which comes back to schedule through
// pumpGameControllers.
gboolean onTimer(gpointer);

// Makes the timer fit the present state: the idle period with no controller connected,
// activeInterval otherwise. A timer that already has the wanted period is left running, so calling
// this after every pump does not keep restarting it.
void schedule() {
    auto& s = state();
    const unsigned wanted =
        s.connected.empty() ? kControllerIdlePollMilliseconds : s.activeInterval;
    if (s.timer && s.interval == wanted) return;
    if (s.timer) g_source_remove(s.timer);
    s.interval = wanted;
    s.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, wanted, onTimer, nullptr, nullptr);
}

gboolean onTimer(gpointer) {
    auto& s = state();
    const unsigned before = s.interval;
    pumpGameControllers();
    // pumpGameControllers may have moved the timer to another interval.
    if (s.interval != before) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

std::string dataFolder() {
    return appDataDirectory();
}

}  // namespace

// Zero brings back the default. Before the start the value is only kept, and the schedule call in
// startGameControllers picks it up.
void setControllerPollMilliseconds(unsigned milliseconds) {
    state().activeInterval = milliseconds ? milliseconds : kControllerPollMilliseconds;
    if (state().started) schedule();
}

// Safe to call repeatedly, and most entry points here do so first. started is set before SDL is
// tried, so a failed start is remembered: later calls return false without another attempt or log
// entry.
bool startGameControllers() {
    auto& s = state();
    if (s.started) return s.available;
    s.started = true;
    // Events while another window has the focus; no signal handlers of SDL's own in a GTK
    // program; no HIDAPI drivers, which would take hidraw devices over from other readers.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // The hints come before this call because SDL reads them while its joystick support starts up.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        platform::systemLog().write(std::string("Game controllers unavailable: ") + SDL_GetError());
        return false;
    }
    s.available = true;
    // Must come before the devices are opened: the mappings decide which joysticks
    // SDL_IsGameController accepts.
    loadControllerMappings(dataFolder());
    // Controllers present now are known at once; their added events are then skipped.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) openDevice(i, false);
    schedule();
    return true;
}

// Returns how many mappings were added. A missing file is normal and gives 0 without a log entry;
// an unreadable one is logged and gives 0 too. The error_code overload keeps the file check from
// throwing.
int loadControllerMappings(const std::string& folder) {
    const std::string file = (std::filesystem::path(folder) / "gamecontrollerdb.txt").string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return 0;
    const int added = SDL_GameControllerAddMappingsFromFile(file.c_str());
    if (added < 0) {
        platform::systemLog().write("Could not read the controller mappings in " + file + ": " +
                                    SDL_GetError());
        return 0;
    }
    return added;
}

// One round of polling, run by the timer but also callable directly. Handlers and the observer run
// inside this call.
void pumpGameControllers() {
    if (!startGameControllers()) return;
    SDL_PumpEvents();
    // Events are taken in batches: 150 waiting ones come as 64, 64 and 22, and the next, empty
    // read ends the loop. The type range leaves events other than the controller ones in the
    // queue.
    std::array<SDL_Event, 64> events{};
    for (;;) {
        const int count =
            SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT,
                           SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
        if (count <= 0) break;
        for (int i = 0; i < count; ++i) handle(events[static_cast<std::size_t>(i)]);
    }
    // The joystick layer's own events are not used; they must not pile up.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERAXISMOTION - 1);
    // The round may have brought the first controller or taken the last one away, which changes
    // the wanted period.
    schedule();
}

// Returns the new device's identifier, or nothing if SDL cannot start, attach or open it. The
// controller is not in connectedControllers yet; it appears when a later pump reads its added
// event.
std::optional<std::uint64_t> attachVirtualController(const std::string& name, bool extended) {
    if (!startGameControllers()) return std::nullopt;
    auto device = std::make_unique<VirtualDevice>();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Without axes the SdlGameController constructor finds none of the six it checks and makes
    // only the basic profile.
    desc.naxes = extended ? SDL_CONTROLLER_AXIS_MAX : 0;
    // SDL numbers buttons from 0, so the highest one wanted plus one is the count; the buttons
    // after the d-pad are left out.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = name.c_str();
    desc.userdata = device.get();
    // SDL calls this with its joystick lock held. It must not take virtualMutex: the axis and
    // button setters hold that one while calling into SDL, and the two threads could then wait for
    // each other for ever.
    desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) -> int {
        auto* d = static_cast<VirtualDevice*>(userdata);
        std::lock_guard lock(state().rumbleMutex);
        d->rumble.low = low;
        d->rumble.high = high;
        ++d->rumble.requests;
        return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return std::nullopt;
    device->joystick = SDL_JoystickOpen(index);
    if (!device->joystick) {
        // Detached before returning, because device, whose address SDL holds, is destroyed on
        // return.
        SDL_JoystickDetachVirtual(index);
        return std::nullopt;
    }
    const auto id = static_cast<std::uint64_t>(SDL_JoystickInstanceID(device->joystick));
    std::lock_guard lock(state().virtualMutex);
    state().virtualDevices[id] = std::move(device);
    return id;
}

// False for an unknown identifier or when SDL refuses. The lock is held across the SDL call so
// that detachVirtualController cannot close the joystick meanwhile. Handlers hear of the change at
// a later pump.
bool setVirtualControllerAxis(std::uint64_t identifier, int axis, std::int16_t value) {
    std::lock_guard lock(state().virtualMutex);
    auto it = state().virtualDevices.find(identifier);
    if (it == state().virtualDevices.end()) return false;
    return SDL_JoystickSetVirtualAxis(it->second->joystick, axis, value) == 0;
}

bool setVirtualControllerButton(std::uint64_t identifier, int button, bool pressed) {
    std::lock_guard lock(state().virtualMutex);
    auto it = state().virtualDevices.find(identifier);
    if (it == state().virtualDevices.end()) return false;
    return SDL_JoystickSetVirtualButton(it->second->joystick, button,
                                        pressed ? SDL_PRESSED : SDL_RELEASED) == 0;
}

// Takes the entry out under the lock, so the setters no longer find it, then closes and detaches
// without the lock. device lives until the function returns, which keeps the callback's userdata
// valid through the detaching.
bool detachVirtualController(std::uint64_t identifier) {
    std::unique_ptr<VirtualDevice> device;
    {
        std::lock_guard lock(state().virtualMutex);
        auto it = state().virtualDevices.find(identifier);
        if (it == state().virtualDevices.end()) return false;
        device = std::move(it->second);
        state().virtualDevices.erase(it);
    }
    SDL_JoystickClose(device->joystick);
    // SDL detaches by device index, and indexes shift as devices come and go, so the present one
    // is looked up from the identifier.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (static_cast<std::uint64_t>(SDL_JoystickGetDeviceInstanceID(i)) == identifier)
            return SDL_JoystickDetachVirtual(i) == 0;
    }
    return false;
}

// An unknown identifier gives a default value. virtualMutex keeps the entry from being removed and
// rumbleMutex keeps the values from changing during the copy; they are taken in this order, and
// the Rumble callback takes only the second.
VirtualControllerRumble virtualControllerRumble(std::uint64_t identifier) {
    std::lock_guard lock(state().virtualMutex);
    auto it = state().virtualDevices.find(identifier);
    if (it == state().virtualDevices.end()) return {};
    std::lock_guard rumbleLock(state().rumbleMutex);
    return it->second->rumble;
}

// Sends the same rumble to every connected controller and returns how many accepted it.
int rumbleControllers(double lowFrequency, double highFrequency, std::uint32_t milliseconds) {
    if (!startGameControllers()) return 0;
    auto strength = [](double value) {
        // Full strength is 65535; 0.5 gives 32767 because the fraction is cut off, and 2.0 counts
        // as 1.0.
        return static_cast<Uint16>(std::clamp(value, 0.0, 1.0) * 0xFFFF);
    };
    int count = 0;
    for (const auto& c : state().connected) {
        if (SDL_GameControllerRumble(c->sdl(), strength(lowFrequency), strength(highFrequency),
                                     milliseconds) == 0)
            ++count;
    }
    return count;
}

bool anyControllerCanRumble() {
    if (!startGameControllers()) return false;
    return std::any_of(state().connected.begin(), state().connected.end(),
                       [](const auto& c) { return SDL_GameControllerHasRumble(c->sdl()); });
}

}  // namespace pendra::desktop

namespace pendra::platform {

bool gameControllersAvailable() { return desktop::startGameControllers(); }

// The result is a separate list that shares ownership, so a caller can go through it while
// controllers come or go.
std::vector<std::shared_ptr<GameController>> connectedControllers() {
    if (!desktop::startGameControllers()) return {};
    const auto& connected = desktop::state().connected;
    return {connected.begin(), connected.end()};
}

// Does not start SDL. During controllerDidDisconnect the departing controller is still found here
// through leaving, though it is no longer listed.
std::shared_ptr<GameController> controllerWithIdentifier(std::uint64_t identifier) {
    auto& s = desktop::state();
    for (const auto& c : s.connected) {
        if (c->identifier() == identifier) return c;
    }
    if (s.leaving && s.leaving->identifier() == identifier) return s.leaving;
    return nullptr;
}

// The pointer must stay valid until it is replaced or set to null. Controllers already present
// when SDL starts are not announced to it; connectedControllers gives those.
void setGameControllerObserver(GameControllerObserver* observer) {
    // Only kept: SDL starts when controllers are first asked for.
    desktop::state().observer = observer;
}

// Seconds on GLib's monotonic clock, which counts microseconds: 2500000 becomes 2.5. Useful for
// differences, not as a time of day.
double currentMediaTime() { return static_cast<double>(g_get_monotonic_time()) / 1'000'000.0; }

}  // namespace pendra::platform
