/*
 * Both actions cast the plug-in's view controller to PDRViewController to switch its launch
 * screen, and do nothing when the cast gives null.
 */
#include "host/PDRLaunchScreen.h"

#include "host/PDRViewController.h"

namespace pendra {

void PDRLaunchScreen::show(const PDRInvokedUrlCommand&) {
    if (auto host = std::dynamic_pointer_cast<PDRViewController>(viewController())) {
        host->showLaunchScreen(true);
    }
}

void PDRLaunchScreen::hide(const PDRInvokedUrlCommand&) {
    if (auto host = std::dynamic_pointer_cast<PDRViewController>(viewController())) {
        host->showLaunchScreen(false);
    }
}

const ActionTable& PDRLaunchScreen::actionTable() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const ActionTable table = ActionTable::of<PDRLaunchScreen>(
        {{"show", &PDRLaunchScreen::show}, {"hide", &PDRLaunchScreen::hide}},
        &PDRPlugin::actionTable());
    return table;
}

}  // namespace pendra
