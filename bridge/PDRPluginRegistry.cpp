/*
 * Keeps two separate tables of factories under one mutex: plug-ins made from an engine, and
 * engines made from a frame. Registration fills a table; creation looks the name up, runs the
 * factory and records the name on the new object. Names match exactly, case included.
 */
#include "bridge/PDRPluginRegistry.h"

#include "bridge/PDRPlugin.h"

namespace pendra {

PDRPluginRegistry& PDRPluginRegistry::shared() {
    static PDRPluginRegistry registry;
    return registry;
}

void PDRPluginRegistry::registerClass(const std::string& className, Factory factory) {
    std::lock_guard lock(mutex_);
    // Registering a name again replaces its earlier factory.
    factories_[className] = std::move(factory);
}

bool PDRPluginRegistry::hasClass(const std::string& className) const {
    std::lock_guard lock(mutex_);
    return factories_.count(className) != 0;
}

std::shared_ptr<PDRPlugin> PDRPluginRegistry::create(
    const std::string& className, const std::shared_ptr<PDRWebViewEngineProtocol>& engine) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(className);
        if (it == factories_.end()) return nullptr;
        // Copied out so that the factory runs after the lock is released; the mutex is not
        // recursive, so a factory that called back into the registry under the lock would
        // deadlock.
        factory = it->second;
    }
    auto plugin = factory(engine);
    if (plugin) plugin->setPluginClassName(className);
    return plugin;
}

void PDRPluginRegistry::registerEngineClass(const std::string& className, EngineFactory factory) {
    std::lock_guard lock(mutex_);
    engineFactories_[className] = std::move(factory);
}

bool PDRPluginRegistry::hasEngineClass(const std::string& className) const {
    std::lock_guard lock(mutex_);
    return engineFactories_.count(className) != 0;
}

std::shared_ptr<PDRPlugin> PDRPluginRegistry::createEngine(const std::string& className,
                                                           const platform::Rect& frame) const {
    EngineFactory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = engineFactories_.find(className);
        if (it == engineFactories_.end()) return nullptr;
        factory = it->second;
    }
    auto engine = factory(frame);
    // A factory may return null, which goes to the caller as it is.
    if (engine) engine->setPluginClassName(className);
    return engine;
}

std::vector<std::string> PDRPluginRegistry::classNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Names come out in the map's sorted order, without the engine classes.
    for (const auto& entry : factories_) names.push_back(entry.first);
    return names;
}

}  // namespace pendra
