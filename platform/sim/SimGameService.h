#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/GameService.h"

namespace pendra::sim {

// A sign-in screen the simulated service asks the app to present.
class SimSignInViewController final : public platform::ModalViewController {
public:
    void present(bool animated) override;
    void dismiss(bool animated) override;
    [[nodiscard]] bool presented() const;
    [[nodiscard]] bool presentedOnMainThread() const;

private:
    mutable std::mutex mutex_;
    bool presented_ = false;
    bool onMain_ = true;
};

// The Game Center screen as the simulated service makes it: it records how it was set up and
// shown; simulateClose() is the user closing it. Main thread.
class SimGameCenterViewController final : public platform::GameCenterViewController {
public:
    void setGameCenterDelegate(
        std::weak_ptr<platform::GameCenterControllerDelegate> delegate) override;
    void setLeaderboardIdentifier(std::string identifier) override;
    void setViewState(ViewState state) override;
    void present(bool animated) override;
    void dismiss(bool animated) override;

    [[nodiscard]] std::shared_ptr<platform::GameCenterControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    // None until set.
    [[nodiscard]] const std::optional<std::string>& leaderboardIdentifier() const {
        return leaderboard_;
    }
    [[nodiscard]] ViewState viewState() const { return state_; }
    [[nodiscard]] bool presented() const { return presented_; }
    [[nodiscard]] bool presentedAnimated() const { return presentedAnimated_; }
    [[nodiscard]] bool dismissed() const { return dismissed_; }
    [[nodiscard]] bool dismissedAnimated() const { return dismissedAnimated_; }

    // The user taps Done: the delegate is told; the screen stays until dismissed.
    void simulateClose();

private:
    std::weak_ptr<platform::GameCenterControllerDelegate> delegate_;
    std::optional<std::string> leaderboard_;
    ViewState state_ = ViewState::Leaderboards;
    bool presented_ = false;
    bool presentedAnimated_ = false;
    bool dismissed_ = false;
    bool dismissedAnimated_ = false;
};

// A photo as the simulated service gives it: the bytes it encodes to, whatever the quality.
class SimGameServiceImage final : public platform::GameServiceImage {
public:
    explicit SimGameServiceImage(Bytes jpeg) : jpeg_(std::move(jpeg)) {}
    [[nodiscard]] Bytes jpegData(double quality) const override;
    // The quality of the last encoding asked for; none before.
    [[nodiscard]] std::optional<double> lastQuality() const;

private:
    Bytes jpeg_;
    mutable std::mutex mutex_;
    mutable std::optional<double> quality_;
};

// An in-memory game service. Every completion and authenticate handler call runs on the
// service's own thread, in the order the calls were made. By default the player is signed in
// without a sign-in screen, has no photo (loadPhoto answers an error), and every report
// succeeds; achievements are kept by identifier and dated with the service's clock.
class SimGameService final : public platform::GameService {
public:
    SimGameService();
    ~SimGameService() override;
    SimGameService(const SimGameService&) = delete;
    SimGameService& operator=(const SimGameService&) = delete;

    platform::LocalPlayer& localPlayer() override;
    void reportScores(std::vector<platform::GameScore> scores,
                      std::function<void(platform::GameServiceError)> completion) override;
    std::optional<platform::GameAchievement> makeAchievement(
        const std::string& identifier) override;
    void reportAchievements(std::vector<platform::GameAchievement> achievements,
                            std::function<void(platform::GameServiceError)> completion) override;
    void resetAchievements(std::function<void(platform::GameServiceError)> completion) override;
    void loadAchievements(std::function<void(std::optional<std::vector<platform::GameAchievement>>,
                                             platform::GameServiceError)>
                              completion) override;
    std::shared_ptr<platform::GameCenterViewController> makeGameCenterViewController() override;

    // --- Test controls ---

    // Waits until everything handed to the service's thread so far has run.
    void waitUntilIdle();

    struct Player {
        std::string alias = "Player One";
        std::string displayName = "Player One";
        std::string playerID = "G:1000";
    };
    void setPlayer(const Player& player);

    // Signing in: whether a sign-in screen is shown first (default no), and the error it ends
    // with (default none: signed in). With a screen, finishSignIn() is the user leaving it.
    void setNeedsSignIn(bool needsSignIn);
    void setSignInError(std::optional<std::string> error);
    // The user finished the sign-in screen: signed in unless a sign-in error is set. The
    // handler is called again without a screen.
    void finishSignIn();
    // The service calls the installed handler again (the player signed out or in elsewhere).
    void simulateAuthenticationChange(bool authenticated,
                                      std::optional<std::string> error = std::nullopt);
    // Sign-in screens handed to the handler, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<SimSignInViewController>> signInScreens() const;
    [[nodiscard]] int authenticateHandlersInstalled() const;

    // What loadPhoto answers: an image, an error, or (with neither) nothing at all.
    void setPhoto(std::shared_ptr<SimGameServiceImage> image);
    void setPhotoError(std::optional<std::string> error);
    // Photo requests with their sizes, oldest first.
    [[nodiscard]] std::vector<int> photoRequests() const;

    // makeAchievement gives none for this identifier (besides the empty one, always refused).
    void refuseAchievementIdentifier(const std::string& identifier);
    // The next report, reset or load fails with this error and changes nothing.
    void failNextCall(std::string error);
    // makeGameCenterViewController gives none while set.
    void setCannotMakeGameCenterViewController(bool cannot);
    // Seconds since 1970 that reported achievements are dated with (default: the simulated
    // run loop's clock).
    void setDate(std::optional<double> secondsSince1970);

    // Every score reported, oldest first; every achievement as reported, oldest first.
    [[nodiscard]] std::vector<platform::GameScore> reportedScores() const;
    [[nodiscard]] std::vector<platform::GameAchievement> reportedAchievements() const;
    // The achievements held now, in the order first reported.
    [[nodiscard]] std::vector<platform::GameAchievement> achievements() const;
    // Screens made, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<SimGameCenterViewController>> screens() const;

    // Back to the defaults, once everything handed to the service's thread has run.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The process-wide simulated service behind platform::gameService().
SimGameService& gameService();

}  // namespace pendra::sim
