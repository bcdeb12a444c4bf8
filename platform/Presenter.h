#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/View.h"
#include "platform/ViewController.h"

namespace pendra::platform {

struct Alert {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    // Present: the alert has one text field, pre-filled with this text.
    std::optional<std::string> textField;
};

// A view shown modally over the key window, with what the platform tells of it. Every
// callback runs on the main thread and may be empty.
struct ModalPresentation {
    std::shared_ptr<View> view;
    ModalPresentationStyle presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle = ModalTransitionStyle::CoverVertical;
    // The view has its frame and is about to be shown.
    std::function<void()> willShow;
    // The view is shown (after its transition when animated).
    std::function<void()> didShow;
    // The user is taking a sheet away (only sheets can be); the view is still shown.
    std::function<void()> userWillDismiss;
    // The user's dismissal has ended: the platform has taken the view away.
    std::function<void()> userDidDismiss;
    // The view is about to take a new size (the window changed).
    std::function<void(const Size&)> willResize;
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
    // Shows a view over the current content (a child window, a browser): full screen, no
    // transition but a fade when animated.
    void presentView(const std::shared_ptr<View>& view, bool animated) {
        ModalPresentation presentation;
        presentation.view = view;
        presentation.transitionStyle = ModalTransitionStyle::CrossDissolve;
        present(presentation, animated);
    }
    void dismissView(const std::shared_ptr<View>& view, bool animated) {
        dismiss(view, animated, {});
    }

    // Shows the presentation's view over the key window; its frame is set by the platform
    // (the window's bounds, or a sheet's). A view presented already is left as it is.
    virtual void present(const ModalPresentation& presentation, bool animated) = 0;
    // Takes a presented view away; done runs once it has gone (at once, on a later turn, for
    // a view that is not presented). Neither userWillDismiss nor userDidDismiss is called.
    virtual void dismiss(const std::shared_ptr<View>& view, bool animated,
                         std::function<void()> done) = 0;
};

// Chosen at link time.
Presenter& presenter();

}  // namespace pendra::platform
