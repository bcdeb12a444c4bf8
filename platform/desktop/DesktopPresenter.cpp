#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/Presenter.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopDialog.h"
#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace {

using Completion = std::function<void(std::size_t button, std::optional<std::string> text)>;

class DesktopPresenter final : public platform::Presenter {
public:
    // A small modal window over the app's window. Escape and the window's close button answer
    // the last button, the way out; an alert without buttons cannot be dismissed, as on the
    // phone. Enter, in the text field too, answers the first button.
    void presentAlert(const platform::Alert& alert, Completion completion) override {
        DialogSpec spec;
        spec.windowTitle = alert.title;
        spec.heading = alert.title;
        spec.message = alert.message;
        spec.messageSelectable = true;
        spec.modal = true;
        spec.textField = alert.textField.has_value();
        spec.text = alert.textField.value_or("");
        spec.buttons = alert.buttons;
        spec.escape = DialogSpec::Escape::AnswersLastButton;
        presentDialog(spec, [completion = std::move(completion)](std::optional<std::size_t> button,
                                                                 std::optional<std::string> text) {
            // Every answer names a button: this dialog is never dismissed without one.
            if (button) completion(*button, std::move(text));
        });
    }

    void present(const platform::ModalPresentation& presentation, bool animated) override {
        auto* window = DesktopWindow::keyWindow();
        if (!window) {
            platform::systemLog().write("There is no window to present a view in.");
            return;
        }
        window->present(presentation, animated);
    }

    void dismiss(const std::shared_ptr<platform::View>& view, bool animated,
                 std::function<void()> done) override {
        DesktopWindow::dismiss(view, animated, std::move(done));
    }
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

Presenter& presenter() {
    static desktop::DesktopPresenter instance;
    return instance;
}

}  // namespace pendra::platform
