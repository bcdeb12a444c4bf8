/*
 * Simulates a game service in memory, so that tests can script its answers and read back what the
 * app did. A call reads or changes the shared state under one mutex, settles its result there and
 * then, and, where it has a completion, posts that completion to a worker thread. The state object
 * is also the local player, so signing in, photos and achievements share the same lock and queue.
 * Callbacks run with the mutex released, which lets them call back into the service.
 */
#include "platform/sim/SimGameService.h"

#include <algorithm>
#include <utility>

#include "platform/SerialWorker.h"
#include "platform/sim/SimPlatform.h"

namespace pendra::sim {

using platform::GameAchievement;
using platform::GameServiceError;

// --- Screens ---

void SimSignInViewController::present(bool) {
    std::lock_guard lock(mutex_);
    presented_ = true;
    // Once false this stays false: presenting on the main thread, then on a worker, then on the
    // main thread again gives true, false, false. A later correct call cannot hide an earlier one
    // from the wrong thread.
    onMain_ = onMain_ && runLoop().isMainThread();
}

void SimSignInViewController::dismiss(bool) {
    std::lock_guard lock(mutex_);
    presented_ = false;
}

bool SimSignInViewController::presented() const {
    std::lock_guard lock(mutex_);
    return presented_;
}

bool SimSignInViewController::presentedOnMainThread() const {
    std::lock_guard lock(mutex_);
    return onMain_;
}

void SimGameCenterViewController::setGameCenterDelegate(
    std::weak_ptr<platform::GameCenterControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void SimGameCenterViewController::setLeaderboardIdentifier(std::string identifier) {
    leaderboard_ = std::move(identifier);
}

void SimGameCenterViewController::setViewState(ViewState state) { state_ = state; }

void SimGameCenterViewController::present(bool animated) {
    presented_ = true;
    presentedAnimated_ = animated;
}

void SimGameCenterViewController::dismiss(bool animated) {
    // Dismissing a screen that is not up records nothing, so dismissed_ means that a shown screen
    // was taken down. Presenting again does not clear it.
    if (!presented_) return;
    presented_ = false;
    dismissed_ = true;
    dismissedAnimated_ = animated;
}

void SimGameCenterViewController::simulateClose() {
    // Locking the weak pointer keeps the delegate alive for the length of the call; with none set,
    // or one already gone, nothing happens. presented_ is not touched here, so taking the screen
    // down is left to the delegate.
    if (auto delegate = delegate_.lock()) delegate->gameCenterViewControllerDidFinish(*this);
}

Bytes SimGameServiceImage::jpegData(double quality) const {
    std::lock_guard lock(mutex_);
    // Recorded even though the method is const, hence the mutable members. The mutex lets a test
    // read the quality while another thread is encoding.
    quality_ = quality;
    return jpeg_;
}

std::optional<double> SimGameServiceImage::lastQuality() const {
    std::lock_guard lock(mutex_);
    return quality_;
}

// --- The service ---

namespace {

// What the tests set and what the service records, with their defaults.
struct Values {
    SimGameService::Player player;
    bool authenticated = false;
    bool needsSignIn = false;
    GameServiceError signInError;
    // Shared so that a queued call keeps its handler alive after another has been installed or the
    // state has been cleared.
    std::shared_ptr<platform::LocalPlayer::AuthenticateHandler> handlerInstalled;
    int handlersInstalled = 0;
    std::vector<std::shared_ptr<SimSignInViewController>> signInScreens;
    std::shared_ptr<SimGameServiceImage> photo;
    GameServiceError photoError = "The player has no photo.";
    std::vector<int> photoSizes;
    std::vector<std::string> refused;
    GameServiceError nextFailure;
    bool cannotMakeScreen = false;
    std::optional<double> dateOverride;
    std::vector<platform::GameScore> scores;
    std::vector<GameAchievement> reported;
    std::vector<GameAchievement> held;
    std::vector<std::shared_ptr<SimGameCenterViewController>> screens;
};

}  // namespace

struct SimGameService::State : platform::LocalPlayer, Values {
    void post(std::function<void()> fn) { worker.post(std::move(fn)); }
    void waitUntilIdle() { worker.waitUntilIdle(); }

    // --- The local player ---

    void setAuthenticateHandler(AuthenticateHandler handler) override {
        std::shared_ptr<AuthenticateHandler> installed;
        {
            std::lock_guard lock(mutex);
            handlerInstalled = std::make_shared<AuthenticateHandler>(std::move(handler));
            // The queued task takes its own pointer, so it calls this handler even if a second one
            // is installed before the worker gets to it.
            installed = handlerInstalled;
            ++handlersInstalled;
        }
        post([this, installed] { startSignIn(installed); });
    }

    // Runs on the worker and picks one of three answers. If a sign-in screen is needed, the
    // handler gets the screen and no error, and the player stays signed out until finishSignIn().
    // Otherwise a signed-out player gets signInError: with "offline" set the handler receives no
    // screen and "offline", with none set the player becomes signed in. A player already signed in
    // gets neither screen nor error.
    void startSignIn(const std::shared_ptr<AuthenticateHandler>& handler) {
        std::shared_ptr<SimSignInViewController> screen;
        GameServiceError error;
        {
            std::lock_guard lock(mutex);
            if (needsSignIn && !authenticated) {
                screen = std::make_shared<SimSignInViewController>();
                signInScreens.push_back(screen);
            } else if (!authenticated) {
                error = signInError;
                authenticated = !signInError;
            }
        }
        (*handler)(screen, error);
    }

    // Queues another call to the handler installed at this moment, without a screen; before one is
    // installed it does nothing. It locks the mutex itself, so callers must have released it.
    void callHandler(GameServiceError error) {
        std::shared_ptr<AuthenticateHandler> handler;
        {
            std::lock_guard lock(mutex);
            handler = handlerInstalled;
        }
        if (handler) post([handler, error] { (*handler)(nullptr, error); });
    }

    [[nodiscard]] bool isAuthenticated() const override {
        std::lock_guard lock(mutex);
        return authenticated;
    }
    [[nodiscard]] std::string alias() const override {
        std::lock_guard lock(mutex);
        return player.alias;
    }
    [[nodiscard]] std::string displayName() const override {
        std::lock_guard lock(mutex);
        return player.displayName;
    }
    [[nodiscard]] std::string playerID() const override {
        std::lock_guard lock(mutex);
        return player.playerID;
    }

    void loadPhoto(
        int size, std::function<void(std::shared_ptr<platform::GameServiceImage>, GameServiceError)>
                      completion) override {
        std::shared_ptr<SimGameServiceImage> image;
        GameServiceError error;
        {
            std::lock_guard lock(mutex);
            photoSizes.push_back(size);
            // Both answers are copied now, so changing the photo afterwards does not alter a reply
            // already queued. Image and error are independent and are passed on as they stand.
            image = photo;
            error = photoError;
        }
        post([image, error, completion = std::move(completion)] { completion(image, error); });
    }

    // The error a call fails with, used up.
    GameServiceError takeFailure() { return std::exchange(nextFailure, std::nullopt); }

    // The caller holds the mutex. The run loop's clock counts from the reference date, so the
    // constant is added to get seconds since 1970; an override is already in that unit and is
    // returned unchanged.
    double date() const {
        return dateOverride ? *dateOverride : runLoop().now() + platform::kReferenceDateSince1970;
    }

    // Back to the defaults.
    void clear() {
        std::lock_guard lock(mutex);
        // Assigns just the Values base, leaving the mutex held here and the worker alone. The
        // installed handler goes too, so callHandler() is silent until a new one is set.
        static_cast<Values&>(*this) = Values{};
    }

    mutable std::mutex mutex;

    // Last member (the values, a base, go after it), so that it finishes queued completions
    // while the state they use still stands.
    platform::SerialWorker worker;
};

SimGameService::SimGameService() : state_(std::make_unique<State>()) {}

// Defined here because the unique_ptr needs the complete State type to delete it.
SimGameService::~SimGameService() = default;

// The player is the state object itself, so the reference holds as long as the service does and
// stays valid across reset().
platform::LocalPlayer& SimGameService::localPlayer() { return *state_; }

void SimGameService::reportScores(std::vector<platform::GameScore> scores,
                                  std::function<void(GameServiceError)> completion) {
    GameServiceError error;
    {
        std::lock_guard lock(state_->mutex);
        error = state_->takeFailure();
        // A failed report stores none of its scores. A successful one stores them before the
        // completion is queued, so reportedScores() shows them at once.
        if (!error) {
            state_->scores.insert(state_->scores.end(), scores.begin(), scores.end());
        }
    }
    state_->post([error, completion = std::move(completion)] { completion(error); });
}

std::optional<GameAchievement> SimGameService::makeAchievement(const std::string& identifier) {
    std::lock_guard lock(state_->mutex);
    if (identifier.empty() || std::find(state_->refused.begin(), state_->refused.end(),
                                        identifier) != state_->refused.end()) {
        return std::nullopt;
    }
    GameAchievement achievement;
    achievement.identifier = identifier;
    // The identifier of the current player is copied in; a later setPlayer() does not change
    // achievements already made. Nothing is held until the achievement is reported.
    achievement.playerID = state_->player.playerID;
    return achievement;
}

void SimGameService::reportAchievements(std::vector<GameAchievement> achievements,
                                        std::function<void(GameServiceError)> completion) {
    GameServiceError error;
    {
        std::lock_guard lock(state_->mutex);
        error = state_->takeFailure();
        if (!error) {
            // Read once, so that the whole batch carries the same date, replacing whatever date
            // the caller had filled in.
            const double now = state_->date();
            for (auto achievement : achievements) {
                achievement.lastReportedDate = now;
                state_->reported.push_back(achievement);
                // The history gets each report, while the held list has one entry per identifier.
                // Reporting "a", "b", "a" adds three to the history but holds two: "a" with its
                // latest values, still in first place, then "b".
                auto held = std::find_if(state_->held.begin(), state_->held.end(),
                                         [&](const GameAchievement& a) {
                                             return a.identifier == achievement.identifier;
                                         });
                if (held == state_->held.end()) {
                    state_->held.push_back(achievement);
                } else {
                    *held = achievement;
                }
            }
        }
    }
    state_->post([error, completion = std::move(completion)] { completion(error); });
}

void SimGameService::resetAchievements(std::function<void(GameServiceError)> completion) {
    GameServiceError error;
    {
        std::lock_guard lock(state_->mutex);
        error = state_->takeFailure();
        // Clears what the player holds; the history behind reportedAchievements() stays.
        if (!error) state_->held.clear();
    }
    state_->post([error, completion = std::move(completion)] { completion(error); });
}

void SimGameService::loadAchievements(
    std::function<void(std::optional<std::vector<GameAchievement>>, GameServiceError)> completion) {
    GameServiceError error;
    std::optional<std::vector<GameAchievement>> list;
    {
        std::lock_guard lock(state_->mutex);
        error = state_->takeFailure();
        // A snapshot of this moment. On failure the list stays empty as an optional, which differs
        // from a successful load of zero achievements.
        if (!error) list = state_->held;
    }
    state_->post([list = std::move(list), error, completion = std::move(completion)] {
        completion(list, error);
    });
}

std::shared_ptr<platform::GameCenterViewController> SimGameService::makeGameCenterViewController() {
    std::lock_guard lock(state_->mutex);
    if (state_->cannotMakeScreen) return nullptr;
    auto screen = std::make_shared<SimGameCenterViewController>();
    // The service shares ownership, so a test can still inspect the screen after the app has let
    // go of it, until reset().
    state_->screens.push_back(screen);
    return screen;
}

void SimGameService::waitUntilIdle() { state_->waitUntilIdle(); }

void SimGameService::setPlayer(const Player& player) {
    std::lock_guard lock(state_->mutex);
    state_->player = player;
}

void SimGameService::setNeedsSignIn(bool needsSignIn) {
    std::lock_guard lock(state_->mutex);
    state_->needsSignIn = needsSignIn;
}

void SimGameService::setSignInError(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->signInError = std::move(error);
}

void SimGameService::finishSignIn() {
    GameServiceError error;
    {
        std::lock_guard lock(state_->mutex);
        error = state_->signInError;
        // Set before the handler is queued, so that the handler sees the new state. The sign-in
        // error is read but not used up, and applies again next time.
        state_->authenticated = !error;
        for (auto& screen : state_->signInScreens) screen->dismiss(true);
    }
    // Outside the block above, since callHandler() locks the same mutex.
    state_->callHandler(error);
}

void SimGameService::simulateAuthenticationChange(bool authenticated,
                                                  std::optional<std::string> error) {
    {
        std::lock_guard lock(state_->mutex);
        // The flag and the error are set independently: the error goes to the handler and is not
        // stored.
        state_->authenticated = authenticated;
    }
    state_->callHandler(std::move(error));
}

std::vector<std::shared_ptr<SimSignInViewController>> SimGameService::signInScreens() const {
    std::lock_guard lock(state_->mutex);
    return state_->signInScreens;
}

int SimGameService::authenticateHandlersInstalled() const {
    std::lock_guard lock(state_->mutex);
    return state_->handlersInstalled;
}

void SimGameService::setPhoto(std::shared_ptr<SimGameServiceImage> image) {
    std::lock_guard lock(state_->mutex);
    state_->photo = std::move(image);
    // A photo replaces the default error, so one call is enough to make loading succeed. Passing
    // null leaves the error as it was.
    if (state_->photo) state_->photoError.reset();
}

void SimGameService::setPhotoError(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->photoError = std::move(error);
}

std::vector<int> SimGameService::photoRequests() const {
    std::lock_guard lock(state_->mutex);
    return state_->photoSizes;
}

void SimGameService::refuseAchievementIdentifier(const std::string& identifier) {
    std::lock_guard lock(state_->mutex);
    state_->refused.push_back(identifier);
}

void SimGameService::failNextCall(std::string error) {
    std::lock_guard lock(state_->mutex);
    // Holds one failure; setting another before it is used replaces it.
    state_->nextFailure = std::move(error);
}

void SimGameService::setCannotMakeGameCenterViewController(bool cannot) {
    std::lock_guard lock(state_->mutex);
    state_->cannotMakeScreen = cannot;
}

void SimGameService::setDate(std::optional<double> secondsSince1970) {
    std::lock_guard lock(state_->mutex);
    state_->dateOverride = secondsSince1970;
}

std::vector<platform::GameScore> SimGameService::reportedScores() const {
    std::lock_guard lock(state_->mutex);
    return state_->scores;
}

std::vector<GameAchievement> SimGameService::reportedAchievements() const {
    std::lock_guard lock(state_->mutex);
    return state_->reported;
}

std::vector<GameAchievement> SimGameService::achievements() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

std::vector<std::shared_ptr<SimGameCenterViewController>> SimGameService::screens() const {
    std::lock_guard lock(state_->mutex);
    return state_->screens;
}

void SimGameService::reset() {
    // Waiting comes first: a sign-in still queued would otherwise write its result into the
    // freshly cleared state.
    state_->waitUntilIdle();
    state_->clear();
}

SimGameService& gameService() {
    static SimGameService service;
    return service;
}

}  // namespace pendra::sim

namespace pendra::platform {

// The app and the tests reach the same object, so what the app reports here is what the tests read
// back.
GameService& gameService() { return sim::gameService(); }

}  // namespace pendra::platform
