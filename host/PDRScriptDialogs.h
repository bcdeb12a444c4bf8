#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pendra {

// A page's alert, confirm and prompt as native alerts with the given title, shared by the main
// web view and the in-app browser. Captions come from the app's string table ("OK", "Cancel");
// each page completion runs exactly once, from the tapped button, before the alert goes.

// One button, "OK".
void runScriptAlertPanel(const std::string& title, const std::string& message,
                         std::function<void()> completion);
// "OK" answers true, "Cancel" false.
void runScriptConfirmPanel(const std::string& title, const std::string& message,
                           std::function<void(bool)> completion);
// A text field holding defaultText: "OK" answers its text (empty when cleared), "Cancel" none.
void runScriptTextInputPanel(const std::string& title, const std::string& prompt,
                             const std::string& defaultText,
                             std::function<void(std::optional<std::string>)> completion);

}  // namespace pendra
