#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/PDRPlugin.h"
#include "bridge/PDRXMLParser.h"
#include "navigation/PDRWhitelist.h"

namespace pendra {

class PDRURL;

enum PDRUrlFilterValue : int {
    PDRUrlFilterValueIntent = 0,
    PDRUrlFilterValueNavigation = 1,
    PDRUrlFilterValueNone = 2,
};

// Decides for every navigation of the main web view whether the web view loads the URL,
// the system opens it, or it is refused, from the allow-navigation and allow-intent entries
// of config.xml.
class PDRIntentAndNavigationFilter : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    void pluginInitialize() override;
    std::optional<bool> shouldOverrideLoadWithRequest(const platform::URLRequest& request,
                                                      int navigationType) override;

    // about:blank and about:srcdoc are navigations whatever the lists say.
    [[nodiscard]] static PDRUrlFilterValue filterUrl(const PDRURL& url,
                                                     const PDRWhitelist* intentsWhitelist,
                                                     const PDRWhitelist* navigationsWhitelist);
    [[nodiscard]] PDRUrlFilterValue filterUrl(const PDRURL& url) const;
    [[nodiscard]] static bool shouldOpenURLRequest(const platform::URLRequest& request,
                                                   int navigationType);
    [[nodiscard]] static bool shouldOverrideLoadWithRequest(const platform::URLRequest& request,
                                                            int navigationType,
                                                            PDRUrlFilterValue filterValue);

    [[nodiscard]] const std::optional<std::vector<std::string>>& allowIntents() const {
        return allowIntents_;
    }
    [[nodiscard]] const std::optional<std::vector<std::string>>& allowNavigations() const {
        return allowNavigations_;
    }
    [[nodiscard]] const PDRWhitelist* allowIntentsWhitelist() const {
        return allowIntentsWhitelist_ ? &*allowIntentsWhitelist_ : nullptr;
    }
    [[nodiscard]] const PDRWhitelist* allowNavigationsWhitelist() const {
        return allowNavigationsWhitelist_ ? &*allowNavigationsWhitelist_ : nullptr;
    }

private:
    // Receives config.xml's events; kept apart so the plug-in need not be the parser delegate.
    class ConfigReader;

    std::optional<std::vector<std::string>> allowIntents_;
    std::optional<std::vector<std::string>> allowNavigations_;
    std::optional<PDRWhitelist> allowIntentsWhitelist_;
    std::optional<PDRWhitelist> allowNavigationsWhitelist_;
};

}  // namespace pendra
