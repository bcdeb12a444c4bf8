#pragma once

#include <optional>
#include <string>

#include "value/Value.h"

namespace pendra::platform {

// The app's persistent key-value store; survives restarts of the app.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    [[nodiscard]] virtual std::optional<Value> objectForKey(const std::string& key) const = 0;
    virtual void setObject(const Value& value, const std::string& key) = 0;
    virtual void removeObject(const std::string& key) = 0;
    // Writes pending changes through; false when the store could not be written.
    virtual bool synchronize() = 0;

    [[nodiscard]] std::optional<std::string> stringForKey(const std::string& key) const {
        auto value = objectForKey(key);
        if (value && value->isString()) return value->asString();
        return std::nullopt;
    }
};

// Chosen at link time.
UserDefaults& standardUserDefaults();

}  // namespace pendra::platform
