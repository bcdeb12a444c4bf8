/*
 * Stands in for the haptics platform by writing what happens to one process-wide log of text
 * lines. The factory functions at the end ask make() for a numbered name and wrap it in a
 * generator, which then puts that name before each call it records. System sounds go into the same
 * log directly. One mutex guards the log, the counters and the switch that makes creation fail.
 */
#include "platform/sim/SimHaptics.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Haptics.h"
#include "platform/RunLoop.h"

namespace pendra::sim {

namespace {

struct Haptics {
    std::mutex mutex;
    std::vector<std::string> calls;
    int made = 0;
    int live = 0;
    int offMainThread = 0;
    bool unavailable = false;
};

Haptics& haptics() {
    static Haptics state;
    return state;
}

// Takes the mutex itself, so callers must not hold it. A call from another thread is counted and
// still logged.
void record(std::string call) {
    auto& state = haptics();
    bool main = platform::mainRunLoop().isMainThread();
    std::lock_guard lock(state.mutex);
    if (!main) ++state.offMainThread;
    state.calls.push_back(std::move(call));
}

const char* typeName(platform::NotificationFeedbackType type) {
    switch (type) {
        case platform::NotificationFeedbackType::Success:
            return "success";
        case platform::NotificationFeedbackType::Warning:
            return "warning";
        case platform::NotificationFeedbackType::Error:
            return "error";
    }
    // Reached for a value outside the enumeration. Leaving out a default case lets compilers warn
    // when a new enumerator is not handled.
    return "unknown";
}

const char* styleName(platform::ImpactFeedbackStyle style) {
    switch (style) {
        case platform::ImpactFeedbackStyle::Light:
            return "light";
        case platform::ImpactFeedbackStyle::Medium:
            return "medium";
        case platform::ImpactFeedbackStyle::Heavy:
            return "heavy";
    }
    return "unknown";
}

// The name a generator goes by in the record ("impact#3"), or none while creation fails.
std::optional<std::string> make(const char* kind, const std::string& detail = {}) {
    auto& state = haptics();
    std::string name;
    {
        std::lock_guard lock(state.mutex);
        // Returns before counting, so a refused creation uses no number and leaves no line in the
        // log.
        if (state.unavailable) return std::nullopt;
        // The counter is shared by the three kinds and raised before use: the first three made
        // could be notification#1, selection#2 and impact#3.
        name = std::string(kind) + "#" + std::to_string(++state.made);
        // Balanced by the Generator destructor, so each name returned must go to exactly one
        // Generator.
        ++state.live;
    }
    // The lock is released by now because record() takes it again. The detail follows a space if
    // there is one: "impact#3 made heavy", but "selection#2 made".
    record(name + " made" + (detail.empty() ? "" : " " + detail));
    return name;
}

// Carries the name and the live count for the three generators below. They inherit it privately,
// so holders see just the platform interface.
class Generator {
public:
    explicit Generator(std::string name) : name_(std::move(name)) {}
    ~Generator() {
        auto& state = haptics();
        std::lock_guard lock(state.mutex);
        --state.live;
    }
    // A copy would lower the live count a second time for one creation.
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

protected:
    void note(const std::string& call) const { record(name_ + " " + call); }

private:
    std::string name_;
};

class SimNotificationGenerator final : public platform::NotificationFeedbackGenerator, Generator {
public:
    using Generator::Generator;
    void prepare() override { note("prepare"); }
    void notificationOccurred(platform::NotificationFeedbackType type) override {
        note(std::string("occurred ") + typeName(type));
    }
};

class SimSelectionGenerator final : public platform::SelectionFeedbackGenerator, Generator {
public:
    using Generator::Generator;
    void prepare() override { note("prepare"); }
    void selectionChanged() override { note("changed"); }
};

class SimImpactGenerator final : public platform::ImpactFeedbackGenerator, Generator {
public:
    using Generator::Generator;
    void prepare() override { note("prepare"); }
    void impactOccurred() override { note("occurred"); }
};

}  // namespace

std::vector<std::string> hapticsCalls() {
    auto& state = haptics();
    std::lock_guard lock(state.mutex);
    return state.calls;
}

int liveFeedbackGenerators() {
    auto& state = haptics();
    std::lock_guard lock(state.mutex);
    return state.live;
}

int hapticsCallsOffMainThread() {
    auto& state = haptics();
    std::lock_guard lock(state.mutex);
    return state.offMainThread;
}

void setFeedbackGeneratorsUnavailable(bool unavailable) {
    auto& state = haptics();
    std::lock_guard lock(state.mutex);
    state.unavailable = unavailable;
}

void resetHaptics() {
    auto& state = haptics();
    std::lock_guard lock(state.mutex);
    state.calls.clear();
    // Numbering restarts at 1, while a generator held across the reset keeps its old name, so two
    // can then share one.
    state.made = 0;
    state.offMainThread = 0;
    state.unavailable = false;
    // `live` stays: generators still held somewhere count down when they go.
}

}  // namespace pendra::sim

namespace pendra::platform {

std::shared_ptr<NotificationFeedbackGenerator> makeNotificationFeedbackGenerator() {
    auto name = sim::make("notification");
    if (!name) return nullptr;
    return std::make_shared<sim::SimNotificationGenerator>(std::move(*name));
}

std::shared_ptr<SelectionFeedbackGenerator> makeSelectionFeedbackGenerator() {
    auto name = sim::make("selection");
    if (!name) return nullptr;
    return std::make_shared<sim::SimSelectionGenerator>(std::move(*name));
}

std::shared_ptr<ImpactFeedbackGenerator> makeImpactFeedbackGenerator(ImpactFeedbackStyle style) {
    // The style appears in the "made" line alone; later lines carry just the name.
    auto name = sim::make("impact", sim::styleName(style));
    if (!name) return nullptr;
    return std::make_shared<sim::SimImpactGenerator>(std::move(*name));
}

// Needs no generator, so sounds are logged even while generators are unavailable.
void playSystemSound(unsigned identifier) { sim::record("sound " + std::to_string(identifier)); }

}  // namespace pendra::platform
