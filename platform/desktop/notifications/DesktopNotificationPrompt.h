#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pendra::desktop {

// The small windows notifications open: the permission question and the text field of a
// text-input action. Unlike the app's alerts, Escape and closing the window mean "no" here
// (no permission, nothing sent), never the last button. Main thread only.
class DesktopNotificationPrompt {
public:
    // "Allow “<app>” to show notifications?" with Don't Allow and Allow; Enter allows,
    // Escape or closing the window does not. answer runs exactly once.
    static void askPermission(const std::string& appName, std::function<void(bool allowed)> answer);

    struct TextRequest {
        // The window's title: the action's title.
        std::string title;
        // Shown above the field: what the notification said.
        std::string message;
        std::string buttonTitle;
        std::optional<std::string> placeholder;
    };
    // A text field with a send button; answer gets the text (Enter sends too), or none when
    // the window was closed without sending. answer runs exactly once.
    static void askText(const TextRequest& request,
                        std::function<void(std::optional<std::string> text)> answer);
};

}  // namespace pendra::desktop
