#include "plugins/inappbrowser/PDRWKInAppBrowser.h"

#include "bridge/PDRPluginRegistry.h"

namespace pendra {

const ActionTable& PDRWKInAppBrowser::actionTable() {
    static const ActionTable table = ActionTable::of<PDRWKInAppBrowser>({}, &PDRPlugin::actionTable());
    return table;
}

void registerInappbrowserPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PDRWKInAppBrowser>("PDRWKInAppBrowser");
}

}  // namespace pendra
