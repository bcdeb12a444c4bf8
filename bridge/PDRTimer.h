#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace pendra {

// One named stopwatch; times are seconds since the reference date.
class PDRTimerItem {
public:
    PDRTimerItem(std::string name, double started) : name(std::move(name)), started(started) {}

    // Writes "[PDRTimer][name] <milliseconds>ms".
    void log() const;

    std::string name;
    double started;
    std::optional<double> ended;
};

// Named stopwatches for timing measurements, by lower-cased name. Main thread only.
class PDRTimer {
public:
    static PDRTimer& sharedInstance();

    static void start(const std::string& name) { sharedInstance().add(name); }
    static void stop(const std::string& name) { sharedInstance().remove(name); }
    static void clearAll() { sharedInstance().removeAll(); }

    void add(const std::string& name);
    void remove(const std::string& name);
    void removeAll();

    [[nodiscard]] const PDRTimerItem* item(const std::string& name) const;

private:
    PDRTimer();
    std::unordered_map<std::string, PDRTimerItem> items_;
};

}  // namespace pendra
