#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "value/Value.h"

namespace pendra {

class PDRPlugin;
class PDRPluginResult;

// What a plug-in may ask of its host.
class PDRCommandDelegate {
public:
    using URLTransformer = std::function<std::string(const std::string& url)>;

    virtual ~PDRCommandDelegate() = default;

    // Full path of a file below the web folder of the bundle, or none.
    [[nodiscard]] virtual std::optional<std::string> pathForResource(const std::string& path) = 0;
    [[nodiscard]] virtual std::shared_ptr<PDRPlugin> getCommandInstance(
        const std::string& pluginName) = 0;
    // Callable from any thread.
    virtual void sendPluginResult(const PDRPluginResult& result,
                                  const std::optional<std::string>& callbackId) = 0;
    // Wraps the script so that commands it queues come back; callable from any thread.
    virtual void evalJs(const std::string& script) = 0;
    // With scheduledOnRunLoop false, evaluates at once: main thread only.
    virtual void evalJs(const std::string& script, bool scheduledOnRunLoop) = 0;
    virtual void runInBackground(std::function<void()> block) = 0;
    [[nodiscard]] virtual const Dictionary& settings() const = 0;
    [[nodiscard]] virtual URLTransformer urlTransformer() const = 0;
    virtual void setUrlTransformer(URLTransformer transformer) = 0;
};

}  // namespace pendra
