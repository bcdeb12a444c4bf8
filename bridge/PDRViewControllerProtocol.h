#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/View.h"
#include "value/Value.h"

namespace pendra {

class PDRCommandDelegate;
class PDRCommandQueue;
class PDRPlugin;
class PDRWebViewEngineProtocol;
class PDRXMLParserDelegate;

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
    // The plug-in registered for the service name (any case), created on first use, or none.
    virtual std::shared_ptr<PDRPlugin> getCommandInstance(const std::string& pluginName) = 0;
    // Reads config.xml again with delegate receiving the parser's events.
    virtual void parseSettingsWithParser(const std::shared_ptr<PDRXMLParserDelegate>& delegate) = 0;
};

}  // namespace pendra
