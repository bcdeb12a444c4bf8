#include "platform/desktop/notifications/DesktopNotificationPrompt.h"

#include <cstddef>
#include <utility>

#include "platform/desktop/DesktopDialog.h"

namespace pendra::desktop {

void DesktopNotificationPrompt::askPermission(const std::string& appName,
                                              std::function<void(bool allowed)> answer) {
    std::string question = "Allow \u201c" + appName + "\u201d to show notifications?";
    // Not modal: the app goes on running while the question is open. Escape and closing the
    // window mean no.
    DialogSpec spec;
    spec.windowTitle = question;
    spec.heading = question;
    spec.message = "Notifications may include alerts, sounds and icon badges.";
    spec.buttons = {"Don't Allow", "Allow"};
    spec.defaultButton = 1;
    presentDialog(spec, [answer = std::move(answer)](std::optional<std::size_t> button,
                                                     std::optional<std::string>) {
        answer(button == std::size_t{1});
    });
}

void DesktopNotificationPrompt::askText(
    const TextRequest& request, std::function<void(std::optional<std::string> text)> answer) {
    DialogSpec spec;
    spec.windowTitle = request.title;
    spec.heading = request.title;
    spec.message = request.message;
    spec.textField = true;
    // It answers a notification, which may come while the app's window is minimised: it
    // stands on its own.
    spec.overApp = false;
    spec.placeholder = request.placeholder;
    spec.buttons = {request.buttonTitle};
    presentDialog(spec, [answer = std::move(answer)](std::optional<std::size_t> button,
                                                     std::optional<std::string> text) {
        answer(button ? std::move(text) : std::nullopt);
    });
}

}  // namespace pendra::desktop
