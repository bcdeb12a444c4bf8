#include "app/MainViewController.h"

namespace pendra {

void MainViewController::viewDidLoad() {
    PDRViewController::viewDidLoad();
    if (launchView()) launchView()->alpha = 1.0;
}

}  // namespace pendra
