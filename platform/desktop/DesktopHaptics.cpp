#include "platform/desktop/DesktopHaptics.h"

#include <memory>
#include <string>

#include "platform/GameControllers.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopSoundTheme.h"
#include "platform/desktop/controllers/DesktopRumble.h"

namespace pendra::desktop {

namespace {

using platform::ImpactFeedbackStyle;
using platform::NotificationFeedbackType;

// Event ids of the freedesktop theme, which every theme inherits, so each one is found.
constexpr const char* kTick = "audio-volume-change";

// Every sound used is in the fallback theme, so a sound that fails means the output fails (no
// sound card, no sound server). Sounds stop after the first failure, said once: each further
// try would repeat the line and the audio layer's own complaints at every tick.
bool soundsOff = false;

void playSound(const ThemeSound& sound) {
    if (soundsOff) return;
    auto error =
        DesktopSoundTheme::shared().playEvent(sound.eventId, "Haptic feedback", sound.volumeDecibels);
    if (!error) return;
    soundsOff = true;
    platform::systemLog().write("Haptic feedback sounds are off: " + *error);
}

template <class Step, class Play>
void playSteps(const std::vector<Step>& steps, Play play) {
    for (const Step& step : steps) {
        if (step.start <= 0) {
            play(step);
        } else {
            platform::mainRunLoop().dispatchMainAfter(step.start, [step, play] { play(step); });
        }
    }
}

void playSounds(const std::vector<ThemeSound>& sounds) { playSteps(sounds, &playSound); }

// Opened ahead, so the first sound does not wait for the sound server.
void warmUp() { (void)DesktopSoundTheme::shared().openError(); }

// Feedback can be given when controllers can be asked to rumble (one may be connected later)
// or when the sound theme can play.
bool feedbackAvailable() {
    return platform::gameControllersAvailable() || !DesktopSoundTheme::shared().openError();
}

class DesktopNotificationGenerator final : public platform::NotificationFeedbackGenerator {
public:
    void prepare() override { warmUp(); }
    void notificationOccurred(NotificationFeedbackType type) override {
        playHapticPattern(notificationPattern(type));
    }
};

class DesktopSelectionGenerator final : public platform::SelectionFeedbackGenerator {
public:
    void prepare() override { warmUp(); }
    void selectionChanged() override { playHapticPattern(selectionPattern()); }
};

class DesktopImpactGenerator final : public platform::ImpactFeedbackGenerator {
public:
    explicit DesktopImpactGenerator(ImpactFeedbackStyle style) : style_(style) {}
    void prepare() override { warmUp(); }
    void impactOccurred() override { playHapticPattern(impactPattern(style_)); }

private:
    ImpactFeedbackStyle style_;
};

}  // namespace

HapticPattern notificationPattern(NotificationFeedbackType type) {
    switch (type) {
        case NotificationFeedbackType::Warning:
            // A firm pulse, then a softer one after a pause.
            return {{{0, 0.6, 0.5, 110}, {0.22, 0.3, 0.3, 60}}, {{0, "dialog-warning", 0}}};
        case NotificationFeedbackType::Error:
            return {{{0, 0.8, 0.8, 60}, {0.11, 0.8, 0.8, 60}, {0.22, 0.8, 0.8, 60}},
                    {{0, "dialog-error", 0}}};
        case NotificationFeedbackType::Success:
            break;
    }
    return {{{0, 0.3, 0.6, 50}, {0.1, 0.3, 0.6, 50}}, {{0, "dialog-information", 0}}};
}

HapticPattern selectionPattern() { return {{{0, 0, 0.25, 15}}, {{0, kTick, -10}}}; }

HapticPattern impactPattern(ImpactFeedbackStyle style) {
    switch (style) {
        case ImpactFeedbackStyle::Light:
            return {{{0, 0.2, 0.4, 25}}, {{0, kTick, -8}}};
        case ImpactFeedbackStyle::Heavy:
            return {{{0, 1.0, 0.7, 50}}, {{0, kTick, 0}}};
        case ImpactFeedbackStyle::Medium:
            break;
    }
    return {{{0, 0.55, 0.55, 35}}, {{0, kTick, -4}}};
}

std::optional<std::vector<ThemeSound>> systemSoundPattern(unsigned identifier) {
    switch (identifier) {
        case 1519:  // weak boom: one soft knock
            return std::vector<ThemeSound>{{0, kTick, -6}};
        case 1520:  // strong boom: one full knock
            return std::vector<ThemeSound>{{0, kTick, 0}};
        case 1521:  // burst: three quick knocks
            return std::vector<ThemeSound>{{0, kTick, -2}, {0.08, kTick, -2}, {0.16, kTick, -2}};
        default:
            return std::nullopt;
    }
}

void playHapticPattern(const HapticPattern& pattern) {
    if (anyControllerCanRumble()) {
        playSteps(pattern.rumble, [](const RumblePulse& pulse) {
            (void)rumbleControllers(pulse.lowFrequency, pulse.highFrequency, pulse.milliseconds);
        });
    } else {
        playSounds(pattern.sounds);
    }
}

}  // namespace pendra::desktop

namespace pendra::platform {

std::shared_ptr<NotificationFeedbackGenerator> makeNotificationFeedbackGenerator() {
    if (!desktop::feedbackAvailable()) return nullptr;
    return std::make_shared<desktop::DesktopNotificationGenerator>();
}

std::shared_ptr<SelectionFeedbackGenerator> makeSelectionFeedbackGenerator() {
    if (!desktop::feedbackAvailable()) return nullptr;
    return std::make_shared<desktop::DesktopSelectionGenerator>();
}

std::shared_ptr<ImpactFeedbackGenerator> makeImpactFeedbackGenerator(ImpactFeedbackStyle style) {
    if (!desktop::feedbackAvailable()) return nullptr;
    return std::make_shared<desktop::DesktopImpactGenerator>(style);
}

void playSystemSound(unsigned identifier) {
    // Other identifiers have no sound here; the call returns as it would for a silent one.
    if (auto sounds = desktop::systemSoundPattern(identifier)) desktop::playSounds(*sounds);
}

}  // namespace pendra::platform
