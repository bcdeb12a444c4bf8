/*
 * Checks how a view passes a change of its size down to its subviews by their autoresizing masks,
 * and how the link from a subview to its superview ends. The tests assign the frame field directly
 * to lay out a starting position, then call setFrame() for the change itself, as that is the call
 * expected to resize the subviews.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/View.h"

namespace pendra::platform {
namespace {

// Width grows by 100 and height shrinks by 50, and the flexible parts of an axis share the change
// by their old sizes. With both side margins flexible, left 10 and right 10 take 50 each, so x
// goes from 10 to 60. With width 50 and right margin 50, the width becomes 100; with width 95 and
// right margin 0, the width takes all 100 and becomes 195. If the flexible parts are all 0, they
// split evenly, 50 each.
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
        child->frame = c.before;
        child->autoresizingMask = c.mask;
        parent->addSubview(child);
        // The child is already attached with its mask set, so this single call must place it.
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
    grandchild->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin;
    parent->addSubview(child);
    child->addSubview(grandchild);

    parent->setFrame(Rect{0, 0, 300, 200});
    EXPECT_EQ(child->frame, (Rect{0, 0, 300, 200}));
    // The top margin of 80 takes the whole 100 the child gained in height, giving y 180, while the
    // height stays 20.
    EXPECT_EQ(grandchild->frame, (Rect{0, 180, 300, 20}));

    // Only the origin differs from the last frame. Subview frames are relative to their superview,
    // so they must stay as they are.
    parent->setFrame(Rect{50, 50, 300, 200});
    EXPECT_EQ(child->frame, (Rect{0, 0, 300, 200}));
    EXPECT_EQ(grandchild->frame, (Rect{0, 180, 300, 20}));
}

TEST(ViewTest, AViewOutlivingItsSuperviewHasNoneAndCanBeAddedElsewhere) {
    // A browser's view stays while the container it was shown in goes away; shown again, it
    // moves to a new container.
    auto child = std::make_shared<View>();
    {
        auto container = std::make_shared<View>();
        container->addSubview(child);
        EXPECT_EQ(child->superview(), container.get());
    }
    // The block held the container's only shared pointer, so the container is destroyed by now
    // while child lives on. superview() has to give null here, not the address of a dead view.
    EXPECT_EQ(child->superview(), nullptr);
    auto next = std::make_shared<View>();
    next->addSubview(child);
    EXPECT_EQ(child->superview(), next.get());
    ASSERT_EQ(next->subviews().size(), 1u);
    child->removeFromSuperview();
    EXPECT_TRUE(next->subviews().empty());
}

}  // namespace
}  // namespace pendra::platform
