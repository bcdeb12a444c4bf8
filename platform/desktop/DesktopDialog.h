#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pendra::desktop {

// A small window with a heading, a message, perhaps a text field, and a row of buttons: what
// the app's alerts and the notifications' questions are made of. Main thread only.
struct DialogSpec {
    std::string windowTitle;
    // Large, above the message; left out when empty, like an empty message.
    std::string heading;
    std::string message;
    bool messageSelectable = false;
    // Modal over the app's window; otherwise the app goes on running while it is open.
    bool modal = false;
    // Placed over the app's window when there is one; otherwise it stands on its own.
    bool overApp = true;
    bool textField = false;
    std::string text;
    std::optional<std::string> placeholder;
    std::vector<std::string> buttons;
    // Enter and the initial focus go to this button (the text field takes the focus first).
    std::size_t defaultButton = 0;
    // What Escape and the window's close button do.
    enum class Escape {
        // Answer with no button.
        Dismisses,
        // Answer with the last button, the way out; without buttons the window stays.
        AnswersLastButton,
    } escape = Escape::Dismisses;
};

// The chosen button (none when dismissed) and the text field's text when a button was chosen.
using DialogAnswer =
    std::function<void(std::optional<std::size_t> button, std::optional<std::string> text)>;

// Shows the window; `answer` runs exactly once, before the window goes away.
void presentDialog(const DialogSpec& spec, DialogAnswer answer);

}  // namespace pendra::desktop
