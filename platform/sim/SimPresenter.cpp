#include "platform/sim/SimPresenter.h"

#include <algorithm>

namespace pendra::sim {

void SimPresenter::presentAlert(
    const platform::Alert& alert,
    std::function<void(std::size_t button, std::optional<std::string> text)> completion) {
    alerts_.push_back(alert);
    pending_.push_back(Pending{alert, std::move(completion)});
}

void SimPresenter::presentView(const std::shared_ptr<platform::View>& view, bool animated) {
    if (!view) return;
    presented_.push_back(PresentedView{view, animated});
}

void SimPresenter::dismissView(const std::shared_ptr<platform::View>& view, bool animated) {
    auto it = std::find_if(presented_.begin(), presented_.end(),
                           [&](const PresentedView& shown) { return shown.view == view; });
    if (it == presented_.end()) return;
    presented_.erase(it);
    dismissed_.push_back(PresentedView{view, animated});
}

const platform::Alert* SimPresenter::pendingAlert() const {
    return pending_.empty() ? nullptr : &pending_.front().alert;
}

bool SimPresenter::tapButton(std::size_t index, std::optional<std::string> text) {
    if (pending_.empty() || index >= pending_.front().alert.buttons.size()) return false;
    // Taken off first: the completion may present the next alert.
    Pending tapped = std::move(pending_.front());
    pending_.pop_front();
    std::optional<std::string> fieldText;
    if (tapped.alert.textField) fieldText = text ? std::move(text) : tapped.alert.textField;
    if (tapped.completion) tapped.completion(index, std::move(fieldText));
    return true;
}

bool SimPresenter::tapButtonWithCaption(const std::string& caption,
                                        std::optional<std::string> text) {
    if (pending_.empty()) return false;
    const auto& buttons = pending_.front().alert.buttons;
    auto it = std::find(buttons.begin(), buttons.end(), caption);
    if (it == buttons.end()) return false;
    return tapButton(static_cast<std::size_t>(it - buttons.begin()), std::move(text));
}

void SimPresenter::reset() {
    alerts_.clear();
    pending_.clear();
    presented_.clear();
    dismissed_.clear();
}

SimPresenter& presenter() {
    static SimPresenter instance;
    return instance;
}

}  // namespace pendra::sim

namespace pendra::platform {

Presenter& presenter() { return sim::presenter(); }

}  // namespace pendra::platform
