/*
 * Delivers named notifications synchronously to registered handlers. The centre and its tokens
 * share each entry, while a token refers to the centre's state only weakly, so either side may go
 * first. Adding, removing and collecting matches take the state's mutex; calling handlers does
 * not. An entry's active flag carries a removal through to a post that has already collected it.
 */
#include "bridge/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace pendra {

struct NotificationCenter::Token::Entry {
    std::string name;
    const void* sender;
    Handler handler;
    // Atomic because post reads it without the mutex while another thread may be removing the
    // entry.
    std::atomic<bool> active{true};
};

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Token::Entry>> entries;

    void remove(const std::shared_ptr<Token::Entry>& entry) {
        // Cleared before waiting for the lock, so a post already under way skips the handler as
        // early as possible.
        entry->active = false;
        std::lock_guard lock(mutex);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
};

NotificationCenter::Token::Token(std::weak_ptr<void> state, std::shared_ptr<Entry> entry)
    : state_(std::move(state)), entry_(std::move(entry)) {}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far; overwriting the members alone would leave the old
        // entry registered.
        reset();
        state_ = std::move(other.state_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

NotificationCenter::Token::~Token() { reset(); }

void NotificationCenter::Token::reset() {
    if (!entry_) return;
    // The locked pointer keeps the state alive during the removal. If the centre is already gone,
    // only the flag and the token's own references remain to be cleared.
    if (auto state = std::static_pointer_cast<State>(state_.lock())) state->remove(entry_);
    entry_->active = false;
    entry_.reset();
    state_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender,
                                                          Handler handler) {
    auto entry = std::make_shared<Token::Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(state_->mutex);
        state_->entries.push_back(entry);
    }
    // The token is the only handle on the observation: a caller that drops it ends the observation
    // at once.
    return Token(state_, std::move(entry));
}

void NotificationCenter::post(const Notification& notification) {
    // The snapshot shares ownership, so a handler may reset its own token while running. Observers
    // added by a handler are first called by a later post.
    std::vector<std::shared_ptr<Token::Entry>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries) {
            if (entry->name == notification.name &&
                (!entry->sender || entry->sender == notification.sender)) {
                matching.push_back(entry);
            }
        }
    }
    // Handlers run outside the lock: they may add or remove observers, or post.
    for (const auto& entry : matching) {
        if (entry->active) entry->handler(notification);
    }
}

void NotificationCenter::post(std::string name, const void* sender, Value object) {
    post(Notification{std::move(name), sender, std::move(object)});
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::count_if(state_->entries.begin(), state_->entries.end(),
                                                  [&](const auto& e) { return e->name == name; }));
}

}  // namespace pendra
