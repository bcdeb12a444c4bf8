/*
 * Shows the launch view at full opacity on load and gives the template's queue and delegate this
 * controller as their host.
 */
#include "app/MainViewController.h"

#include "app/MainCommandDelegate.h"
#include "app/MainCommandQueue.h"

namespace pendra {

void MainViewController::viewDidLoad() {
    PDRViewController::viewDidLoad();
    // There may be no launch view.
    if (launchView()) launchView()->alpha = 1.0;
}

std::shared_ptr<PDRCommandQueue> MainViewController::newCommandQueue() {
    return std::make_shared<MainCommandQueue>(shared_from_this());
}

std::shared_ptr<PDRCommandDelegateImpl> MainViewController::newCommandDelegate() {
    return std::make_shared<MainCommandDelegate>(shared_from_this());
}

}  // namespace pendra
