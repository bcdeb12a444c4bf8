#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/View.h"

namespace pendra::platform {

struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    // Present: the alert has one text field, pre-filled with this text.
    std::optional<std::string> textField;
};

// Modal presentation over the app's window.
class Presenter {
public:
    virtual ~Presenter() = default;
    // The completion gets the index of the tapped button and the text field's text; it runs
    // exactly once, before the alert is dismissed.
    virtual void presentAlert(const Alert& alert,
                              std::function<void(std::size_t button,
                                                 std::optional<std::string> text)> completion) = 0;
    // Shows a view over the current content (a child window, a browser).
    virtual void presentView(const std::shared_ptr<View>& view, bool animated) = 0;
    virtual void dismissView(const std::shared_ptr<View>& view, bool animated) = 0;
};

// Chosen at link time.
Presenter& presenter();

}  // namespace pendra::platform
