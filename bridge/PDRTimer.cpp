/*
 * Holds running stopwatches by lower-cased name, so "Load" and "load" are one timer, while the
 * item keeps the name as given for its log line. Adding records the start; removing records the
 * end, logs the difference and erases the item.
 */
#include "bridge/PDRTimer.h"

#include "bridge/Log.h"
#include "platform/RunLoop.h"
#include "value/Utf.h"

namespace pendra {

void PDRTimerItem::log() const {
    // From 2.0 to 2.5 seconds logs 500 ms; an item not yet ended logs 0.
    double milliseconds = ((ended ? *ended : started) - started) * 1000.0;
    logLine(formatString("[PDRTimer][%s] %fms", name.c_str(), milliseconds));
}

PDRTimer::PDRTimer() { items_.reserve(6); }

PDRTimer& PDRTimer::sharedInstance() {
    static PDRTimer timer;  // created once, even under concurrent first use
    return timer;
}

void PDRTimer::add(const std::string& name) {
    std::string key = utf::toLowerAscii(name);
    if (items_.count(key)) {
        // The running timer keeps its first start time.
        logLine("Timer called '" + name + "' already exists.");
        return;
    }
    items_.emplace(std::move(key), PDRTimerItem(name, platform::mainRunLoop().now()));
}

void PDRTimer::remove(const std::string& name) {
    auto it = items_.find(utf::toLowerAscii(name));
    if (it == items_.end()) {
        logLine("Timer called '" + name + "' does not exist.");
        return;
    }
    it->second.ended = platform::mainRunLoop().now();
    it->second.log();
    items_.erase(it);
}

void PDRTimer::removeAll() { items_.clear(); }

// The pointer stays valid while other timers are added, but not once this one is removed or all
// are cleared.
const PDRTimerItem* PDRTimer::item(const std::string& name) const {
    auto it = items_.find(utf::toLowerAscii(name));
    return it == items_.end() ? nullptr : &it->second;
}

}  // namespace pendra
