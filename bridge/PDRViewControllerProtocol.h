#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/View.h"
#include "value/Value.h"

namespace pendra {

class PDRCommandDelegate;
class PDRCommandQueue;
class PDRPlugin;
class PDRWebViewEngineProtocol;
class PDRXMLParserDelegate;

namespace platform {
class NavigationDelegate;
class UIDelegate;
}  // namespace platform

// The host view controller as the bridge and the plug-ins see it.
class PDRViewControllerProtocol {
public:
    virtual ~PDRViewControllerProtocol() = default;

    [[nodiscard]] virtual std::shared_ptr<PDRCommandDelegate> commandDelegate() const = 0;
    [[nodiscard]] virtual std::shared_ptr<PDRCommandQueue> commandQueue() const = 0;
    [[nodiscard]] virtual std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine() const = 0;
    // Preference names lower-cased, values as strings.
    [[nodiscard]] virtual const Dictionary& settings() const = 0;
    [[nodiscard]] virtual std::string wwwFolderName() const = 0;
    [[nodiscard]] virtual std::optional<std::string> startPage() const = 0;
    [[nodiscard]] virtual std::optional<std::string> appScheme() const = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::View> webView() const = 0;
    // The controller's own view, which holds the web view; none for a host without one.
    [[nodiscard]] virtual std::shared_ptr<platform::View> view() const { return nullptr; }
    // The plug-in registered for the service name (any case), created on first use, or none.
    virtual std::shared_ptr<PDRPlugin> getCommandInstance(const std::string& pluginName) = 0;
    // Reads config.xml again with delegate receiving the parser's events.
    virtual void parseSettingsWithParser(const std::shared_ptr<PDRXMLParserDelegate>& delegate) = 0;

    // What the web view engine asks of its host beyond the above. The defaults suit a host
    // that keeps no plug-in table, has no error page and leaves the web view's delegates to
    // the engine.
    using PluginObjects = std::vector<std::pair<std::string, std::shared_ptr<PDRPlugin>>>;
    // Live plug-ins under the class names they were registered with, in registration order.
    [[nodiscard]] virtual const PluginObjects& pluginObjects() const {
        static const PluginObjects none;
        return none;
    }
    // The live plug-in registered under the class name, or none.
    [[nodiscard]] virtual std::shared_ptr<PDRPlugin> pluginObject(const std::string& className) const {
        for (const auto& [name, plugin] : pluginObjects()) {
            if (name == className) return plugin;
        }
        return nullptr;
    }
    // The service names config.xml maps (lower-cased), or none when the host keeps no plug-in
    // map; the script runtime skips its start-up calls to services that are not there.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> serviceNames() const {
        return std::nullopt;
    }
    // The page shown after a failed navigation, or none.
    [[nodiscard]] virtual std::optional<std::string> errorURL() const { return std::nullopt; }
    // The engine decides the scheme the web application is served from and tells the host.
    virtual void setAppScheme(std::optional<std::string> scheme) { (void)scheme; }
    // Delegates of the web view that the host takes over itself; none keeps the engine's own.
    [[nodiscard]] virtual std::shared_ptr<platform::UIDelegate> webViewUIDelegate() {
        return nullptr;
    }
    [[nodiscard]] virtual std::shared_ptr<platform::NavigationDelegate> webViewNavigationDelegate() {
        return nullptr;
    }
};

}  // namespace pendra
