/*
 * Builds a long-press recogniser from the app's settings when the plug-in is initialised, and
 * hangs it on the first child of the web view's first scroll view, where its action does nothing.
 */
#include "host/PDRGestureHandler.h"

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRPreferences.h"

namespace pendra {

namespace {

// A missing setting counts as false.
bool boolSetting(const Dictionary& settings, std::string_view key) {
    const Value* value = settings.find(key);
    return value && platformBoolValue(*value);
}

}  // namespace

void PDRGestureHandler::pluginInitialize() { applyLongPressFix(); }

void PDRGestureHandler::applyLongPressFix() {
    auto delegate = commandDelegate();
    if (!delegate) return;
    const Dictionary& settings = delegate->settings();
    if (!boolSetting(settings, "suppresseslongpressgesture")) return;

    // Stored before the views are looked at, so lpgr() answers it even when there was nothing to
    // attach it to.
    lpgr_ = std::make_shared<platform::LongPressGestureRecognizer>();
    // The recogniser lives on in the view tree; it must not keep or outlive-call the plug-in.
    std::weak_ptr<PDRPlugin> weakSelf = weak_from_this();
    lpgr_->action = [weakSelf] {
        if (auto self = std::static_pointer_cast<PDRGestureHandler>(weakSelf.lock())) {
            self->handleLongPressGestures();
        }
    };
    lpgr_->minimumPressDuration = static_cast<double>(kPressDuration);
    lpgr_->allowableMovement = kAllowableMovement;
    // The press time drops from 0.45 to 0.15 seconds with this setting.
    if (boolSetting(settings, "suppresses3dtouchgesture")) {
        lpgr_->minimumPressDuration = static_cast<double>(kShortPressDuration);
    }

    auto web = webView();
    if (!web || web->subviews().empty()) {
        logLine("No webview subviews found, not applying the longpress fix.");
        return;
    }
    for (const auto& subview : web->subviews()) {
        // The search ends at the first scroll view, whether or not it has a child.
        if (!std::dynamic_pointer_cast<platform::ScrollView>(subview)) continue;
        if (!subview->subviews().empty()) subview->subviews().front()->gestureRecognizers.push_back(lpgr_);
        return;
    }
}

}  // namespace pendra
