/*
 * Drives the simulated platform's view controllers and status bar, and checks the order in which
 * appearance calls arrive. Recording controllers append to one list that the fixture shares with
 * them, and take() empties that list between steps, so an expectation covers just what happened
 * since the previous one. An animated presentation or dismissal is split in two: the "will" half
 * runs inside the call, the "did" half and the completion wait until the simulated run loop is
 * drained. The last two tests leave the list aside and read the look of the simulated status bar
 * instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ViewController.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimStatusBar.h"

namespace pendra::platform {
namespace {

using Events = std::vector<std::string>;

// Writes every appearance call it hears into a shared list, under its name.
class Recording : public ViewController, public PresentationControllerDelegate {
  public:
    // The list is held by shared pointer, so entries from several controllers land in one sequence
    // and their relative order can be compared.
    Recording(std::string name, std::shared_ptr<Events> events)
        : name_(std::move(name)), events_(std::move(events)) {}

    void viewWillAppear(bool) override { record("willAppear"); }
    void viewDidAppear(bool) override { record("didAppear"); }
    void viewWillDisappear(bool) override { record("willDisappear"); }
    void viewDidDisappear(bool) override { record("didDisappear"); }
    void viewWillTransitionToSize(const Size& size) override {
        // The sizes are cut to whole numbers to keep the entry short: 844.0 by 390.0 becomes "size
        // 844x390".
        record("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
    }
    void presentationControllerWillDismiss(ViewController& presented) override {
        // The trailing word shows that the presented controller still has its view when the
        // delegate is told; without a view the entry would end after "willDismiss ".
        record(std::string("willDismiss ") + (presented.view() ? "presented" : ""));
    }

  private:
    // Name and call are joined by a space, giving entries such as "page willAppear".
    void record(const std::string& what) { events_->push_back(name_ + " " + what); }

    std::string name_;
    std::shared_ptr<Events> events_;
};

class PlatformViewControllerTest : public ::testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
    // Work still queued by a test, such as the second half of an animated presentation, is run
    // first. Resetting the presenter before that would let the queued work act on a presenter that
    // has already been emptied.
    void TearDown() override {
        sim::runLoop().runUntilIdle();
        sim::presenter().reset();
    }

    std::shared_ptr<Recording> make(const std::string& name) {
        return std::make_shared<Recording>(name, events);
    }
    // A container holding a recording child.
    std::shared_ptr<NavigationController> container(const std::shared_ptr<ViewController>& child) {
        // The container itself records nothing, so entries seen for a presented container come
        // from the child it forwards its appearance calls to.
        auto nav = std::make_shared<NavigationController>();
        nav->setRootViewController(child);
        return nav;
    }
    // Swaps an empty list in and hands back the old content. The shared list object stays the
    // same, so controllers made earlier keep writing to it.
    Events take() { return std::exchange(*events, {}); }

    // Must stay declared above root: members are initialised in declaration order, and make()
    // copies this pointer into the new controller.
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<Recording> root = make("root");
};

TEST_F(PlatformViewControllerTest, PresentingAndDismissingTellTheContainerAndItsChildInOrder) {
    auto page = make("page");
    auto nav = container(page);
    // Setting the root controller links three things: the container to its child, the child to its
    // parent, and the child's view into the container's view.
    EXPECT_EQ(nav->rootViewController(), page);
    EXPECT_EQ(page->parentViewController(), nav);
    EXPECT_EQ(page->view()->superview(), nav->view().get());

    bool presented = false;
    // Animated, so just "willAppear" is heard before the call returns. The completion flag is
    // still false at that point and turns true when the run loop is drained.
    root->presentViewController(nav, true, [&] { presented = true; });
    EXPECT_EQ(take(), (Events{"page willAppear"}));
    EXPECT_FALSE(presented);
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(take(), (Events{"page didAppear"}));
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), nav);
    EXPECT_EQ(nav->presentingViewController(), root);
    // A child is presented by whatever presents its container.
    EXPECT_EQ(page->presentingViewController(), root);

    // A new screen size is passed through the container to its child, as a call and as a new frame
    // that fills the container.
    sim::presenter().simulateResize(Size{844, 390});
    EXPECT_EQ(take(), (Events{"page size 844x390"}));
    EXPECT_EQ(page->view()->frame, (Rect{0, 0, 844, 390}));

    // Asked of the child, the dismissal goes to the controller presenting its container.
    bool dismissed = false;
    // The page presented nothing and was not presented itself, so the request has to climb through
    // its container to root before anything can be dismissed.
    page->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_EQ(take(), (Events{"page willDisappear"}));
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(take(), (Events{"page didDisappear"}));
    EXPECT_TRUE(dismissed);
    // Both ends of the link are cleared, and the presenter holds no view any more.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(page->presentingViewController(), nullptr);
    EXPECT_TRUE(sim::presenter().presentedViews().empty());

    // Nothing to take away: the completion runs at once.
    bool nothing = false;
    root->dismissViewControllerAnimated(true, [&] { nothing = true; });
    EXPECT_TRUE(nothing);
}

TEST_F(PlatformViewControllerTest, PresentingTwiceOrWhatIsShownIsRefused) {
    auto first = make("first");
    auto second = make("second");
    // Not animated, and the run loop is not drained: the presented link must already be in place
    // for the next call to be refused.
    root->presentViewController(first, false);
    root->presentViewController(second, false);
    EXPECT_TRUE(sim::log().contains(
        "Attempt to present a view controller while this one already presents another."));
    // The refused call leaves the first presentation as it was.
    EXPECT_EQ(root->presentedViewController(), first);

    // This controller presents nothing yet, so the earlier reason for refusing cannot apply; here
    // it is the argument, already shown by root, that is turned down.
    auto other = make("other");
    other->presentViewController(first, false);
    EXPECT_TRUE(sim::log().contains("Attempt to present a view controller that is already shown."));
    EXPECT_EQ(other->presentedViewController(), nullptr);
    // One view for three attempts: neither refused call reached the presenter.
    EXPECT_EQ(sim::presenter().presentedViews().size(), 1u);
}

TEST_F(PlatformViewControllerTest, TheUserSwipingASheetAwayTellsItsDelegateFirst) {
    auto page = make("page");
    auto nav = container(page);
    // The style is chosen before presenting, since it decides whether the user may swipe the view
    // away.
    nav->modalPresentationStyle = ModalPresentationStyle::PageSheet;
    nav->setPresentationControllerDelegate(page);
    root->presentViewController(nav, true);
    sim::runLoop().runUntilIdle();
    // Drops the entries of the presentation so that the next list starts with the swipe.
    take();

    // The run loop is not drained before the entries are read: a swipe delivers the delegate call
    // and both appearance calls before it returns.
    ASSERT_TRUE(sim::presenter().simulateUserDismissal(nav->view()));
    EXPECT_EQ(take(),
              (Events{"page willDismiss presented", "page willDisappear", "page didDisappear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A full-screen controller cannot be swiped away.
    auto full = make("full");
    root->presentViewController(full, true);
    // The refused swipe leaves the presented link untouched.
    EXPECT_FALSE(sim::presenter().simulateUserDismissal(full->view()));
    EXPECT_EQ(root->presentedViewController(), full);
}

TEST_F(PlatformViewControllerTest, APresentedControllerGoesWithTheOneThatPresentsIt) {
    auto browser = make("browser");
    auto dialog = make("dialog");
    root->presentViewController(browser, true);
    sim::runLoop().runUntilIdle();
    // Builds a chain: root presents browser, and browser presents dialog. The run loop is drained
    // between the steps so that browser is fully shown before it presents.
    browser->presentViewController(dialog, true);
    sim::runLoop().runUntilIdle();
    take();
    ASSERT_EQ(sim::presenter().presentedViews().size(), 2u);

    // Root is asked once and the whole chain goes. Both "will" entries come before both "did"
    // entries, and within each pair the topmost controller, dialog, comes first.
    root->dismissViewControllerAnimated(true);
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(sim::presenter().presentedViews().empty());
    const Events heard = take();
    EXPECT_EQ(heard, (Events{"dialog willDisappear", "browser willDisappear", "dialog didDisappear",
                             "browser didDisappear"}));
    EXPECT_EQ(browser->presentedViewController(), nullptr);
    EXPECT_EQ(dialog->presentingViewController(), nullptr);
}

// A screen with a status bar look of its own.
class Styled : public ViewController {
public:
    // Both answers are fixed at construction, so a change in the bar's look comes from which
    // controller is asked and not from a changed answer.
    Styled(int style, bool hidden) : style_(style), hidden_(hidden) {}
    [[nodiscard]] int preferredStatusBarStyle() const override { return style_; }
    [[nodiscard]] bool prefersStatusBarHidden() const override { return hidden_; }

private:
    int style_;
    bool hidden_;
};

// Of the four rows, the first hands the bar to the container's root: light and shown. In the
// second the container's own bar is visible, so the container answers with the default style. A
// form sheet, or an app whose bar is not controller based, leaves the bar dark and hidden as it
// was set beforehand.
TEST_F(PlatformViewControllerTest, AFullScreenControllerDecidesTheStatusBarsLookWhileShown) {
    struct Case {
        ModalPresentationStyle presentation;
        bool controllerBased;
        bool containerBarHidden;  // then the container's root decides
        int style;                // while shown
        bool hidden;
    } cases[] = {
        {ModalPresentationStyle::FullScreen, true, true, StatusBarStyleLightContent, false},
        {ModalPresentationStyle::FullScreen, true, false, StatusBarStyleDefault, false},
        {ModalPresentationStyle::FormSheet, true, true, StatusBarStyleDarkContent, true},
        {ModalPresentationStyle::FullScreen, false, true, StatusBarStyleDarkContent, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.presentation)) + " " + std::to_string(c.controllerBased) +
                     " " + std::to_string(c.containerBarHidden));
        // Root is reused from row to row, which works because each row ends by dismissing what it
        // presented.
        sim::reset();
        auto& bar = sim::statusBar();
        bar.setViewControllerBasedAppearance(c.controllerBased);
        // Dark and hidden differs from what both full-screen, controller-based rows expect, so a
        // bar that was never updated would fail them.
        bar.setStyle(StatusBarStyleDarkContent);
        bar.setHidden(true);
        auto nav = container(std::make_shared<Styled>(StatusBarStyleLightContent, false));
        nav->navigationBarHidden = c.containerBarHidden;
        nav->modalPresentationStyle = c.presentation;
        root->presentViewController(nav, true);
        sim::runLoop().runUntilIdle();
        EXPECT_EQ(bar.style(), c.style);
        EXPECT_EQ(bar.isHidden(), c.hidden);
        // Gone, it leaves the bar as it found it.
        root->dismissViewControllerAnimated(true);
        sim::runLoop().runUntilIdle();
        EXPECT_EQ(bar.style(), StatusBarStyleDarkContent);
        EXPECT_TRUE(bar.isHidden());
    }
}

// The bar must not keep a covering screen alive. Were it to own the cover, resetting the test's
// pointer would change nothing and the light style would stay.
TEST_F(PlatformViewControllerTest, AScreenGoneWithoutBeingTakenAwayCoversTheBarNoLonger) {
    auto& bar = sim::statusBar();
    auto app = std::make_shared<Styled>(StatusBarStyleDarkContent, true);
    bar.setRootScreen(app);
    auto cover = std::make_shared<Styled>(StatusBarStyleLightContent, false);
    bar.screenDidCover(cover);
    // The update is requested by the screen underneath, yet the cover's light style wins while the
    // cover exists.
    bar.setNeedsAppearanceUpdate(*app);
    EXPECT_EQ(bar.style(), StatusBarStyleLightContent);
    cover.reset();
    // Asks again after the cover is destroyed; now the root screen's own dark, hidden look
    // applies.
    bar.setNeedsAppearanceUpdate(*app);
    EXPECT_EQ(bar.style(), StatusBarStyleDarkContent);
    EXPECT_TRUE(bar.isHidden());
}

}  // namespace
}  // namespace pendra::platform
