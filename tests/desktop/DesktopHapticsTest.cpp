/*
 * Checks the haptic patterns as data first, then plays them on a virtual controller. The pattern
 * tests go through shared lists of patterns and sounds and look at timing, strength and the
 * presence of sound files, for which no controller is needed. The controller test counts rumble
 * requests to see which pulses go out at once and which wait for the main loop.
 */
#include "platform/desktop/DesktopHaptics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/GameControllers.h"
#include "platform/Haptics.h"
#include "platform/desktop/controllers/DesktopGameControllers.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop {
namespace {

using platform::ImpactFeedbackStyle;
using platform::NotificationFeedbackType;

// The name goes into the failure trace, since the patterns are checked in a loop.
struct Named {
    const char* name;
    HapticPattern pattern;
};

// Written out by hand: a new feedback type or style is covered by the loops below only once it is
// added here.
std::vector<Named> allPatterns() {
    return {
        {"success", notificationPattern(NotificationFeedbackType::Success)},
        {"warning", notificationPattern(NotificationFeedbackType::Warning)},
        {"error", notificationPattern(NotificationFeedbackType::Error)},
        {"selection", selectionPattern()},
        {"light", impactPattern(ImpactFeedbackStyle::Light)},
        {"medium", impactPattern(ImpactFeedbackStyle::Medium)},
        {"heavy", impactPattern(ImpactFeedbackStyle::Heavy)},
    };
}

// Collects the sounds of the feedback patterns and of the system sounds. A sound used twice is
// listed twice, which only repeats its check.
std::vector<ThemeSound> allSounds() {
    std::vector<ThemeSound> sounds;
    for (const auto& [name, pattern] : allPatterns()) {
        sounds.insert(sounds.end(), pattern.sounds.begin(), pattern.sounds.end());
    }
    for (unsigned id : {1519u, 1520u, 1521u}) {
        auto system = systemSoundPattern(id);
        if (system) sounds.insert(sounds.end(), system->begin(), system->end());
    }
    return sounds;
}

TEST(DesktopHapticPatterns, PulsesStartAtOnceAndFollowEachOtherWithoutOverlap) {
    for (const auto& [name, pattern] : allPatterns()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(pattern.rumble.empty());
        ASSERT_FALSE(pattern.sounds.empty());
        // The first step plays at once: the platform's feedback is immediate.
        EXPECT_EQ(pattern.rumble.front().start, 0);
        EXPECT_EQ(pattern.sounds.front().start, 0);
        // In seconds, as the starts are. Pulse lengths are in milliseconds, hence the division by
        // 1000.
        double endOfLast = 0;
        for (const auto& pulse : pattern.rumble) {
            EXPECT_GE(pulse.start, endOfLast);
            EXPECT_GT(pulse.milliseconds, 0u);
            EXPECT_GE(pulse.lowFrequency, 0);
            EXPECT_LE(pulse.lowFrequency, 1);
            EXPECT_GE(pulse.highFrequency, 0);
            EXPECT_LE(pulse.highFrequency, 1);
            // Either motor may rest, but not both, or the pulse could not be felt.
            EXPECT_GT(pulse.lowFrequency + pulse.highFrequency, 0);
            endOfLast = pulse.start + pulse.milliseconds / 1000.0;
        }
        // Feedback, not a tune: over well within half a second.
        EXPECT_LT(endOfLast, 0.5);
    }
}

TEST(DesktopHapticPatterns, PulseCountsAndStrengthsTellTheKindsApart) {
    EXPECT_EQ(notificationPattern(NotificationFeedbackType::Success).rumble.size(), 2u);
    EXPECT_EQ(notificationPattern(NotificationFeedbackType::Error).rumble.size(), 3u);
    // Compares first pulses by strength times length, so a longer pulse can make up for a weaker
    // one. Strengths of 0.5 and 0.25 over 40 ms would give 30.
    auto strength = [](const HapticPattern& pattern) {
        const auto& pulse = pattern.rumble.front();
        return (pulse.lowFrequency + pulse.highFrequency) * pulse.milliseconds;
    };
    double light = strength(impactPattern(ImpactFeedbackStyle::Light));
    double medium = strength(impactPattern(ImpactFeedbackStyle::Medium));
    double heavy = strength(impactPattern(ImpactFeedbackStyle::Heavy));
    EXPECT_LT(light, medium);
    EXPECT_LT(medium, heavy);
    // A selection tick is the lightest feedback there is.
    EXPECT_LT(strength(selectionPattern()), light);
    EXPECT_EQ(selectionPattern().rumble.size(), 1u);
}

TEST(DesktopHapticPatterns, SystemSoundsAreTheThreeIdentifiersOnly) {
    EXPECT_EQ(systemSoundPattern(1519)->size(), 1u);
    EXPECT_EQ(systemSoundPattern(1520)->size(), 1u);
    // The burst is three quick knocks, one after the other.
    auto burst = systemSoundPattern(1521);
    ASSERT_EQ(burst->size(), 3u);
    EXPECT_LT((*burst)[0].start, (*burst)[1].start);
    EXPECT_LT((*burst)[1].start, (*burst)[2].start);
    // The first of the single knocks is the quieter one.
    EXPECT_LT((*systemSoundPattern(1519))[0].volumeDecibels,
              (*systemSoundPattern(1520))[0].volumeDecibels);
    // 1518 and 1522 lie directly beside the known range and catch a bound that is off by one.
    for (unsigned other : {0u, 1000u, 1518u, 1522u}) {
        EXPECT_EQ(systemSoundPattern(other), std::nullopt) << other;
    }
}

// Every theme inherits the freedesktop theme, so a sound found there is found everywhere.
TEST(DesktopHapticPatterns, EverySoundIsInTheFallbackTheme) {
    const std::filesystem::path theme = "/usr/share/sounds/freedesktop/stereo";
    // Without the theme installed there is nothing to compare with, so the test is skipped instead
    // of failing.
    if (!std::filesystem::is_directory(theme)) GTEST_SKIP() << "no freedesktop sound theme";
    for (const auto& sound : allSounds()) {
        std::string id = sound.eventId;
        bool found = false;
        // One file in any of these formats is enough.
        for (const char* extension : {".oga", ".ogg", ".wav"}) {
            found = found || std::filesystem::exists(theme / (id + extension));
        }
        EXPECT_TRUE(found) << id;
        // Never louder than the theme's own level.
        EXPECT_LE(sound.volumeDecibels, 0) << id;
    }
}

// Holds the virtual pad so that it is detached even when an assertion ends the test early. The
// pump afterwards lets the disconnect be handled before another test begins.
class DesktopHapticsOnAController : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override {
        if (pad_) detachVirtualController(*pad_);
        pumpGameControllers();
    }

    std::optional<std::uint64_t> pad_;
};

TEST_F(DesktopHapticsOnAController, FeedbackRumblesEveryStepOfItsPatternOnTheMainLoop) {
    ASSERT_TRUE(platform::gameControllersAvailable());
    pad_ = attachVirtualController("Virtual Pad", true);
    ASSERT_TRUE(pad_.has_value());
    // The new pad has to be known to the controller layer before feedback is played on it.
    pumpGameControllers();

    auto generator = platform::makeNotificationFeedbackGenerator();
    ASSERT_NE(generator, nullptr);
    generator->prepare();
    generator->notificationOccurred(NotificationFeedbackType::Error);
    // The first pulse at once, the other two on later turns of the main loop.
    EXPECT_EQ(virtualControllerRumble(*pad_).requests, 1);
    ASSERT_TRUE(test::turnUntil([&] { return virtualControllerRumble(*pad_).requests == 3; }));
    // After the third request the pad holds the values of the last pulse. The cast cuts off the
    // fraction, as the conversion for the controller does.
    auto last = notificationPattern(NotificationFeedbackType::Error).rumble.back();
    auto rumble = virtualControllerRumble(*pad_);
    EXPECT_EQ(rumble.low, static_cast<std::uint16_t>(last.lowFrequency * 0xFFFF));

    auto impact = platform::makeImpactFeedbackGenerator(ImpactFeedbackStyle::Heavy);
    ASSERT_NE(impact, nullptr);
    impact->impactOccurred();
    // The counter runs on from the three pulses before, so the impact's first pulse makes it four,
    // again without a turn of the loop.
    EXPECT_EQ(virtualControllerRumble(*pad_).requests, 4);
    EXPECT_EQ(virtualControllerRumble(*pad_).low, 0xFFFF);
}

}  // namespace
}  // namespace pendra::desktop
