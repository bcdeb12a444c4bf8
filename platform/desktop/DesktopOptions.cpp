#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

namespace {
DesktopOptions& storage() {
    static DesktopOptions options;
    return options;
}
}  // namespace

void setDesktopOptions(const DesktopOptions& options) { storage() = options; }

const DesktopOptions& desktopOptions() { return storage(); }

}  // namespace pendra::desktop
