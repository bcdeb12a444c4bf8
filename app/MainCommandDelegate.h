#pragma once

#include "bridge/PDRCommandDelegateImpl.h"

namespace pendra {

// Customisation point of the app template for result delivery and lookups.
class MainCommandDelegate : public PDRCommandDelegateImpl {
public:
    using PDRCommandDelegateImpl::PDRCommandDelegateImpl;

    std::shared_ptr<PDRPlugin> getCommandInstance(const std::string& pluginName) override {
        return PDRCommandDelegateImpl::getCommandInstance(pluginName);
    }
    std::optional<std::string> pathForResource(const std::string& path) override {
        return PDRCommandDelegateImpl::pathForResource(path);
    }
};

}  // namespace pendra
