/*
 * Stands in for the screen: alerts and modal views are recorded instead of drawn, and a test plays
 * the user. Each alert goes into a lasting history and a queue, and taps answer the front of that
 * queue. Shown views sit in two parallel lists, one for tests to inspect and one holding the
 * callbacks. didShow and the dismissal callback go through the main run loop, so a test must turn
 * it to see them; the other callbacks run at once.
 */
#include "platform/sim/SimPresenter.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/RunLoop.h"

namespace pendra::sim {

void SimPresenter::presentAlert(
    const platform::Alert& alert,
    std::function<void(std::size_t button, std::optional<std::string> text)> completion) {
    alerts_.push_back(alert);
    pending_.push_back(Pending{alert, std::move(completion)});
}

std::optional<std::size_t> SimPresenter::indexOf(
    const std::shared_ptr<platform::View>& view) const {
    auto it = std::find_if(presented_.begin(), presented_.end(),
                           [&](const PresentedView& shown) { return shown.view == view; });
    if (it == presented_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - presented_.begin());
}

// Both lists lose the same index, which keeps them parallel. The view is copied out before its
// entry is erased.
void SimPresenter::takeAway(std::size_t index, bool animated) {
    dismissed_.push_back(PresentedView{presented_[index].view, animated});
    presented_.erase(presented_.begin() + static_cast<std::ptrdiff_t>(index));
    presentations_.erase(presentations_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SimPresenter::present(const platform::ModalPresentation& presentation, bool animated) {
    const auto& view = presentation.view;
    // Presenting no view, or one already shown, does nothing and calls no callback.
    if (!view || indexOf(view)) return;
    presented_.push_back(PresentedView{view, animated, presentation.presentationStyle,
                                       presentation.transitionStyle});
    presentations_.push_back(presentation);
    // Set before willShow, so that callback already sees the view at full size.
    view->setFrame(platform::mainScreenBounds());
    if (presentation.willShow) presentation.willShow();
    if (presentation.didShow) platform::mainRunLoop().dispatchMain(presentation.didShow);
}

void SimPresenter::dismiss(const std::shared_ptr<platform::View>& view, bool animated,
                           std::function<void()> done) {
    if (auto index = indexOf(view)) takeAway(*index, animated);
    // Queued even when the view was not presented, so a caller waiting on it still goes on.
    if (done) platform::mainRunLoop().dispatchMain(std::move(done));
}

bool SimPresenter::simulateUserDismissal(const std::shared_ptr<platform::View>& view) {
    auto index = indexOf(view);
    if (!index ||
        presented_[*index].presentationStyle == platform::ModalPresentationStyle::FullScreen) {
        return false;
    }
    // A copy, because the entry is erased before userDidDismiss is called.
    platform::ModalPresentation presentation = presentations_[*index];
    if (presentation.userWillDismiss) presentation.userWillDismiss();
    // The delegate may have dismissed it already.
    if (auto still = indexOf(view)) takeAway(*still, true);
    if (presentation.userDidDismiss) presentation.userDidDismiss();
    return true;
}

void SimPresenter::simulateResize(const platform::Size& size) {
    // Works on a copy, because willResize may present or dismiss views and so change the list
    // being walked.
    const auto presentations = presentations_;
    for (const auto& presentation : presentations) {
        if (presentation.willResize) presentation.willResize(size);
        presentation.view->setFrame(platform::Rect{0, 0, size.width, size.height});
    }
}

// The pointer leads into the queue, so it must not be kept past the tap or reset that removes the
// alert.
const platform::Alert* SimPresenter::pendingAlert() const {
    return pending_.empty() ? nullptr : &pending_.front().alert;
}

bool SimPresenter::tapButton(std::size_t index, std::optional<std::string> text) {
    if (pending_.empty() || index >= pending_.front().alert.buttons.size()) return false;
    // Taken off first: the completion may present the next alert.
    Pending tapped = std::move(pending_.front());
    pending_.pop_front();
    std::optional<std::string> fieldText;
    // Typed text counts only when the alert has a field. With "Ann" pre-filled, no text gives
    // "Ann" and "Bob" gives "Bob".
    if (tapped.alert.textField) fieldText = text ? std::move(text) : tapped.alert.textField;
    if (tapped.completion) tapped.completion(index, std::move(fieldText));
    return true;
}

bool SimPresenter::tapButtonWithCaption(const std::string& caption,
                                        std::optional<std::string> text) {
    if (pending_.empty()) return false;
    const auto& buttons = pending_.front().alert.buttons;
    // When captions repeat, the first match is tapped.
    auto it = std::find(buttons.begin(), buttons.end(), caption);
    if (it == buttons.end()) return false;
    return tapButton(static_cast<std::size_t>(it - buttons.begin()), std::move(text));
}

void SimPresenter::reset() {
    alerts_.clear();
    pending_.clear();
    presented_.clear();
    presentations_.clear();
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
