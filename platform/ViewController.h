#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/StatusBar.h"
#include "platform/View.h"

namespace pendra::platform {

// Interface orientation masks, one bit per orientation as the platform numbers them.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
    InterfaceOrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

enum class ModalPresentationStyle : int { FullScreen = 0, PageSheet = 1, FormSheet = 2 };
enum class ModalTransitionStyle : int { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2 };

class ViewController;

// Told when the user starts taking a presented sheet away (swiping it down on the phone).
class PresentationControllerDelegate {
public:
    virtual ~PresentationControllerDelegate() = default;
    virtual void presentationControllerWillDismiss(ViewController& presented) = 0;
};

// A screen of the app: a view and its appearance events, presenting others modally. The
// presentation rules live here; the platform's presenter only shows and hides the views.
// Main thread only.
class ViewController : public StatusBarAppearance,
                       public std::enable_shared_from_this<ViewController> {
public:
    // The view starts with the main screen's bounds, as a full-screen controller's does.
    ViewController();
    ~ViewController() override = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    [[nodiscard]] const std::shared_ptr<View>& view() const { return view_; }

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    // The platform may inset scroll views under bars; the core only records the wish.
    bool automaticallyAdjustsScrollViewInsets = true;

    // The delegate of this controller's presentation (held weakly).
    void setPresentationControllerDelegate(std::weak_ptr<PresentationControllerDelegate> delegate) {
        presentationDelegate_ = std::move(delegate);
    }
    [[nodiscard]] std::shared_ptr<PresentationControllerDelegate> presentationControllerDelegate()
        const {
        return presentationDelegate_.lock();
    }

    // Shows controller over this one; completion runs once it has appeared. Refused, with a
    // log line, while this controller already presents one or controller is shown elsewhere.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Takes away the controller this one presents; presenting none, asks the controller that
    // presents this one (or its container) to take it away. completion runs once it has gone,
    // or at once when there is nothing to take away.
    virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const {
        return presented_;
    }
    // The controller presenting this one or the container it sits in; none when not presented.
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const;
    [[nodiscard]] std::shared_ptr<ViewController> parentViewController() const {
        return parent_.lock();
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return children_;
    }

    // Appearance, called by the presentation machinery; containers pass them to their children.
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // The view is about to take this size (the window is resized or rotated).
    virtual void viewWillTransitionToSize(const Size& size) { (void)size; }

    [[nodiscard]] virtual bool shouldAutorotate() const { return true; }
    [[nodiscard]] virtual unsigned supportedInterfaceOrientations() const {
        return InterfaceOrientationMaskAllButUpsideDown;
    }

protected:
    // Makes controller a child: its view fills this one's and it hears this one's appearance.
    void addChildViewController(const std::shared_ptr<ViewController>& controller);

private:
    enum class Appearance { WillAppear, DidAppear, WillDisappear, DidDisappear };
    void tellAppearance(Appearance appearance, bool animated);
    void tellSize(const Size& size);
    void dismissPresented(bool animated, std::function<void()> completion);
    void finishDismissal(const std::shared_ptr<ViewController>& presented, bool animated);

    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::weak_ptr<PresentationControllerDelegate> presentationDelegate_;
    bool dismissing_ = false;
    // Shown full screen, this controller decides how the status bar looks until it goes.
    bool coversStatusBar_ = false;
};

// A container showing one root controller (and no bar of its own when the bar is hidden).
class NavigationController : public ViewController {
public:
    // Without a bar of its own, the root controller decides the status bar's look.
    [[nodiscard]] int preferredStatusBarStyle() const override;
    [[nodiscard]] bool prefersStatusBarHidden() const override;

    // Call after construction (a shared_ptr must own this controller).
    void setRootViewController(const std::shared_ptr<ViewController>& root);
    [[nodiscard]] std::shared_ptr<ViewController> rootViewController() const {
        return childViewControllers().empty() ? nullptr : childViewControllers().front();
    }
    bool navigationBarHidden = false;
};

}  // namespace pendra::platform
