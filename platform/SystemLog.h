#pragma once

#include <string_view>

namespace pendra::platform {

// The system log: one call, one line.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view line) = 0;
};

SystemLog& systemLog();

}  // namespace pendra::platform
