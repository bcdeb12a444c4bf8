/*
 * Keeps a tree of views consistent: a superview owns its subviews through shared pointers, while
 * each subview holds a plain back pointer that adding, removing and destroying views must keep in
 * step. The subview list runs from back to front. Size changes travel down the tree, a parent
 * adjusting its direct children one axis at a time and each resized child doing the same to its
 * own. Status bar taps also walk downwards, whereas safe-area insets are found by climbing to the
 * root and measuring against its window.
 */
#include "platform/View.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "platform/Application.h"

namespace pendra::platform {

namespace {

// One axis of a subview: margin before, size, margin after, which of them may change, and
// the change of the superview's size to share among those.
void resizeAxis(double& origin, double& size, double oldSuper, double delta, bool flexibleBefore,
                bool flexibleSize, bool flexibleAfter) {
    // Taken before origin and size change; negative when the subview reaches past the superview's
    // far edge.
    const double after = oldSuper - origin - size;
    const int flexibleCount = int(flexibleBefore) + int(flexibleSize) + int(flexibleAfter);
    if (flexibleCount == 0 || delta == 0) return;
    // With origin 10, size 60 and 30 after in a superview of 100 that grows by 50, flexible size
    // and after give a total of 90: size gains 50 * 60 / 90, about 33.3. The margin after is not
    // stored; it gets the remaining 16.7 by itself.
    double total = (flexibleBefore ? origin : 0) + (flexibleSize ? size : 0) +
                   (flexibleAfter ? after : 0);
    auto share = [&](double part) {
        // Flexible parts adding up to nothing have no proportions, so they share evenly: a
        // zero-width view flexible only in width, in a superview growing from 0 to 320, becomes
        // 320 wide.
        return total > 0 ? delta * part / total : delta / flexibleCount;
    };
    double before = flexibleBefore ? share(origin) : 0;
    double grow = flexibleSize ? share(size) : 0;
    origin += before;
    // Shrinking stops at zero and the excess is forgotten, so growing the superview back need not
    // restore the old size.
    size = std::max(0.0, size + grow);
}

}  // namespace

void View::setFrame(const Rect& newFrame) {
    const Size old{frame.width, frame.height};
    frame = newFrame;
    const double dw = newFrame.width - old.width;
    const double dh = newFrame.height - old.height;
    // Subview frames are relative to this view, so a mere move leaves them alone.
    if ((dw == 0 && dh == 0) || !autoresizesSubviews) return;
    for (const auto& child : subviews_) {
        // Worked out on a copy: the child's own setFrame must still find its old size, or it would
        // see no change and not resize its subviews.
        Rect f = child->frame;
        const unsigned mask = child->autoresizingMask;
        resizeAxis(f.x, f.width, old.width, dw, mask & AutoresizingFlexibleLeftMargin,
                   mask & AutoresizingFlexibleWidth, mask & AutoresizingFlexibleRightMargin);
        resizeAxis(f.y, f.height, old.height, dh, mask & AutoresizingFlexibleTopMargin,
                   mask & AutoresizingFlexibleHeight, mask & AutoresizingFlexibleBottomMargin);
        if (f != child->frame) child->setFrame(f);
    }
}

std::shared_ptr<BarButtonItem> BarButtonItem::done(std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->kind = Kind::Done;
    item->style = Style::Done;
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::titled(std::string title, Style style,
                                                     std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->kind = Kind::Titled;
    item->style = style;
    item->title = std::move(title);
    item->action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    auto item = std::make_shared<BarButtonItem>();
    item->kind = Kind::FlexibleSpace;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>();
    item->kind = Kind::FixedSpace;
    item->width = width;
    return item;
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    if (hidesWhenStopped) hidden = false;
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped) hidden = true;
}

View::~View() {
    // Subviews with other owners live on, and their plain back pointers would dangle.
    for (const auto& child : subviews_) child->superview_ = nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    auto keep = view;  // removing from the old parent may drop the last other reference
    // Detaching first keeps a view in one list at a time; adding it again to the same superview
    // moves it to the front.
    keep->removeFromSuperview();
    keep->superview_ = this;
    subviews_.push_back(std::move(keep));
}

void View::animateAlpha(double to, double duration) {
    // Shared by all views; the first animation gets 1, which leaves 0 for a default
    // AlphaAnimation.
    static std::atomic<std::uint64_t> serials{0};
    // The old alpha must be recorded before it is overwritten. Since alpha takes its final value
    // at once, an animation asked for during another starts from the earlier target.
    lastAlphaAnimation_ = AlphaAnimation{alpha, to, duration, ++serials};
    alpha = to;
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moves one view and keeps the order of the rest: a, b, c, d with c sent back becomes c, a, b,
    // d.
    std::rotate(subviews_.begin(), it, it + 1);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    std::rotate(it, it + 1, subviews_.end());
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    superview_ = nullptr;
    // This may release the last reference and destroy this view, so superview_ is cleared
    // beforehand and no member is touched afterwards.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
}

namespace {

void offerStatusBarTap(View& view) {
    // A hidden or fully transparent view shuts out its whole subtree.
    if (view.hidden || view.alpha <= 0) return;
    if (auto* scroll = dynamic_cast<ScrollView*>(&view); scroll && scroll->scrollsToTop) {
        auto delegate = scroll->delegate();
        if (!delegate || delegate->scrollViewShouldScrollToTop(*scroll)) scroll->scrollToTop();
    }
    // A delegate may change the tree it is asked from.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) offerStatusBarTap(*subview);
}

}  // namespace

void scrollToTopOnStatusBarTap(View& root) { offerStatusBarTap(root); }

void scrollToTopOnStatusBarTap(const std::vector<TappableLayer>& layers) {
    auto first = std::find_if(layers.rbegin(), layers.rend(),
                              [](const TappableLayer& layer) { return layer.fullScreen; });
    // base() of a reverse iterator points one past the element found, hence the step back. For
    // full, sheet, full, sheet the walk starts at the third layer; with no full-screen layer it
    // starts at the lowest.
    for (auto it = first == layers.rend() ? layers.begin() : std::prev(first.base());
         it != layers.end(); ++it) {
        if (it->view) offerStatusBarTap(*it->view);
    }
}

EdgeInsets safeAreaInsets(const View& view) {
    Point origin{view.frame.x, view.frame.y};
    const View* root = &view;
    while (const View* parent = root->superview()) {
        origin.x += parent->frame.x;
        origin.y += parent->frame.y;
        root = parent;
    }
    const Rect window = windowBoundsOf(*root);
    // An all-zero rectangle stands for a view in no window.
    if (window == Rect{}) return EdgeInsets{};
    // The root view lies at its window's origin.
    origin.x -= root->frame.x;
    origin.y -= root->frame.y;
    const EdgeInsets screen = screenSafeAreaInsets();
    auto inset = [](double screenInset, double distance, double length) {
        // A top inset of 47 leaves 27 for a view 20 below the edge and 0 for one 60 below. The
        // result is capped at the view's own length, itself held at 0 or more because std::clamp
        // needs ordered bounds.
        return std::clamp(screenInset - distance, 0.0, std::max(0.0, length));
    };
    return EdgeInsets{
        inset(screen.top, origin.y, view.frame.height),
        inset(screen.left, origin.x, view.frame.width),
        inset(screen.bottom, window.height - origin.y - view.frame.height, view.frame.height),
        inset(screen.right, window.width - origin.x - view.frame.width, view.frame.width),
    };
}

}  // namespace pendra::platform
