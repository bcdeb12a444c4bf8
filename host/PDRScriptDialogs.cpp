/*
 * Shows a page's dialogs through the platform presenter. Each function builds an alert and passes
 * a callback that owns the page's completion; the answer comes only through that callback, worked
 * out from the button's index.
 */
#include "host/PDRScriptDialogs.h"

#include <memory>
#include <utility>

#include "bridge/Once.h"
#include "platform/Presenter.h"
#include "platform/Resources.h"

namespace pendra {

namespace {

// Position of "OK" in the caption lists below: moving it there without changing this would make
// "Cancel" count as consent.
constexpr std::size_t kOKButton = 0;

std::string caption(const std::string& key) { return platform::localizedString(key, "", ""); }

}  // namespace

void runScriptAlertPanel(const std::string& title, const std::string& message,
                         std::function<void()> completion) {
    platform::Alert alert{title, message, {caption("OK")}, std::nullopt};
    // The index is ignored because there is only one button.
    platform::presenter().presentAlert(
        alert,
        [done = once(std::move(completion))](std::size_t, std::optional<std::string>) { done(); });
}

void runScriptConfirmPanel(const std::string& title, const std::string& message,
                           std::function<void(bool)> completion) {
    platform::Alert alert{title, message, {caption("OK"), caption("Cancel")}, std::nullopt};
    platform::presenter().presentAlert(
        alert, [done = once(std::move(completion))](
                   std::size_t button, std::optional<std::string>) { done(button == kOKButton); });
}

void runScriptTextInputPanel(const std::string& title, const std::string& prompt,
                             const std::string& defaultText,
                             std::function<void(std::optional<std::string>)> completion) {
    // defaultText is passed even when empty, where the other panels pass nullopt for no text
    // field.
    platform::Alert alert{title, prompt, {caption("OK"), caption("Cancel")}, defaultText};
    platform::presenter().presentAlert(
        alert,
        [done = once(std::move(completion))](std::size_t button, std::optional<std::string> text) {
            if (button == kOKButton) {
                // Missing text becomes an empty string, so "OK" is never mistaken for "Cancel",
                // which answers none.
                done(std::move(text).value_or(std::string()));
            } else {
                done(std::nullopt);
            }
        });
}

}  // namespace pendra
