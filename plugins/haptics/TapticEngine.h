#pragma once

#include <atomic>
#include <memory>

#include "bridge/PDRPlugin.h"
#include "platform/Haptics.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;

// Haptic feedback for the web application: notification, selection and impact feedback from
// the platform's feedback generators, and three short patterns played as system sounds.
class TapticEngine : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    static constexpr const char* kUnsupported = "Unsupported Operating System";
    static constexpr const char* kGestureNotStarted = "Invoke gestureSelectionStart first";
    static constexpr unsigned kWeakBoomSound = 1519;
    static constexpr unsigned kStrongBoomSound = 1520;
    static constexpr unsigned kBurstSound = 1521;

    // [{"type"}]: "warning" or "error"; anything else plays success.
    void notification(const PDRInvokedUrlCommand& command);
    void selection(const PDRInvokedUrlCommand& command);
    // Holds a selection generator for the ticks of one gesture.
    void gestureSelectionStart(const PDRInvokedUrlCommand& command);
    void gestureSelectionChanged(const PDRInvokedUrlCommand& command);
    void gestureSelectionEnd(const PDRInvokedUrlCommand& command);
    // [{"style"}]: "light" or "heavy"; anything else plays medium.
    void impact(const PDRInvokedUrlCommand& command);
    void weakBoom(const PDRInvokedUrlCommand& command);
    void strongBoom(const PDRInvokedUrlCommand& command);
    void burst(const PDRInvokedUrlCommand& command);

    // The generator held between gestureSelectionStart and gestureSelectionEnd, or none.
    [[nodiscard]] std::shared_ptr<platform::SelectionFeedbackGenerator> selectionGenerator() const {
        return selectionGenerator_.load();
    }
    void setSelectionGenerator(std::shared_ptr<platform::SelectionFeedbackGenerator> generator) {
        selectionGenerator_.store(std::move(generator));
    }

    // A gesture of the page that went away ends with it.
    void onReset() override;

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

private:
    void answer(const PDRInvokedUrlCommand& command, const char* error = nullptr);
    void playSound(const PDRInvokedUrlCommand& command, unsigned identifier);

    std::atomic<std::shared_ptr<platform::SelectionFeedbackGenerator>> selectionGenerator_;
};

// The option words of argument 0; unlisted words and values that are not text fall back.
[[nodiscard]] platform::NotificationFeedbackType notificationFeedbackType(const Value& options);
[[nodiscard]] platform::ImpactFeedbackStyle impactFeedbackStyle(const Value& options);

// Registers the class "TapticEngine".
void registerHapticsPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
