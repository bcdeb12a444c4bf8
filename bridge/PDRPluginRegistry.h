#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/View.h"

namespace pendra {

class PDRPlugin;
class PDRWebViewEngineProtocol;

// Plug-in classes by class name, so config.xml can name them.
class PDRPluginRegistry {
public:
    using Factory =
        std::function<std::shared_ptr<PDRPlugin>(const std::shared_ptr<PDRWebViewEngineProtocol>&)>;

    // Web view engines are plug-ins made from a frame rather than from an engine.
    using EngineFactory = std::function<std::shared_ptr<PDRPlugin>(const platform::Rect& frame)>;

    static PDRPluginRegistry& shared();

    void registerClass(const std::string& className, Factory factory);
    template <class Plugin>
    void registerClass(const std::string& className) {
        registerClass(className, [](const std::shared_ptr<PDRWebViewEngineProtocol>& engine) {
            return std::make_shared<Plugin>(engine);
        });
    }

    [[nodiscard]] bool hasClass(const std::string& className) const;
    // A new instance of the class (its class name recorded on it), or none when unknown.
    [[nodiscard]] std::shared_ptr<PDRPlugin> create(
        const std::string& className, const std::shared_ptr<PDRWebViewEngineProtocol>& engine) const;
    [[nodiscard]] std::vector<std::string> classNames() const;

    void registerEngineClass(const std::string& className, EngineFactory factory);
    [[nodiscard]] bool hasEngineClass(const std::string& className) const;
    // A new engine of the class (its class name recorded on it), or none when unknown or when
    // the class could not make one.
    [[nodiscard]] std::shared_ptr<PDRPlugin> createEngine(const std::string& className,
                                                          const platform::Rect& frame) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
    std::map<std::string, EngineFactory> engineFactories_;
};

}  // namespace pendra
