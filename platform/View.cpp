#include "platform/View.h"

#include <algorithm>
#include <atomic>

namespace pendra::platform {

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    auto keep = view;  // removing from the old parent may drop the last other reference
    keep->removeFromSuperview();
    keep->superview_ = this;
    subviews_.push_back(std::move(keep));
}

void View::animateAlpha(double to, double duration) {
    static std::atomic<std::uint64_t> serials{0};
    lastAlphaAnimation_ = AlphaAnimation{alpha, to, duration, ++serials};
    alpha = to;
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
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
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
}

}  // namespace pendra::platform
