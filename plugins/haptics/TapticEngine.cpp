/*
 * Plays haptic feedback and short system sounds at the page's request and answers each request
 * through one shared helper. Single notifications, selections and impacts create a generator for
 * that call, and a platform that supplies none gives an error answer. A selection gesture instead
 * keeps one generator between calls: start creates and prepares it, each change fires it, and end
 * or a page reset drops it. The sounds go by identifier and use no generator.
 */
#include "plugins/haptics/TapticEngine.h"

#include <string>
#include <string_view>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"

namespace pendra {

namespace {

using platform::ImpactFeedbackStyle;
using platform::NotificationFeedbackType;

// The option's word, or empty when the record or the value is missing or not text.
std::string_view optionWord(const Value& options, std::string_view key) {
    if (!options.isDictionary()) return {};
    const Value* word = options.get(key);
    return word && word->isString() ? std::string_view(word->asString()) : std::string_view();
}

// An empty value stands in for a missing record. optionWord finds no word in it, so a call without
// options gets the defaults, success or medium.
Value optionsOf(const PDRInvokedUrlCommand& command) {
    return command.argumentAtIndex(0, Value(), ArgumentKind::Dictionary);
}

}  // namespace

// The comparison is exact, and whatever is not matched falls to success: "warning" gives Warning,
// while "Warning" or a missing type gives Success.
NotificationFeedbackType notificationFeedbackType(const Value& options) {
    std::string_view word = optionWord(options, "type");
    if (word == "warning") return NotificationFeedbackType::Warning;
    if (word == "error") return NotificationFeedbackType::Error;
    return NotificationFeedbackType::Success;
}

// Medium is both the answer to "medium" and the fallback for an unknown or missing style.
ImpactFeedbackStyle impactFeedbackStyle(const Value& options) {
    std::string_view word = optionWord(options, "style");
    if (word == "light") return ImpactFeedbackStyle::Light;
    if (word == "heavy") return ImpactFeedbackStyle::Heavy;
    return ImpactFeedbackStyle::Medium;
}

// A null error means OK without a message; otherwise the text goes out with the error status. With
// no delegate nothing is sent.
void TapticEngine::answer(const PDRInvokedUrlCommand& command, const char* error) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    delegate->sendPluginResult(
        error ? PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_ERROR, error)
              : PDRPluginResult::resultWithStatus(PDRCommandStatus_OK),
        command.callbackId());
}

void TapticEngine::notification(const PDRInvokedUrlCommand& command) {
    NotificationFeedbackType type = notificationFeedbackType(optionsOf(command));
    auto generator = platform::makeNotificationFeedbackGenerator();
    if (!generator) return answer(command, kUnsupported);
    generator->notificationOccurred(type);
    answer(command);
}

// Uses a generator of its own, so a single tick neither needs a started gesture nor disturbs one
// in progress.
void TapticEngine::selection(const PDRInvokedUrlCommand& command) {
    auto generator = platform::makeSelectionFeedbackGenerator();
    if (!generator) return answer(command, kUnsupported);
    generator->selectionChanged();
    answer(command);
}

// A second start without an end reuses the kept generator and only prepares it again.
void TapticEngine::gestureSelectionStart(const PDRInvokedUrlCommand& command) {
    auto generator = selectionGenerator();
    if (!generator) {
        generator = platform::makeSelectionFeedbackGenerator();
        if (!generator) return answer(command, kUnsupported);
        // Stored only once known to be non-null, so that a null generator in
        // gestureSelectionChanged means that no gesture is under way.
        setSelectionGenerator(generator);
    }
    generator->prepare();
    answer(command);
}

// Needs an earlier gestureSelectionStart. After an end or a page reset the generator is gone and
// the page gets the not-started error.
void TapticEngine::gestureSelectionChanged(const PDRInvokedUrlCommand& command) {
    auto generator = selectionGenerator();
    if (!generator) return answer(command, kGestureNotStarted);
    generator->selectionChanged();
    // Ready again, so the next tick of the gesture comes without delay.
    generator->prepare();
    answer(command);
}

// Ending a gesture that was never started is also answered OK, so the page may call this without
// tracking its state.
void TapticEngine::gestureSelectionEnd(const PDRInvokedUrlCommand& command) {
    setSelectionGenerator(nullptr);
    answer(command);
}

void TapticEngine::impact(const PDRInvokedUrlCommand& command) {
    // The style is fixed when the generator is made, so each impact makes its own.
    auto generator = platform::makeImpactFeedbackGenerator(impactFeedbackStyle(optionsOf(command)));
    if (!generator) return answer(command, kUnsupported);
    generator->impactOccurred();
    answer(command);
}

void TapticEngine::playSound(const PDRInvokedUrlCommand& command, unsigned identifier) {
    // Not checked: a system without the sound plays nothing and the page still hears OK.
    platform::playSystemSound(identifier);
    answer(command);
}

// The three sound actions differ only in the identifier they pass on; unlike the generator actions
// they never answer that the feature is unsupported.
void TapticEngine::weakBoom(const PDRInvokedUrlCommand& command) {
    playSound(command, kWeakBoomSound);
}

void TapticEngine::strongBoom(const PDRInvokedUrlCommand& command) {
    playSound(command, kStrongBoomSound);
}

void TapticEngine::burst(const PDRInvokedUrlCommand& command) { playSound(command, kBurstSound); }

// A gesture the old page left open must not carry over: the next page has to start its own before
// it can send changes.
void TapticEngine::onReset() { setSelectionGenerator(nullptr); }

const ActionTable& TapticEngine::actionTable() {
    static const ActionTable table = ActionTable::of<TapticEngine>(
        {
            {"notification", &TapticEngine::notification},
            {"selection", &TapticEngine::selection},
            {"gestureSelectionStart", &TapticEngine::gestureSelectionStart},
            {"gestureSelectionChanged", &TapticEngine::gestureSelectionChanged},
            {"gestureSelectionEnd", &TapticEngine::gestureSelectionEnd},
            {"impact", &TapticEngine::impact},
            {"weakBoom", &TapticEngine::weakBoom},
            {"strongBoom", &TapticEngine::strongBoom},
            {"burst", &TapticEngine::burst},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerHapticsPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<TapticEngine>("TapticEngine");
}

}  // namespace pendra
