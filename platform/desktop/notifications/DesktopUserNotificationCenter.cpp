/*
 * Schedules local notifications, records the delivered ones and keeps both lists in a store across
 * restarts. Public calls become tasks on one worker thread, which changes the in-memory state
 * under a mutex, batches the matching store changes and commits them when it runs out of tasks.
 * Completions wait for that commit, so they come back in call order. The main thread holds the
 * timer, the region monitor, the desktop service and the delegate; it posts due dates and region
 * events to the worker, which sends delivered notifications back to be shown. Loading is the first
 * task posted, so later calls see the restored state.
 */
#include "platform/desktop/notifications/DesktopUserNotificationCenter.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/notifications/DesktopNotificationStore.h"

namespace pendra::desktop {

using namespace platform;
using Store = DesktopNotificationStore;

namespace {

void writeLog(const std::string& line) { systemLog().write(line); }

// The longest the timer sleeps: the main loop's timeouts follow the monotonic clock, which
// stands still while the machine sleeps, so the wall clock is looked at again at least this
// often.
constexpr double kLongestWait = 60;

// Wall-clock seconds since the Unix epoch, from GLib's microseconds: 1500000 gives 1.5. Fire dates
// are stored on this scale, so they still mean the same moment after a restart.
double systemClock() { return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC; }

// How many tasks may run before their changes are committed, when calls keep coming.
constexpr int kLongestBatch = 512;

// One thread that runs tasks in the order they were posted, and its idle hook whenever it has
// run out of tasks (or has run kLongestBatch of them).
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Can be called from any thread, a running task included, because tasks run without the mutex
    // held.
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Runs what was posted, then ends the thread.
    void stop() {
        {
            // The flag is set under the mutex so that the worker cannot miss it between testing
            // its wait condition and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        // Not to be called on the worker itself, which cannot join its own thread. After an
        // explicit stop the thread is no longer joinable, so the destructor's second call does
        // nothing here.
        if (thread_.joinable()) thread_.join();
    }

    // The hook is looked up after a task has run, so one set while the queue is empty first runs
    // after the next task.
    void setIdleHook(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        idle_ = std::move(hook);
    }

private:
    // An exception that left the thread function would terminate the process, so it is logged here
    // and the loop goes on with the next task.
    static void guarded(const std::function<void()>& task) {
        try {
            task();
        } catch (const std::exception& error) {
            writeLog(std::string("Notifications: a task failed: ") + error.what());
        } catch (...) {
            writeLog("Notifications: a task failed with an unknown exception");
        }
    }

    // Each round takes one task, runs it and then decides whether the idle hook is due. The hook
    // follows the last task of any burst, so nothing that a task left for it waits for another
    // post.
    void loop() {
        int sinceIdle = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // The wait ends with an empty queue only when stopping, so tasks posted before the
                // stop still run, and the idle hook after them, before the thread returns.
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // The mutex is released by now; a task that posts another one would otherwise deadlock
            // on it.
            guarded(task);
            std::function<void()> idle;
            {
                std::lock_guard lock(mutex_);
                // The count goes up only when tasks are left, since an empty queue settles the
                // test first. With 600 tasks queued at once, the hook runs after the 512th and
                // again after the 600th.
                if (tasks_.empty() || ++sinceIdle >= kLongestBatch) idle = idle_;
            }
            if (idle) {
                sinceIdle = 0;
                guarded(idle);
            }
        }
    }

    // Copied out under the mutex before each run, so replacing it does not disturb a run in
    // progress.
    std::function<void()> idle_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Declared last so that the mutex, the condition, the queue and the flag exist before the new
    // thread starts using them.
    std::thread thread_;
};

}  // namespace

// Owned through a shared_ptr so that callbacks on the main loop can hold a weak_ptr and do nothing
// once the center is gone. Worker tasks carry a plain pointer instead, because the worker is a
// member and its thread is joined before the other members are destroyed.
struct DesktopUserNotificationCenter::Impl : std::enable_shared_from_this<Impl> {
    struct PendingEntry {
        NotificationRequest request;
        double added = 0;
        // Empty when no timer will deliver the request, as for one that has no further date; the
        // request then stays in the pending list but is absent from `fireIndex`.
        std::optional<double> nextFire;
        // Position in the list and the key that ties the entry to `pendingOrder` and `fireIndex`.
        // It is kept when a repeating request is re-armed.
        std::int64_t order = 0;
    };
    struct DeliveredEntry {
        DeliveredNotification notification;
        std::int64_t order = 0;
    };

    // `store` is built from the member `setup`, which relies on `setup` being declared before it.
    Impl(DesktopUserNotificationCenter* center, Setup s)
        : owner(center), setup(std::move(s)), store(setup.directory) {
        if (!setup.clock) setup.clock = systemClock;
    }

    // Set to null when the center is destroyed, which main-thread code tests before handing the
    // center to a delegate.
    UserNotificationCenter* owner;
    Setup setup;
    Store store;

    // The state; changed on the worker only, read from the main thread too.
    mutable std::mutex mutex;
    // Each entry here has one in `pendingOrder`, one in `fireIndex` exactly when nextFire is set,
    // and one in `regionRequests` exactly when its trigger is a location. The lookups with at()
    // count on this and throw if the containers drift apart, so change them together through
    // insertPending and erasePending.
    std::unordered_map<std::string, PendingEntry> pending;
    std::map<std::int64_t, std::string> pendingOrder;
    // (next fire date, order) of every pending request that will fire.
    std::set<std::pair<double, std::int64_t>> fireIndex;
    // Identifiers of the pending requests with a location trigger, kept apart so that region
    // events need not search the whole pending list.
    std::unordered_set<std::string> regionRequests;
    std::unordered_map<std::string, DeliveredEntry> delivered;
    std::map<std::int64_t, std::string> deliveredOrder;
    std::vector<NotificationCategory> categories;
    // No value means the user has not decided yet, which is different from a stored refusal: only
    // the undecided state leads to a prompt.
    std::optional<bool> authorized;
    // Shared by pending and delivered entries, and kept above every order that was loaded, so an
    // order is not handed out twice.
    std::int64_t nextOrder = 1;

    // Worker only. Changes wait in `batch` until the worker runs out of calls, then go to the
    // store in one transaction; what must follow them (completions, presenting) waits in
    // `afterCommit`, so an answered call is a stored one and answers keep the call order.
    std::vector<Store::Change> batch;
    // Filled by finish and emptied by commit; both run on the worker, so neither this nor `batch`
    // needs the mutex.
    std::vector<std::function<void()>> afterCommit;
    std::vector<std::function<void(bool, std::optional<std::string>)>> waitingForAnswer;
    // True from the first unanswered authorization request until finishAsking, so that requests in
    // between join `waitingForAnswer` without a second prompt.
    bool asking = false;

    // Main thread only.
    std::optional<DelayedTaskId> timer;
    std::unique_ptr<DesktopRegionMonitor> monitor;
    // Set on the first attempt, even if no monitor came of it, so the factory is tried once.
    bool madeMonitor = false;
    bool reportedNoLocation = false;

    // True while an arm() is already queued on the main loop; a burst of changes then costs one
    // re-arm.
    std::atomic<bool> rearmQueued{false};
    std::atomic<bool> regionsQueued{false};

    // Separate from the state mutex, so reading or setting the delegate does not contend with the
    // worker's state changes.
    mutable std::mutex delegateMutex;
    std::weak_ptr<UserNotificationCenterDelegate> delegate;

    // Last member on purpose: its thread starts after all the state exists and is joined before
    // any of that state is destroyed.
    Worker worker;

    // --- State changes; these expect `mutex` to be held ---

    bool erasePending(const std::string& identifier) {
        // Looks the entry up first because its date and order are the keys needed to clear the
        // other containers. The entry itself goes last, as `it` is read until then.
        auto it = pending.find(identifier);
        if (it == pending.end()) return false;
        if (it->second.nextFire) fireIndex.erase({*it->second.nextFire, it->second.order});
        pendingOrder.erase(it->second.order);
        regionRequests.erase(identifier);
        pending.erase(it);
        return true;
    }

    void insertPending(PendingEntry entry) {
        const std::string identifier = entry.request.identifier;
        // A request with the same identifier replaces the old one. The old entry has to leave the
        // indexes first, or its order would still point to this identifier and its old date would
        // fire the new request.
        erasePending(identifier);
        if (entry.nextFire) fireIndex.emplace(*entry.nextFire, entry.order);
        if (std::holds_alternative<LocationTrigger>(entry.request.trigger))
            regionRequests.insert(identifier);
        pendingOrder.emplace(entry.order, identifier);
        pending.emplace(identifier, std::move(entry));
    }

    bool eraseDelivered(const std::string& identifier) {
        auto it = delivered.find(identifier);
        if (it == delivered.end()) return false;
        deliveredOrder.erase(it->second.order);
        delivered.erase(it);
        return true;
    }

    const DeliveredEntry& insertDelivered(DeliveredNotification notification) {
        std::string identifier = notification.request.identifier;
        // One delivered notification is kept per identifier, so a repeating request shows only its
        // latest delivery, moved to the end of the list under a new order.
        eraseDelivered(identifier);
        std::int64_t order = nextOrder++;
        deliveredOrder.emplace(order, identifier);
        // The returned reference points into `delivered`; it is good only while the mutex is held
        // and until the entry is erased.
        return delivered
            .insert_or_assign(std::move(identifier), DeliveredEntry{std::move(notification), order})
            .first->second;
    }

    Store::Contents snapshot() const {
        Store::Contents contents;
        // Walks the order maps rather than the hash maps, so the lists come out in the order the
        // requests were added or delivered.
        for (const auto& [order, identifier] : pendingOrder) {
            const PendingEntry& entry = pending.at(identifier);
            contents.pending.push_back({entry.request, entry.added, entry.nextFire, entry.order});
        }
        for (const auto& [order, identifier] : deliveredOrder) {
            const DeliveredEntry& entry = delivered.at(identifier);
            contents.delivered.push_back({entry.notification, entry.order});
        }
        contents.categories = categories;
        contents.authorized = authorized;
        return contents;
    }

    // The result points into `categories`, so a caller must copy what it needs before it releases
    // the mutex.
    const NotificationCategory* category(const std::string& identifier) const {
        for (const auto& c : categories) {
            if (c.identifier == identifier) return &c;
        }
        return nullptr;
    }

    // --- Worker ---

    void persist(std::vector<Store::Change> changes) {
        batch.insert(batch.end(), std::make_move_iterator(changes.begin()),
                     std::make_move_iterator(changes.end()));
    }

    // Runs fn once every change made so far is stored.
    void finish(std::function<void()> fn) {
        // Running at once is right only when nothing at all is waiting. With an empty `batch` but
        // an earlier completion in `afterCommit`, running fn here would let a later call be
        // answered before an earlier one.
        if (batch.empty() && afterCommit.empty()) {
            fn();
        } else {
            afterCommit.push_back(std::move(fn));
        }
    }

    // The worker's idle hook. The changes go out as one write, without the state mutex held, so
    // the main thread does not wait for the disk; only then do the waiting functions run, on this
    // thread.
    void commit() {
        std::vector<Store::Change> changes;
        changes.swap(batch);
        if (!changes.empty() && store.write(changes) == Store::WriteResult::Replaced) {
            // A broken database was replaced by an empty one: what is in memory is kept again.
            Store::Contents contents;
            {
                std::lock_guard lock(mutex);
                // Tasks change memory before they hand their changes to persist, so this snapshot
                // already holds what the lost write contained.
                contents = snapshot();
            }
            store.replaceAll(contents);
        }
        std::vector<std::function<void()>> after;
        after.swap(afterCommit);
        for (auto& fn : after) {
            // Each completion is guarded by itself; a single handler around the loop would drop
            // the remaining ones after the first that throws.
            try {
                fn();
            } catch (const std::exception& error) {
                writeLog(std::string("Notifications: a completion failed: ") + error.what());
            } catch (...) {
                writeLog("Notifications: a completion failed with an unknown exception");
            }
        }
    }

    void load() {
        Store::Contents contents = store.load();
        bool anyRegion = false;
        {
            std::lock_guard lock(mutex);
            for (auto& entry : contents.pending) {
                // Ends above the highest loaded order: pending 4 and 9 with delivered 12 leave
                // nextOrder at 13.
                nextOrder = std::max(nextOrder, entry.order + 1);
                insertPending({std::move(entry.request), entry.added, entry.nextFire, entry.order});
            }
            for (auto& entry : contents.delivered) {
                nextOrder = std::max(nextOrder, entry.order + 1);
                std::string identifier = entry.notification.request.identifier;
                // insertDelivered is not used here, since it would give the entry a new order and
                // so lose its stored place.
                eraseDelivered(identifier);
                deliveredOrder.emplace(entry.order, identifier);
                delivered.insert_or_assign(
                    std::move(identifier),
                    DeliveredEntry{std::move(entry.notification), entry.order});
            }
            categories = std::move(contents.categories);
            authorized = contents.authorized;
            anyRegion = !regionRequests.empty();
        }
        // What fell due while the app was closed is delivered now, without asking anyone.
        deliverDue(setup.clock(), false);
        if (anyRegion) scheduleRegionUpdate();
        scheduleRearm();
    }

    // Moves the requests due at `now` to the delivered list: a one-shot one leaves the pending
    // list, a repeating one is re-armed to its next date after now (so missed repetitions
    // are delivered once).
    void deliverDue(double now, bool live) {
        // Memory is changed under the mutex and the same steps are noted as store changes; these
        // are persisted before finish is called, so presenting waits for the commit. With nothing
        // due it only re-arms the timer, which keeps a long wait going.
        std::vector<DeliveredNotification> due;
        std::vector<Store::Change> changes;
        {
            std::lock_guard lock(mutex);
            // The set is sorted by date and then by order. With (100, 3), (100, 5) and (200, 4) at
            // now = 150, orders 3 and 5 are delivered in that sequence and the loop stops at 200.
            while (!fireIndex.empty() && fireIndex.begin()->first <= now) {
                const auto [date, order] = *fireIndex.begin();
                fireIndex.erase(fireIndex.begin());
                PendingEntry& entry = pending.at(pendingOrder.at(order));
                // The index entry is already gone, so nextFire is cleared to match it;
                // erasePending would otherwise look for that entry again.
                entry.nextFire.reset();
                // The notification carries the date it was due, not the moment it was noticed: one
                // due at 100 and found at 250 is listed with 100.
                const DeliveredEntry& shown =
                    insertDelivered(DeliveredNotification{date, entry.request});
                changes.emplace_back(Store::PutDelivered{{shown.notification, shown.order}});
                due.push_back(shown.notification);
                std::optional<double> next;
                if (triggerRepeats(entry.request.trigger))
                    next = nextTriggerDate(entry.request.trigger, entry.added, std::max(now, date));
                // Only a date beyond now goes back into the index. One at or before now would be
                // picked up by this same loop again, possibly without end.
                if (next && *next > now) {
                    entry.nextFire = next;
                    fireIndex.emplace(*next, order);
                    changes.emplace_back(Store::SetNextFire{entry.request.identifier, next});
                } else if (triggerRepeats(entry.request.trigger)) {
                    // A repeating request without a further date stays pending, and the store is
                    // told that no date is left, so a restart does not fire the old one again.
                    changes.emplace_back(
                        Store::SetNextFire{entry.request.identifier, std::nullopt});
                } else {
                    changes.emplace_back(Store::RemovePending{{entry.request.identifier}});
                    // The copy keeps the key alive while erasePending destroys the entry that
                    // holds the original. `entry` is dangling from here on.
                    erasePending(std::string(entry.request.identifier));
                }
            }
        }
        persist(std::move(changes));
        if (!due.empty()) {
            finish([weak = weak_from_this(), due = std::move(due), live]() mutable {
                // The delegate and the service are used on the main thread, so presenting moves
                // there and is dropped if the center has gone meanwhile.
                mainRunLoop().dispatchMain([weak, due = std::move(due), live] {
                    if (auto self = weak.lock()) self->present(due, live);
                });
            });
        }
        scheduleRearm();
    }

    void regionEvent(const std::string& regionIdentifier, bool entered) {
        std::vector<DeliveredNotification> due;
        std::vector<Store::Change> changes;
        const double now = setup.clock();
        {
            std::lock_guard lock(mutex);
            // Collected first because erasePending removes from `regionRequests`, which must not
            // happen while that set is being iterated.
            std::vector<std::string> matching;
            for (const auto& identifier : regionRequests) {
                const auto& region =
                    std::get<LocationTrigger>(pending.at(identifier).request.trigger).region;
                if (region.identifier == regionIdentifier &&
                    (entered ? region.notifyOnEntry : region.notifyOnExit)) {
                    matching.push_back(identifier);
                }
            }
            for (const auto& identifier : matching) {
                const PendingEntry& entry = pending.at(identifier);
                const DeliveredEntry& shown =
                    insertDelivered(DeliveredNotification{now, entry.request});
                changes.emplace_back(Store::PutDelivered{{shown.notification, shown.order}});
                due.push_back(shown.notification);
                if (!triggerRepeats(entry.request.trigger)) {
                    changes.emplace_back(Store::RemovePending{{identifier}});
                    erasePending(identifier);
                }
            }
        }
        persist(std::move(changes));
        if (due.empty()) return;
        // One-shot requests may have left the list, so the monitor gets the regions that are still
        // wanted.
        scheduleRegionUpdate();
        finish([weak = weak_from_this(), due = std::move(due)]() mutable {
            mainRunLoop().dispatchMain([weak, due = std::move(due)] {
                if (auto self = weak.lock()) self->present(due, true);
            });
        });
    }

    // Answers everyone who asked while the prompt was up. `decided` is false when nobody could be
    // asked; the state then stays undecided and nothing is stored, so a later request tries again.
    void finishAsking(bool allowed, std::optional<std::string> error, bool decided) {
        std::vector<std::function<void(bool, std::optional<std::string>)>> waiting;
        if (decided) {
            {
                std::lock_guard lock(mutex);
                authorized = allowed;
            }
            persist({Store::SetAuthorization{allowed}});
        }
        // Taken out and `asking` cleared before the answers go out, so a request that arrives
        // afterwards starts from a clean state.
        waiting.swap(waitingForAnswer);
        asking = false;
        for (auto& completion : waiting) {
            finish([completion = std::move(completion), allowed, error] {
                completion(allowed, error);
            });
        }
    }

    void scheduleRearm() {
        // exchange returns the old value, so of several callers on either thread only the first
        // one queues a call.
        if (rearmQueued.exchange(true)) return;
        mainRunLoop().dispatchMain([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // Cleared before arm() reads the state. The other way round, a change made during
                // arm() would see the flag still set and its date would not reach the timer.
                self->rearmQueued = false;
                self->arm();
            }
        });
    }

    void scheduleRegionUpdate() {
        if (regionsQueued.exchange(true)) return;
        mainRunLoop().dispatchMain([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->regionsQueued = false;
                self->updateRegions();
            }
        });
    }

    // --- Main thread ---

    // One timer for the earliest fire date of all.
    void arm() {
        std::optional<double> earliest;
        {
            std::lock_guard lock(mutex);
            if (!fireIndex.empty()) earliest = fireIndex.begin()->first;
        }
        if (timer) mainRunLoop().cancelDelayed(*timer);
        timer.reset();
        if (!earliest) return;
        // An overdue date waits 0 seconds. One that is 150 seconds away is reached in waits of 60,
        // 60 and 30, as each wake-up posts deliverDue and that leads back here.
        const double wait = std::clamp(*earliest - setup.clock(), 0.0, kLongestWait);
        timer = mainRunLoop().dispatchMainAfter(wait, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                // This timer has fired, so its id is forgotten before arm() could try to cancel
                // it.
                self->timer.reset();
                Impl* impl = self.get();
                self->worker.post([impl] { impl->deliverDue(impl->setup.clock(), true); });
            }
        });
    }

    void updateRegions() {
        std::vector<CircularRegion> regions;
        {
            std::lock_guard lock(mutex);
            for (const auto& identifier : regionRequests) {
                regions.push_back(
                    std::get<LocationTrigger>(pending.at(identifier).request.trigger).region);
            }
        }
        // The monitor is made when the first region request turns up, so an app without location
        // triggers does not start one.
        if (!madeMonitor && !regions.empty()) {
            madeMonitor = true;
            if (setup.makeRegionMonitor) monitor = setup.makeRegionMonitor();
        }
        if (!monitor || !monitor->available()) {
            if (!regions.empty() && !reportedNoLocation) {
                writeLog("Region triggers cannot fire: no location service on this desktop");
                // Logged once, although this runs again with each change to the region requests.
                reportedNoLocation = true;
            }
            return;
        }
        // Passes the whole current set rather than a difference; with the last region request
        // gone, an existing monitor receives an empty list.
        monitor->monitor(std::move(regions),
                         [weak = weak_from_this()](const std::string& identifier, bool entered) {
                             if (auto self = weak.lock()) {
                                 Impl* impl = self.get();
                                 self->worker.post([impl, identifier, entered] {
                                     impl->regionEvent(identifier, entered);
                                 });
                             }
                         });
    }

    std::shared_ptr<UserNotificationCenterDelegate> currentDelegate() const {
        std::lock_guard lock(delegateMutex);
        return delegate.lock();
    }

    // Shows notifications that were delivered: while the app runs the delegate decides how;
    // those missed while it was closed are shown as the system would have shown them.
    void present(const std::vector<DeliveredNotification>& due, bool live) {
        constexpr unsigned kEverything =
            kPresentationOptionAlert | kPresentationOptionSound | kPresentationOptionBadge;
        for (const auto& notification : due) {
            if (!live) {
                apply(notification, kEverything);
                continue;
            }
            // Fetched anew for each notification, so a delegate that was replaced or released
            // partway through the list is respected.
            auto delegateNow = currentDelegate();
            // Without a delegate, a notification arriving while the app runs is not shown.
            if (!delegateNow || !owner) continue;
            delegateNow->willPresentNotification(
                *owner, notification, [weak = weak_from_this(), notification](unsigned options) {
                    auto run = [weak, notification, options] {
                        if (auto self = weak.lock()) self->apply(notification, options);
                    };
                    // The delegate may answer later and from another thread, while apply uses the
                    // desktop service, so such an answer moves to the main loop.
                    if (mainRunLoop().isMainThread()) {
                        run();
                    } else {
                        mainRunLoop().dispatchMain(run);
                    }
                });
        }
    }

    // Alert and sound share one branch: alert without sound shows a copy with its sound removed,
    // and sound without alert only plays it. The badge is handled on its own and needs no service.
    // For alert and badge together, a silent notification appears and the badge number is set.
    void apply(const DeliveredNotification& notification, unsigned options) {
        std::optional<NotificationCategory> categoryCopy;
        {
            std::lock_guard lock(mutex);
            // Not for a user who said no (or was never asked), nor once it was removed.
            if (authorized != true || !delivered.count(notification.request.identifier)) return;
            // Copied because the pointer is valid only under the mutex, and the service is called
            // after it is released.
            if (const auto* c = category(notification.request.content.categoryIdentifier))
                categoryCopy = *c;
        }
        if ((options & kPresentationOptionAlert) && setup.service) {
            DeliveredNotification shown = notification;
            if (!(options & kPresentationOptionSound)) shown.request.content.sound.reset();
            setup.service->show(shown, categoryCopy ? &*categoryCopy : nullptr);
        } else if ((options & kPresentationOptionSound) && setup.service &&
                   notification.request.content.sound) {
            setup.service->playSound(*notification.request.content.sound);
        }
        if ((options & kPresentationOptionBadge) && notification.request.content.badge) {
            setApplicationIconBadgeNumber(*notification.request.content.badge);
        }
    }

    // The user opened, dismissed or chose an action of a shown notification.
    void respond(const std::string& identifier, const std::string& actionIdentifier,
                 std::optional<std::string> text) {
        // A copy taken under the mutex, because the delegate is called after the entry has been
        // scheduled for removal. A response to a notification that is no longer listed is ignored.
        DeliveredNotification notification;
        bool reportDismiss = false;
        {
            std::lock_guard lock(mutex);
            auto it = delivered.find(identifier);
            if (it == delivered.end()) return;
            notification = it->second.notification;
            const auto* c = category(notification.request.content.categoryIdentifier);
            reportDismiss = c && (c->options & kNotificationCategoryCustomDismissAction);
        }
        // The notification the user acted on is gone from the desktop.
        Impl* impl = this;
        // Runs on the main thread, so the removal is posted: state changes belong to the worker,
        // as does `batch`.
        worker.post([impl, identifier] {
            bool removed = false;
            {
                std::lock_guard lock(impl->mutex);
                removed = impl->eraseDelivered(identifier);
            }
            if (removed) impl->persist({Store::RemoveDelivered{{identifier}}});
        });
        // A plain dismissal reaches the delegate only if the category asked for it with the custom
        // dismiss option; the entry leaves the delivered list either way.
        if (actionIdentifier == kNotificationDismissActionIdentifier && !reportDismiss) return;
        auto delegateNow = currentDelegate();
        if (!delegateNow || !owner) return;
        NotificationResponse response{std::move(notification), actionIdentifier, std::move(text)};
        delegateNow->didReceiveNotificationResponse(*owner, response, [] {});
    }

    void ask() {
        Impl* impl = this;
        // Without a server there is nobody to ask. The waiting callers get false and an error, but
        // with `decided` false, so the answer is not remembered as the user's refusal.
        if (!setup.service || !setup.service->available()) {
            writeLog(
                "Notifications: no notification server on the session bus; notifications are not "
                "allowed");
            worker.post([impl] {
                impl->finishAsking(false, "No notification server on the session bus", false);
            });
            return;
        }
        setup.service->askPermission(setup.appName, [weak = weak_from_this()](bool allowed) {
            if (auto self = weak.lock()) {
                Impl* impl = self.get();
                self->worker.post(
                    [impl, allowed] { impl->finishAsking(allowed, std::nullopt, true); });
            }
        });
    }

    void withdraw(std::vector<std::string> identifiers) {
        if (identifiers.empty()) return;
        // Going through finish puts the withdrawal behind any presentation still waiting for the
        // commit, so a notification is not withdrawn first and shown afterwards.
        finish([weak = weak_from_this(), identifiers = std::move(identifiers)]() mutable {
            mainRunLoop().dispatchMain([weak, identifiers = std::move(identifiers)] {
                auto self = weak.lock();
                if (!self || !self->setup.service) return;
                for (const auto& identifier : identifiers)
                    self->setup.service->withdraw(identifier);
            });
        });
    }
};

DesktopUserNotificationCenter::DesktopUserNotificationCenter(Setup setup)
    : impl_(std::make_shared<Impl>(this, std::move(setup))) {
    Impl* impl = impl_.get();
    if (impl->setup.service) {
        // The handler holds a weak_ptr, so the service does not keep the center's state alive.
        impl->setup.service->setResponseHandler(
            [weak = std::weak_ptr<Impl>(impl_)](const std::string& identifier,
                                                const std::string& action,
                                                std::optional<std::string> text) {
                if (auto self = weak.lock()) self->respond(identifier, action, std::move(text));
            });
    }
    // The hook goes in before the first task. If load ran without it, the changes it made and the
    // presentations it queued would sit until another task came along.
    impl->worker.setIdleHook([impl] { impl->commit(); });
    impl->worker.post([impl] { impl->load(); });
}

DesktopUserNotificationCenter::~DesktopUserNotificationCenter() {
    // First, because this runs the remaining tasks and the final commit, and blocks until they are
    // done; `setup` and `owner` have to be intact until then. Calls still queued on the main loop
    // afterwards find their weak_ptr expired.
    impl_->worker.stop();
    if (impl_->setup.service) impl_->setup.service->setResponseHandler({});
    // The timer id belongs to the main thread, so the center has to be destroyed there.
    if (impl_->timer) mainRunLoop().cancelDelayed(*impl_->timer);
    impl_->owner = nullptr;
}

void DesktopUserNotificationCenter::setDelegate(
    std::weak_ptr<UserNotificationCenterDelegate> delegate) {
    std::lock_guard lock(impl_->delegateMutex);
    impl_->delegate = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> DesktopUserNotificationCenter::delegate() const {
    return impl_->currentDelegate();
}

void DesktopUserNotificationCenter::requestAuthorization(
    unsigned /*options*/,
    std::function<void(bool granted, std::optional<std::string> error)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, completion = std::move(completion)]() mutable {
        std::optional<bool> decision;
        {
            std::lock_guard lock(impl->mutex);
            decision = impl->authorized;
        }
        // A decision already made is answered without a prompt, whether it was yes or no, and
        // still goes through finish to keep its place among earlier calls.
        if (decision) {
            impl->finish([completion = std::move(completion), granted = *decision] {
                completion(granted, std::nullopt);
            });
            return;
        }
        // Everyone who asks while the prompt is up gets its answer; the user is asked once.
        impl->waitingForAnswer.push_back(std::move(completion));
        if (impl->asking) return;
        impl->asking = true;
        // The service is used from the main thread, so the prompt starts there; its answer returns
        // to the worker through finishAsking.
        mainRunLoop().dispatchMain([weak = impl->weak_from_this()] {
            if (auto self = weak.lock()) self->ask();
        });
    });
}

void DesktopUserNotificationCenter::getNotificationSettings(
    std::function<void(NotificationSettings)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, completion = std::move(completion)] {
        NotificationSettings settings;
        std::optional<bool> decision;
        {
            std::lock_guard lock(impl->mutex);
            decision = impl->authorized;
        }
        // While undecided, the settings keep their default values. After a decision, all four
        // individual settings follow the one yes or no.
        if (decision) {
            settings.authorizationStatus =
                *decision ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
            const NotificationSetting setting =
                *decision ? NotificationSetting::Enabled : NotificationSetting::Disabled;
            settings.notificationCenterSetting = settings.badgeSetting = settings.soundSetting =
                settings.alertSetting = setting;
        }
        // The settings are read now and delivered after the commit, so they reflect the calls made
        // before this one and none made later.
        impl->finish([completion, settings] { completion(settings); });
    });
}

void DesktopUserNotificationCenter::setNotificationCategories(
    std::vector<NotificationCategory> categories) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, categories = std::move(categories)]() mutable {
        {
            std::lock_guard lock(impl->mutex);
            // Copied here because the list is needed twice; the original then moves into the store
            // change.
            impl->categories = categories;
        }
        impl->persist({Store::SetCategories{std::move(categories)}});
    });
}

void DesktopUserNotificationCenter::getNotificationCategories(
    std::function<void(std::vector<NotificationCategory>)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, completion = std::move(completion)] {
        std::vector<NotificationCategory> categories;
        {
            std::lock_guard lock(impl->mutex);
            categories = impl->categories;
        }
        impl->finish([completion, categories = std::move(categories)]() mutable {
            completion(std::move(categories));
        });
    });
}

void DesktopUserNotificationCenter::addNotificationRequest(
    NotificationRequest request, std::function<void(std::optional<std::string>)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, request = std::move(request),
                       completion = std::move(completion)]() mutable {
        // Usable once, since it moves the completion away. Rejections go through finish as well,
        // so an error does not overtake the answers to earlier calls. A request may come without a
        // completion.
        auto answer = [&](std::optional<std::string> error) {
            if (completion)
                impl->finish([completion = std::move(completion), error] { completion(error); });
        };
        if (std::holds_alternative<PushTrigger>(request.trigger)) {
            answer("A push trigger cannot be scheduled");
            return;
        }
        if (const auto* interval = std::get_if<TimeIntervalTrigger>(&request.trigger)) {
            // Written as a negation so that NaN is refused too. The checks come before any change
            // of state, so a rejected request leaves a pending one with the same identifier as it
            // was.
            if (!(interval->interval > 0)) {
                answer("The time interval must be greater than 0");
                return;
            }
            // A repeating interval of 59.5 is refused and 60 is accepted; one-shot intervals may
            // be shorter.
            if (interval->repeats && interval->interval < 60) {
                answer("The time interval must be at least 60 if repeating");
                return;
            }
        }
        const double now = impl->setup.clock();
        // `request` is moved from here on, so the code below reads entry.request. The order 0 is
        // replaced under the mutex.
        Impl::PendingEntry entry{std::move(request), now, std::nullopt, 0};
        entry.nextFire = nextTriggerDate(entry.request.trigger, now, now);
        const bool region = std::holds_alternative<LocationTrigger>(entry.request.trigger);
        bool replacedRegion = false;
        Store::Pending stored;
        {
            std::lock_guard lock(impl->mutex);
            entry.order = impl->nextOrder++;
            // Has to be read before insertPending, which erases the request being replaced.
            // Turning a region request into a timed one must update the monitor too, though the
            // new request has no region.
            replacedRegion = impl->regionRequests.count(entry.request.identifier) > 0;
            // The copy for the store is made before `entry` is moved into the map.
            stored = {entry.request, entry.added, entry.nextFire, entry.order};
            impl->insertPending(std::move(entry));
        }
        impl->persist({Store::PutPending{std::move(stored)}});
        if (region || replacedRegion) impl->scheduleRegionUpdate();
        impl->scheduleRearm();
        answer(std::nullopt);
    });
}

void DesktopUserNotificationCenter::getPendingNotificationRequests(
    std::function<void(std::vector<NotificationRequest>)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, completion = std::move(completion)] {
        std::vector<NotificationRequest> list;
        {
            std::lock_guard lock(impl->mutex);
            list.reserve(impl->pending.size());
            for (const auto& [order, identifier] : impl->pendingOrder)
                list.push_back(impl->pending.at(identifier).request);
        }
        // The list is taken at this call's turn and handed over after the commit, so later
        // additions are not in it.
        impl->finish(
            [completion, list = std::move(list)]() mutable { completion(std::move(list)); });
    });
}

void DesktopUserNotificationCenter::getDeliveredNotifications(
    std::function<void(std::vector<DeliveredNotification>)> completion) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, completion = std::move(completion)] {
        std::vector<DeliveredNotification> list;
        {
            std::lock_guard lock(impl->mutex);
            list.reserve(impl->delivered.size());
            for (const auto& [order, identifier] : impl->deliveredOrder) {
                list.push_back(impl->delivered.at(identifier).notification);
            }
        }
        impl->finish(
            [completion, list = std::move(list)]() mutable { completion(std::move(list)); });
    });
}

void DesktopUserNotificationCenter::removeAllDeliveredNotifications() {
    Impl* impl = impl_.get();
    impl->worker.post([impl] {
        std::vector<std::string> removed;
        {
            std::lock_guard lock(impl->mutex);
            // The identifiers are collected before clearing, because the service has to withdraw
            // each notification by name.
            for (const auto& [order, identifier] : impl->deliveredOrder)
                removed.push_back(identifier);
            impl->delivered.clear();
            impl->deliveredOrder.clear();
        }
        impl->persist({Store::RemoveAllDelivered{}});
        impl->withdraw(std::move(removed));
    });
}

void DesktopUserNotificationCenter::removeDeliveredNotifications(
    const std::vector<std::string>& identifiers) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, identifiers] {
        std::vector<std::string> removed;
        {
            std::lock_guard lock(impl->mutex);
            for (const auto& identifier : identifiers) {
                if (impl->eraseDelivered(identifier)) removed.push_back(identifier);
            }
        }
        // Unknown identifiers are skipped, and if none was listed there is nothing to store or
        // withdraw. A repeated identifier counts once, as the second erase finds nothing.
        if (removed.empty()) return;
        impl->persist({Store::RemoveDelivered{removed}});
        impl->withdraw(std::move(removed));
    });
}

void DesktopUserNotificationCenter::removeAllPendingNotificationRequests() {
    Impl* impl = impl_.get();
    impl->worker.post([impl] {
        bool hadRegions = false;
        {
            std::lock_guard lock(impl->mutex);
            hadRegions = !impl->regionRequests.empty();
            // Clears all four containers in one locked step, since readers expect every index
            // entry to have its request.
            impl->pending.clear();
            impl->pendingOrder.clear();
            impl->fireIndex.clear();
            impl->regionRequests.clear();
        }
        impl->persist({Store::RemoveAllPending{}});
        if (hadRegions) impl->scheduleRegionUpdate();
        impl->scheduleRearm();
    });
}

void DesktopUserNotificationCenter::removePendingNotificationRequests(
    const std::vector<std::string>& identifiers) {
    Impl* impl = impl_.get();
    impl->worker.post([impl, identifiers] {
        std::vector<std::string> removed;
        bool hadRegion = false;
        {
            std::lock_guard lock(impl->mutex);
            for (const auto& identifier : identifiers) {
                // Tested before erasePending, which also takes the identifier out of
                // `regionRequests`.
                hadRegion = hadRegion || impl->regionRequests.count(identifier) > 0;
                if (impl->erasePending(identifier)) removed.push_back(identifier);
            }
        }
        if (removed.empty()) return;
        impl->persist({Store::RemovePending{std::move(removed)}});
        if (hadRegion) impl->scheduleRegionUpdate();
        impl->scheduleRearm();
    });
}

// Blocks until everything posted before it has run and been committed. It does not cover work
// passed on to the main loop, such as presenting. It must not be called from a completion: those
// run on the worker, which would then wait for itself.
void DesktopUserNotificationCenter::waitUntilIdle() {
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    Impl* impl = impl_.get();
    impl->worker.post([&, impl] {
        impl->finish([&] {
            // Notifying with the lock held keeps the waiting thread from returning, and destroying
            // these local objects, before notify_one has finished with them.
            std::lock_guard lock(doneMutex);
            done = true;
            doneSignal.notify_one();
        });
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void DesktopUserNotificationCenter::deliverDueNotifications() {
    Impl* impl = impl_.get();
    // Runs as live, so the delegate decides about what is found due, just as when the timer fires.
    impl->worker.post([impl] { impl->deliverDue(impl->setup.clock(), true); });
}

}  // namespace pendra::desktop

namespace pendra::platform {

UserNotificationCenter& currentNotificationCenter() {
    // Never destroyed: its worker and timers may still be busy while the process exits.
    static auto* center = new desktop::DesktopUserNotificationCenter([] {
        const auto& options = desktop::desktopOptions();
        desktop::DesktopUserNotificationCenter::Setup setup;
        setup.directory = desktop::appDataDirectory();
        setup.service = desktop::makeDesktopNotificationService(
            options.applicationId, options.displayName, Bundle::main().bundlePath().string());
        // The id is captured by value because the factory is called later, when the first region
        // request appears.
        setup.makeRegionMonitor = [applicationId = options.applicationId] {
            return desktop::makeDesktopRegionMonitor(applicationId);
        };
        setup.appName = options.displayName;
        return setup;
    }());
    return *center;
}

}  // namespace pendra::platform
