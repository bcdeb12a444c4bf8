/*
 * Runs modal presentation and containment over linked controllers: strong pointers lead down to
 * children and to the presented controller, weak ones lead back up. Presenting sets the links
 * first, then gives the presenter callbacks for showing, resizing and dismissal by the user.
 * Dismissal by code and by the user end in the same finishing step, which clears the links and
 * gives up the status bar. Appearance and size events go to a controller first and then to its
 * children.
 */
#include "platform/ViewController.h"

#include <utility>

#include "platform/Application.h"
#include "platform/Presenter.h"
#include "platform/StatusBar.h"
#include "platform/SystemLog.h"

namespace pendra::platform {

ViewController::ViewController() : view_(std::make_shared<View>()) {
    view_->frame = mainScreenBounds();
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto presenting = presenting_.lock()) return presenting;
    // A child inside a presented container has no link of its own, so the search climbs through
    // its parents.
    if (auto parent = parent_.lock()) return parent->presentingViewController();
    return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& controller) {
    if (!controller || controller.get() == this) return;
    // Empty unless a shared_ptr already owns this controller, so a call from a constructor would
    // leave the child without a parent.
    controller->parent_ = weak_from_this();
    children_.push_back(controller);
    controller->view()->setFrame(view_->bounds());
    controller->view()->autoresizingMask = AutoresizingFlexibleSize;
    view_->addSubview(controller->view());
}

void ViewController::tellAppearance(Appearance appearance, bool animated) {
    switch (appearance) {
        case Appearance::WillAppear: viewWillAppear(animated); break;
        case Appearance::DidAppear: viewDidAppear(animated); break;
        case Appearance::WillDisappear: viewWillDisappear(animated); break;
        case Appearance::DidDisappear: viewDidDisappear(animated); break;
    }
    // A copy, since a child's handler may add another child and invalidate the iteration. Children
    // added by this controller's own handler above are still told.
    const auto children = children_;
    for (const auto& child : children) child->tellAppearance(appearance, animated);
}

void ViewController::tellSize(const Size& size) {
    viewWillTransitionToSize(size);
    const auto children = children_;
    for (const auto& child : children) child->tellSize(size);
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller) return;
    // Stays set until a dismissal has finished, so presenting is also refused while the old
    // controller is on its way out.
    if (presented_) {
        systemLog().write("Attempt to present a view controller while this one already presents "
                          "another.");
        return;
    }
    if (controller->presentingViewController() || controller->parentViewController()) {
        systemLog().write("Attempt to present a view controller that is already shown.");
        return;
    }
    // Both links are in place before the presenter is called, so its callbacks can rely on them.
    // This one also keeps the controller alive while it is shown.
    presented_ = controller;
    controller->presenting_ = weak_from_this();

    // The callbacks hold the controller weakly, so keeping them does not prolong its life.
    std::weak_ptr<ViewController> weak = controller;
    ModalPresentation presentation;
    presentation.view = controller->view();
    presentation.presentationStyle = controller->modalPresentationStyle;
    presentation.transitionStyle = controller->modalTransitionStyle;
    presentation.willShow = [weak, animated] {
        auto shown = weak.lock();
        if (!shown) return;
        if (shown->modalPresentationStyle == ModalPresentationStyle::FullScreen &&
            !shown->coversStatusBar_) {
            // The flag makes the claim on the status bar happen once and tells finishDismissal to
            // release it. The claim precedes viewWillAppear.
            shown->coversStatusBar_ = true;
            statusBar().screenDidCover(shown);
        }
        shown->tellAppearance(Appearance::WillAppear, animated);
    };
    presentation.didShow = [weak, animated, completion = std::move(completion)] {
        if (auto shown = weak.lock()) shown->tellAppearance(Appearance::DidAppear, animated);
        // Runs even when the controller is gone by then.
        if (completion) completion();
    };
    presentation.userWillDismiss = [weak] {
        auto shown = weak.lock();
        if (!shown) return;
        if (auto delegate = shown->presentationControllerDelegate()) {
            delegate->presentationControllerWillDismiss(*shown);
        }
        // Only announces the departure; the links stay until userDidDismiss.
        shown->tellAppearance(Appearance::WillDisappear, true);
    };
    presentation.userDidDismiss = [weak] {
        auto shown = weak.lock();
        if (!shown) return;
        if (auto presenting = shown->presenting_.lock()) presenting->finishDismissal(shown, true);
    };
    presentation.willResize = [weak](const Size& size) {
        if (auto shown = weak.lock()) shown->tellSize(size);
    };
    presenter().present(presentation, animated);
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    // Looks in order at what this controller presents, its parent, then its presenter. If A
    // presents container N holding C, a call on C goes to N, which presents nothing and has no
    // parent, so A takes N away.
    if (presented_) {
        dismissPresented(animated, std::move(completion));
        return;
    }
    if (auto parent = parent_.lock()) {
        parent->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    if (auto presenting = presenting_.lock()) {
        presenting->dismissPresented(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    auto presented = presented_;
    // A second request during a dismissal starts nothing new, and its completion runs at once,
    // without waiting for the first to end.
    if (!presented || dismissing_) {
        if (completion) completion();
        return;
    }
    // What the presented controller presents goes with it.
    if (presented->presented_) presented->dismissPresented(false, {});
    // Set before the event goes out, so a viewWillDisappear handler that dismisses again is
    // stopped by the check above.
    dismissing_ = true;
    presented->tellAppearance(Appearance::WillDisappear, animated);
    std::weak_ptr<ViewController> self = weak_from_this();
    // The callback holds the presented controller strongly so it can still hear DidDisappear, but
    // this one weakly; completion runs either way.
    presenter().dismiss(presented->view(), animated,
                        [self, presented, animated, completion = std::move(completion)] {
                            if (auto presenting = self.lock()) {
                                presenting->finishDismissal(presented, animated);
                            }
                            if (completion) completion();
                        });
}

void ViewController::finishDismissal(const std::shared_ptr<ViewController>& presented,
                                     bool animated) {
    // Ignores a repeated report, which would otherwise send DidDisappear twice or drop a
    // controller presented since.
    if (presented_ != presented) return;
    // Callers pass a shared pointer of their own; a reference to presented_ itself would be empty
    // after this. Clearing the links before DidDisappear lets its handler present again.
    presented_.reset();
    presented->presenting_.reset();
    dismissing_ = false;
    // Reads and clears the flag in one step, so only a controller that claimed the status bar
    // releases it, and only once.
    if (std::exchange(presented->coversStatusBar_, false)) statusBar().screenDidUncover(presented.get());
    presented->tellAppearance(Appearance::DidDisappear, animated);
}

int NavigationController::preferredStatusBarStyle() const {
    auto root = rootViewController();
    // The root is asked only when the bar is hidden and a root exists; otherwise the container's
    // own style applies.
    return navigationBarHidden && root ? root->preferredStatusBarStyle()
                                       : ViewController::preferredStatusBarStyle();
}

bool NavigationController::prefersStatusBarHidden() const {
    auto root = rootViewController();
    return navigationBarHidden && root ? root->prefersStatusBarHidden()
                                       : ViewController::prefersStatusBarHidden();
}

void NavigationController::setRootViewController(const std::shared_ptr<ViewController>& root) {
    // The root is simply the first child, so it fills the container and hears its events.
    addChildViewController(root);
}

}  // namespace pendra::platform
