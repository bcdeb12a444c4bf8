#pragma once

#include <memory>

#include "bridge/PDRPlugin.h"

namespace pendra {

// Swallows long presses on the page when the app asks for it, so the web view's own
// long-press menus do not appear over the game.
class PDRGestureHandler : public PDRPlugin {
public:
    static constexpr float kPressDuration = 0.45f;
    static constexpr float kShortPressDuration = 0.15f;
    static constexpr double kAllowableMovement = 200;

    using PDRPlugin::PDRPlugin;

    void pluginInitialize() override;
    void applyLongPressFix();
    void handleLongPressGestures() {}

    [[nodiscard]] const std::shared_ptr<platform::LongPressGestureRecognizer>& lpgr() const {
        return lpgr_;
    }

private:
    std::shared_ptr<platform::LongPressGestureRecognizer> lpgr_;
};

}  // namespace pendra
