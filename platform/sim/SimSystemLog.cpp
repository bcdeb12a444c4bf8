/*
 * Stores log lines under a mutex, so threads may write and read at once.
 */
#include "platform/sim/SimSystemLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pendra::sim {

SimSystemLog::SimSystemLog() {
    // Read once, at construction; only the exact value "stderr" turns echoing on.
    const char* mode = std::getenv("PENDRA_SIM_LOG");
    echo_ = mode && std::string_view(mode) == "stderr";
}

void SimSystemLog::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    if (echo_) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::vector<std::string> SimSystemLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool SimSystemLog::contains(std::string_view line) const {
    std::lock_guard lock(mutex_);
    // Matches a whole line, not part of one.
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void SimSystemLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace pendra::sim
