#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace pendra {

// Wraps a completion so that it runs at most once, whoever calls it and from whichever thread
// (a platform that answers twice, a plug-in and a forwarded delegate racing). What it holds is
// released once it has run.
template <typename... Args>
std::function<void(Args...)> once(std::function<void(Args...)> completion) {
    struct State {
        std::atomic<bool> pending{true};
        std::function<void(Args...)> run;
    };
    auto state = std::make_shared<State>();
    state->run = std::move(completion);
    return [state](Args... args) {
        if (!state->pending.exchange(false)) return;
        // Only the first caller gets here, so the function is its own to take.
        auto run = std::move(state->run);
        if (run) run(std::forward<Args>(args)...);
    };
}

}  // namespace pendra
