#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace pendra::sim {

// The simulated screen, window and system services.
class SimWindow : public platform::Window {
public:
    explicit SimWindow(const platform::Rect& frame) : frame(frame) {}
    void setRootView(const std::shared_ptr<platform::View>& view) override { root_ = view; }
    std::shared_ptr<platform::View> rootView() const override { return root_; }
    void makeKeyAndVisible() override {
        visible = true;
        hidden = false;
    }
    void setHidden(bool isHidden) override { hidden = isHidden; }
    void setNeedsDisplay() override { ++displayRequests; }

    platform::Rect frame;
    bool visible = false;
    bool hidden = false;
    int displayRequests = 0;

private:
    std::shared_ptr<platform::View> root_;
};

void setScreenBounds(const platform::Rect& bounds);
// By default a phone with a notch held upright: 47 at the top, 34 at the bottom.
void setScreenSafeAreaInsets(const platform::EdgeInsets& insets);
// URLs handed to the system with platform::openURL, oldest first (refused ones too).
[[nodiscard]] std::vector<std::string> openedURLs();
// From now on platform::openURL answers false (nothing can open the URL).
void setRefusesToOpenURLs(bool refuse);
// Windows made with platform::createWindow that still exist, oldest first.
[[nodiscard]] std::vector<std::shared_ptr<SimWindow>> liveWindows();
// The app's temporary and documents folders; by default fresh folders of this process.
void setTemporaryDirectory(const std::string& path);
void setDocumentsDirectory(const std::string& path);
void resetApplication();

}  // namespace pendra::sim
