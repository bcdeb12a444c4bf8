#pragma once

#include <cstdint>
#include <optional>
#include <string>

// SDL's game-controller layer behind the platform's game controller seam. Only the joystick and
// controller subsystems are started (no display, no audio), on the first use of a controller
// function, and devices are opened the way evdev readers share them, so the page's own Gamepad
// API keeps working beside it. Main thread only, apart from the virtual controls below.
namespace pendra::desktop {

// SDL's events are read on the GLib main loop this often while a controller is connected, and
// this often otherwise (hot-plug only).
inline constexpr unsigned kControllerPollMilliseconds = 4;
inline constexpr unsigned kControllerIdlePollMilliseconds = 250;

// The interval while a controller is connected, for measuring others (0 keeps the default).
void setControllerPollMilliseconds(unsigned milliseconds);

// Starts SDL's controller layer once; false when it cannot start. Loads "gamecontrollerdb.txt"
// from the data folder when there is one (SDL reads SDL_GAMECONTROLLERCONFIG itself).
bool startGameControllers();
// Adds the mappings of "gamecontrollerdb.txt" in `folder`, when there is one; returns how many
// were added (0 without the file; a file SDL cannot read is logged). Done for the data folder
// at the start.
int loadControllerMappings(const std::string& folder);
// Reads SDL's pending events now and delivers them: hot-plug to the observer, value changes to
// the profiles' handlers. The main-loop timer does this on its own.
void pumpGameControllers();

// Virtual controllers, for checks without hardware. Axes and buttons are numbered as SDL's
// controller axes (left x, left y, right x, right y, left trigger, right trigger) and buttons
// (A, B, X, Y, back, guide, start, left stick, right stick, left shoulder, right shoulder,
// d-pad up, down, left, right). A basic controller has no axes.
struct VirtualControllerRumble {
    std::uint16_t low = 0, high = 0;
    int requests = 0;
};
// The joystick's instance id (the controller's identifier once it is seen), or none.
std::optional<std::uint64_t> attachVirtualController(const std::string& name, bool extended);
// Values are SDL's: axes -32768..32767 (y down positive), buttons pressed or not. Any thread.
bool setVirtualControllerAxis(std::uint64_t identifier, int axis, std::int16_t value);
bool setVirtualControllerButton(std::uint64_t identifier, int button, bool pressed);
bool detachVirtualController(std::uint64_t identifier);
// What the virtual controller's motors were last asked for.
[[nodiscard]] VirtualControllerRumble virtualControllerRumble(std::uint64_t identifier);

}  // namespace pendra::desktop
