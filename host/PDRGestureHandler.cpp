/*
 * Attaches a long-press recogniser with an empty handler to the first child of the web view's
 * scroll view when the settings ask for it. The work runs from plug-in initialisation, and the
 * command delegate and the web view's subviews must exist by then, or nothing is attached.
 * Settings given as text are read by the boolean rule defined here.
 */
#include "host/PDRGestureHandler.h"

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"

namespace pendra {

bool stringBoolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v')) {
        ++i;
    }
    // One sign and the zeros after it are skipped too: "+007" stops at the 7 and is true, while
    // "-0" runs out of text and is false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

namespace {

bool boolSetting(const Dictionary& settings, std::string_view key) {
    const Value* value = settings.find(key);
    if (!value) return false;
    if (value->isString()) return stringBoolValue(value->asString());
    return value->numberValue() != 0;
}

}  // namespace

void PDRGestureHandler::pluginInitialize() { applyLongPressFix(); }

void PDRGestureHandler::applyLongPressFix() {
    auto delegate = commandDelegate();
    if (!delegate) return;
    const Dictionary& settings = delegate->settings();
    if (!boolSetting(settings, "suppresseslongpressgesture")) return;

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
    // With this setting on as well, a press of 0.15 seconds is enough instead of the 0.45 set
    // above.
    if (boolSetting(settings, "suppresses3dtouchgesture")) {
        lpgr_->minimumPressDuration = static_cast<double>(kShortPressDuration);
    }

    auto web = webView();
    if (!web || web->subviews().empty()) {
        logLine("No webview subviews found, not applying the longpress fix.");
        return;
    }
    for (const auto& subview : web->subviews()) {
        if (!std::dynamic_pointer_cast<platform::ScrollView>(subview)) continue;
        // The search ends at the first scroll view, even when that has no child to carry the
        // recogniser.
        if (!subview->subviews().empty()) subview->subviews().front()->gestureRecognizers.push_back(lpgr_);
        return;
    }
}

}  // namespace pendra
