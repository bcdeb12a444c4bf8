#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Haptics.h"

namespace pendra::desktop {

// One rumble of the controllers' motors, `start` seconds after the feedback begins.
struct RumblePulse {
    double start = 0;
    // Strengths 0 to 1 of the low- and high-frequency motors.
    double lowFrequency = 0;
    double highFrequency = 0;
    std::uint32_t milliseconds = 0;
};

// One sound of the desktop's sound theme, `start` seconds after the feedback begins.
struct ThemeSound {
    double start = 0;
    const char* eventId = "";
    // Relative to the theme's own level.
    int volumeDecibels = 0;
};

// How one kind of feedback feels on the desktop: rumble on every controller that can, and the
// sounds played instead where none can.
struct HapticPattern {
    std::vector<RumblePulse> rumble;
    std::vector<ThemeSound> sounds;
};

[[nodiscard]] HapticPattern notificationPattern(platform::NotificationFeedbackType type);
[[nodiscard]] HapticPattern selectionPattern();
[[nodiscard]] HapticPattern impactPattern(platform::ImpactFeedbackStyle style);
// The theme sounds standing in for a system sound; none for identifiers the desktop has no
// sound for.
[[nodiscard]] std::optional<std::vector<ThemeSound>> systemSoundPattern(unsigned identifier);

// Plays the pattern: its first step now, the later ones timed on the main loop. Main thread.
void playHapticPattern(const HapticPattern& pattern);

}  // namespace pendra::desktop
