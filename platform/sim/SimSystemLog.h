#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/SystemLog.h"

namespace pendra::sim {

// Keeps every line for tests to read; set PENDRA_SIM_LOG=stderr to also print them.
class SimSystemLog : public platform::SystemLog {
public:
    SimSystemLog();
    void write(std::string_view line) override;

    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] bool contains(std::string_view line) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool echo_ = false;
};

}  // namespace pendra::sim
