/*
 * Keeps a stack of covering screens above the root screen and applies the wishes of the top one.
 * Covering pushes an entry with the look found; uncovering cuts the stack there and applies what
 * is then on top.
 */
#include "platform/StatusBar.h"

#include <algorithm>

namespace pendra::platform {

void StatusBar::setNeedsAppearanceUpdate(const StatusBarAppearance& screen) {
    if (!controllerBased_) return;
    // A screen gone without being taken away covers nothing.
    std::erase_if(coverings_, [](const Covering& c) { return c.screen.expired(); });
    if (!coverings_.empty() && coverings_.back().identity != &screen) return;
    apply(screen);
}

void StatusBar::screenDidCover(const std::shared_ptr<const StatusBarAppearance>& screen) {
    if (!screen) return;
    // Reads the current look before apply overwrites it.
    coverings_.push_back(Covering{screen, screen.get(), style(), isHidden()});
    if (controllerBased_) apply(*screen);
}

void StatusBar::screenDidUncover(const StatusBarAppearance* screen) {
    auto it = std::find_if(coverings_.begin(), coverings_.end(),
                           [screen](const Covering& c) { return c.identity == screen; });
    if (it == coverings_.end()) return;
    // Copied because the erase destroys the entry, whose saved look may be needed below.
    const Covering gone = *it;
    // What it covered in turn goes with it.
    coverings_.erase(it, coverings_.end());
    if (!controllerBased_) return;
    // An expired screen locks to null, so the saved look is used then too.
    auto top = coverings_.empty() ? rootScreen_.lock() : coverings_.back().screen.lock();
    if (top) {
        apply(*top);
    } else {
        setStyle(gone.style);
        setHidden(gone.hidden);
    }
}

void StatusBar::resetScreens() {
    controllerBased_ = true;
    rootScreen_.reset();
    coverings_.clear();
}

}  // namespace pendra::platform
