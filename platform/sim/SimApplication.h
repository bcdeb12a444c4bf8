#pragma once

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
    void makeKeyAndVisible() override { visible = true; }
    void setNeedsDisplay() override { ++displayRequests; }

    platform::Rect frame;
    bool visible = false;
    int displayRequests = 0;

private:
    std::shared_ptr<platform::View> root_;
};

void setScreenBounds(const platform::Rect& bounds);
// URLs handed to the system with platform::openURL, oldest first.
[[nodiscard]] std::vector<std::string> openedURLs();
// The app's temporary and documents folders; by default fresh folders of this process.
void setTemporaryDirectory(const std::string& path);
void setDocumentsDirectory(const std::string& path);
void resetApplication();

}  // namespace pendra::sim
