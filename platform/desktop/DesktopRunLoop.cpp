#include <glib.h>

#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"

namespace pendra::desktop {

namespace {

// Static initialisation runs on the thread that later runs the main loop.
const std::thread::id mainThreadId = std::this_thread::get_id();

void runGuarded(const platform::Task& task) {
    // An exception must not unwind through GLib's C frames.
    try {
        task();
    } catch (const std::exception& error) {
        platform::systemLog().write(std::string("A main-thread task failed: ") + error.what());
    } catch (...) {
        platform::systemLog().write("A main-thread task failed with an unknown exception.");
    }
}

// GLib's default main context as the main run loop. "Next turn" tasks run in order from one
// idle source of default-idle priority, so input and redraws (higher priorities) get their
// turn between batches of tasks; delayed tasks are timeout sources.
class DesktopRunLoop final : public platform::RunLoop {
public:
    void dispatchMain(platform::Task fn) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        if (scheduled_) return;
        scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &DesktopRunLoop::runTurn, this, nullptr);
    }

    platform::DelayedTaskId dispatchMainAfter(double seconds, platform::Task fn) override {
        double milliseconds = std::ceil((seconds > 0 ? seconds : 0) * 1000.0);
        if (!(milliseconds < std::numeric_limits<guint>::max())) {
            milliseconds = std::numeric_limits<guint>::max();
        }
        GSource* source = g_timeout_source_new(static_cast<guint>(milliseconds));
        std::lock_guard lock(mutex_);
        platform::DelayedTaskId id = nextId_++;
        delayed_.emplace(id, Delayed{std::move(fn), source});
        auto* fired = new Fired{this, id};
        g_source_set_callback(source, &DesktopRunLoop::runDelayed, fired,
                              [](gpointer data) { delete static_cast<Fired*>(data); });
        g_source_attach(source, nullptr);
        return id;
    }

    void cancelDelayed(platform::DelayedTaskId id) override {
        GSource* source = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = delayed_.find(id);
            if (it == delayed_.end()) return;
            source = it->second.source;
            delayed_.erase(it);
        }
        g_source_destroy(source);
        g_source_unref(source);
    }

    [[nodiscard]] bool isMainThread() const override {
        return std::this_thread::get_id() == mainThreadId;
    }

    [[nodiscard]] double now() const override {
        return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC -
               platform::kReferenceDateSince1970;
    }

private:
    struct Delayed {
        platform::Task task;
        GSource* source;
    };
    struct Fired {
        DesktopRunLoop* loop;
        platform::DelayedTaskId id;
    };

    static gboolean runTurn(gpointer data) {
        auto* self = static_cast<DesktopRunLoop*>(data);
        // Only the tasks queued before this turn; tasks they dispatch wait for the next one.
        std::deque<platform::Task> turn;
        {
            std::lock_guard lock(self->mutex_);
            turn.swap(self->queue_);
            self->scheduled_ = false;
        }
        for (auto& task : turn) runGuarded(task);
        return G_SOURCE_REMOVE;
    }

    static gboolean runDelayed(gpointer data) {
        auto* fired = static_cast<Fired*>(data);
        DesktopRunLoop* self = fired->loop;
        platform::Task task;
        GSource* source = nullptr;
        {
            std::lock_guard lock(self->mutex_);
            auto it = self->delayed_.find(fired->id);
            if (it == self->delayed_.end()) return G_SOURCE_REMOVE;
            task = std::move(it->second.task);
            source = it->second.source;
            self->delayed_.erase(it);
        }
        g_source_unref(source);
        runGuarded(task);
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::deque<platform::Task> queue_;
    bool scheduled_ = false;
    std::unordered_map<platform::DelayedTaskId, Delayed> delayed_;
    platform::DelayedTaskId nextId_ = 1;
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

RunLoop& mainRunLoop() {
    // Never destroyed: sources still attached at exit point at it.
    static auto* loop = new desktop::DesktopRunLoop;
    return *loop;
}

}  // namespace pendra::platform
