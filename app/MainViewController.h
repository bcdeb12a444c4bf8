#pragma once

#include "host/PDRViewController.h"

namespace pendra {

// The app's own host view controller.
class MainViewController : public PDRViewController {
public:
    // The launch view covers the hidden web view from the first frame until it fades out.
    void viewDidLoad() override;

protected:
    // The template's own queue and delegate: the places an app customises dispatch.
    [[nodiscard]] std::shared_ptr<PDRCommandQueue> newCommandQueue() override;
    [[nodiscard]] std::shared_ptr<PDRCommandDelegateImpl> newCommandDelegate() override;
};

}  // namespace pendra
