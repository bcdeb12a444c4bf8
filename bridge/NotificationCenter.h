#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "value/Value.h"

namespace pendra {

struct Notification {
    std::string name;
    // Identity of the object the notification is about (the web view, say); observers can
    // filter on it. Not owned.
    const void* sender = nullptr;
    // The notification's data: a URL, a dictionary, a size.
    Value object;
};

// In-process notification centre for framework and application notifications. Observers are
// called on the posting thread, in the order they were added.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // Stops the observation when destroyed (or reset); safe to outlive the centre.
    class Token {
    public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();
        void reset();

    private:
        friend class NotificationCenter;
        struct Entry;
        Token(std::weak_ptr<void> state, std::shared_ptr<Entry> entry);
        std::weak_ptr<void> state_;
        std::shared_ptr<Entry> entry_;
    };

    NotificationCenter();
    ~NotificationCenter();

    static NotificationCenter& defaultCenter();

    // sender nullptr observes the name from any sender.
    [[nodiscard]] Token addObserver(std::string name, const void* sender, Handler handler);

    void post(const Notification& notification);
    void post(std::string name, const void* sender = nullptr, Value object = Value());

    [[nodiscard]] std::size_t observerCount(std::string_view name) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pendra
