#pragma once

#include <optional>
#include <string>

#include "bridge/PDRPlugin.h"

namespace pendra {

// Hands a URL the app was opened with to the page's handleOpenURL function, once a page has
// loaded; until then the latest URL waits.
class PDRHandleOpenURL : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    void pluginInitialize() override;
    void applicationLaunchedWithUrl(const Notification& notification);
    void applicationPageDidLoad(const Notification& notification);
    void processOpenUrl(const std::string& url, bool pageLoaded);

    [[nodiscard]] bool pageLoaded() const { return pageLoaded_; }
    [[nodiscard]] const std::optional<std::string>& url() const { return url_; }

private:
    bool pageLoaded_ = false;
    std::optional<std::string> url_;
    std::vector<NotificationCenter::Token> observations_;
};

}  // namespace pendra
