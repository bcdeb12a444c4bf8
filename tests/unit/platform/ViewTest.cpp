/*
 * Checks the geometry of the view tree: how a superview's new size is shared out among its
 * subviews, how views attach and detach, which scroll views a status bar tap scrolls, and how much
 * of the screen's safe area reaches a view. Trees are built by hand with addSubview, one call
 * changes or queries them, and the resulting frames, offsets or insets are compared. The safe area
 * test alone goes through the simulated screen and a window; the others work on plain views.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/View.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"

namespace pendra::platform {
namespace {

// The change in size goes to the flexible parts in proportion to their old sizes. With both side
// margins flexible at 10 and 10, the extra 100 splits into 50 and 50 and x moves from 10 to 60.
// With a width of 95 and a right margin of 0, the width takes all of it and becomes 195. Where the
// flexible parts are all zero they share equally, so a width of 0 becomes 50.
TEST(ViewTest, SubviewsShareASizeChangeByTheirMasks) {
    struct Case {
        const char* what;
        unsigned mask;
        Rect before;
        Rect after;
    };
    // The superview goes from 100 by 100 to 200 by 50.
    const std::vector<Case> cases = {
        {"no mask keeps place and size", AutoresizingNone, {10, 10, 80, 20}, {10, 10, 80, 20}},
        {"flexible width", AutoresizingFlexibleWidth, {10, 10, 80, 20}, {10, 10, 180, 20}},
        {"flexible left margin",
         AutoresizingFlexibleLeftMargin,
         {10, 10, 80, 20},
         {110, 10, 80, 20}},
        {"both side margins share in proportion",
         AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin,
         {10, 10, 80, 20},
         {60, 10, 80, 20}},
        {"width and right margin by their sizes",
         AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
         {0, 0, 50, 20},
         {0, 0, 100, 20}},
        {"width and an empty right margin",
         AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
         {5, 0, 95, 20},
         {5, 0, 195, 20}},
        {"flexible top margin follows the bottom",
         AutoresizingFlexibleTopMargin,
         {0, 56, 100, 44},
         {0, 6, 100, 44}},
        {"flexible height shrinks, never below zero",
         AutoresizingFlexibleHeight,
         {0, 0, 100, 30},
         {0, 0, 100, 0}},
        {"all margins keep it centred",
         AutoresizingFlexibleMargins,
         {40, 40, 20, 20},
         {90, 15, 20, 20}},
        {"nothing to share in proportion: equal parts",
         AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
         {100, 0, 0, 20},
         {100, 0, 50, 20}},
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<View>();
        parent->frame = Rect{0, 0, 100, 100};
        auto child = std::make_shared<View>();
        // Frame and mask are in place before the child is added, so the resize below starts from
        // exactly these values.
        child->frame = c.before;
        child->autoresizingMask = c.mask;
        parent->addSubview(child);
        // Width grows by 100 while height shrinks by 50, so one call covers both directions. For
        // the centred row, x goes from 40 to 90 and y from 40 to 15.
        parent->setFrame(Rect{0, 0, 200, 50});
        EXPECT_EQ(child->frame, c.after) << c.what;
    }
}

TEST(ViewTest, ResizingReachesGrandchildrenAndAMoveAloneResizesNothing) {
    auto parent = std::make_shared<View>();
    parent->frame = Rect{0, 0, 100, 100};
    auto child = std::make_shared<View>();
    child->frame = Rect{0, 0, 100, 100};
    child->autoresizingMask = AutoresizingFlexibleSize;
    auto grandchild = std::make_shared<View>();
    grandchild->frame = Rect{0, 80, 100, 20};
    // With the height fixed and the top margin flexible, the view sticks to the bottom edge.
    grandchild->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin;
    parent->addSubview(child);
    child->addSubview(grandchild);

    // The child grows by 200 by 100, and that change is passed on: the grandchild's width becomes
    // 300 and its y goes from 80 to 180.
    parent->setFrame(Rect{0, 0, 300, 200});
    EXPECT_EQ(child->frame, (Rect{0, 0, 300, 200}));
    EXPECT_EQ(grandchild->frame, (Rect{0, 180, 300, 20}));

    // Same size at another origin. Subview frames are relative to their superview, so nothing
    // below it may change.
    parent->setFrame(Rect{50, 50, 300, 200});
    EXPECT_EQ(child->frame, (Rect{0, 0, 300, 200}));
    EXPECT_EQ(grandchild->frame, (Rect{0, 180, 300, 20}));
}

TEST(ViewTest, AViewOutlivingItsSuperviewHasNoneAndCanBeAddedElsewhere) {
    // A browser's view stays while the container it was shown in goes away; shown again, it
    // moves to a new container.
    auto child = std::make_shared<View>();
    {
        // The sole owner of the container is this pointer, so the container is destroyed at the
        // closing brace while the child lives on.
        auto container = std::make_shared<View>();
        container->addSubview(child);
        EXPECT_EQ(child->superview(), container.get());
    }
    // The link upwards must be cleared when the superview dies, or the child would point at a
    // destroyed view.
    EXPECT_EQ(child->superview(), nullptr);
    auto next = std::make_shared<View>();
    next->addSubview(child);
    EXPECT_EQ(child->superview(), next.get());
    // Added once, and with no remains of the earlier container.
    ASSERT_EQ(next->subviews().size(), 1u);
    child->removeFromSuperview();
    EXPECT_TRUE(next->subviews().empty());
}

// Answers a tap as told and counts the times it was asked.
class TapDelegate : public ScrollViewDelegate {
public:
    explicit TapDelegate(bool agree) : agree_(agree) {}
    bool scrollViewShouldScrollToTop(ScrollView&) override {
        ++asked;
        return agree_;
    }
    // Counts the questions whatever the answer, so a test can tell a refusal from never having
    // been asked.
    int asked = 0;

private:
    bool agree_;
};

TEST(ViewTest, AStatusBarTapIsOfferedToShownScrollViewsThatScrollToTheTop) {
    auto root = std::make_shared<View>();
    // Scroll views start at offset (5, 300) with a top inset of 10. Scrolled to the top, the
    // offset is (5, -10): y becomes minus the inset and x is kept.
    auto make = [&](View& parent, bool scrollsToTop, std::shared_ptr<TapDelegate> delegate) {
        auto scroll = std::make_shared<ScrollView>();
        scroll->scrollsToTop = scrollsToTop;
        scroll->contentInset.top = 10;
        scroll->contentOffset = Point{5, 300};
        scroll->setDelegate(delegate);
        parent.addSubview(scroll);
        return scroll;
    };
    // The agreeing delegate is shared by three scroll views. Its final count of 1 shows that the
    // one switched off and the one under a hidden parent were not even asked.
    auto refusing = std::make_shared<TapDelegate>(false);
    auto agreeing = std::make_shared<TapDelegate>(true);
    auto refused = make(*root, true, refusing);
    // Its parent refuses the tap, which must not stop the search from going on to the scroll views
    // inside.
    auto scrolled = make(*refused, true, agreeing);  // inside another scroll view
    // Without a delegate there is nobody to refuse, so the view scrolls.
    auto plain = make(*root, true, nullptr);
    auto off = make(*root, false, agreeing);
    auto hiddenParent = std::make_shared<View>();
    // The scroll view below is not hidden itself; a hidden ancestor is enough to leave it out.
    hiddenParent->hidden = true;
    root->addSubview(hiddenParent);
    auto underHidden = make(*hiddenParent, true, agreeing);

    scrollToTopOnStatusBarTap(*root);
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_EQ(agreeing->asked, 1);
    EXPECT_EQ(refused->contentOffset, (Point{5, 300}));
    EXPECT_EQ(scrolled->contentOffset, (Point{5, -10}));
    EXPECT_EQ(plain->contentOffset, (Point{5, -10}));
    EXPECT_EQ(off->contentOffset, (Point{5, 300}));
    EXPECT_EQ(underHidden->contentOffset, (Point{5, 300}));
}

// An inset is the screen's inset less the view's distance from that edge, not below zero. In the
// second row the view starts at 20 + 10 = 30, so 47 - 30 = 17 is left at the top, and its bottom
// at 130 is too far up for the lower 34. The last row caps the top inset at the view's height of
// 30.
TEST(ViewTest, SafeAreaInsetsAreTheScreensLessTheViewsDistanceFromItsEdges) {
    sim::reset();
    // Set on the simulated screen before the window is made, so the window has these insets from
    // the start.
    sim::setScreenSafeAreaInsets(EdgeInsets{47, 0, 34, 0});
    auto window = createWindow(Rect{0, 0, 390, 844});
    auto root = std::make_shared<View>();
    root->frame = Rect{0, 0, 390, 844};
    window->setRootView(root);
    struct Case {
        Rect container, view;
        EdgeInsets insets;
    } cases[] = {
        {{0, 0, 390, 844}, {0, 0, 390, 844}, {47, 0, 34, 0}},
        {{0, 20, 390, 824}, {0, 10, 390, 100}, {17, 0, 0, 0}},
        {{0, 0, 390, 844}, {0, 47, 390, 797}, {0, 0, 34, 0}},
        {{0, 700, 390, 144}, {0, 0, 390, 144}, {0, 0, 34, 0}},
        {{0, 0, 390, 844}, {0, 0, 390, 30}, {30, 0, 0, 0}},  // never past the view
    };
    for (const auto& c : cases) {
        auto container = std::make_shared<View>();
        container->frame = c.container;
        auto view = std::make_shared<View>();
        view->frame = c.view;
        container->addSubview(view);
        root->addSubview(container);
        EXPECT_EQ(safeAreaInsets(*view), c.insets);
        // Takes the pair out of the window while the view keeps its superview: being in some tree
        // is not enough, the tree has to hang in a window.
        container->removeFromSuperview();
        // Outside any window there is none.
        EXPECT_EQ(safeAreaInsets(*view), EdgeInsets{});
    }
    // There is no fixture to clean up here, so the insets are cleared by hand to keep them from
    // later tests.
    sim::reset();
}

}  // namespace
}  // namespace pendra::platform
