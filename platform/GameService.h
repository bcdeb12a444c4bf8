#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "value/Value.h"

// The platform's game service: the signed-in local player, leaderboards, achievements and the
// service's own screens. Errors travel as their localised description.
namespace pendra::platform {

using GameServiceError = std::optional<std::string>;

// A screen of the platform's own, shown modally over the app's window.
class ModalViewController {
public:
    virtual ~ModalViewController() = default;
    virtual void present(bool animated) = 0;
    virtual void dismiss(bool animated) = 0;
};

class GameCenterViewController;

class GameCenterControllerDelegate {
public:
    virtual ~GameCenterControllerDelegate() = default;
    // The user closed the screen; it stays shown until dismissed.
    virtual void gameCenterViewControllerDidFinish(GameCenterViewController& controller) = 0;
};

// The service's leaderboards and achievements screen.
class GameCenterViewController : public ModalViewController {
public:
    enum class ViewState : int { Leaderboards = 0, Achievements = 1 };
    virtual void setGameCenterDelegate(std::weak_ptr<GameCenterControllerDelegate> delegate) = 0;
    virtual void setLeaderboardIdentifier(std::string identifier) = 0;
    virtual void setViewState(ViewState state) = 0;
};

// A still image given by the service.
class GameServiceImage {
public:
    virtual ~GameServiceImage() = default;
    // The image as JPEG at the given quality (0 to 1); empty when it cannot be encoded.
    [[nodiscard]] virtual Bytes jpegData(double quality) const = 0;
};

struct GameScore {
    std::string leaderboardIdentifier;
    std::int64_t value = 0;
    std::uint64_t context = 0;
};

struct GameAchievement {
    std::string identifier;
    double percentComplete = 0;
    // Seconds since 1970.
    double lastReportedDate = 0;
    bool showsCompletionBanner = false;
    std::optional<std::string> playerID;
    [[nodiscard]] bool completed() const { return percentComplete >= 100; }
};

class LocalPlayer {
public:
    // Called with a sign-in screen to present, or with none once signing in has ended (then
    // isAuthenticated tells how, and error may say why not). May be called again later.
    using AuthenticateHandler = std::function<void(
        std::shared_ptr<ModalViewController> signInViewController, GameServiceError error)>;

    virtual ~LocalPlayer() = default;
    // Replaces the earlier handler; the service calls it soon on a thread of its choosing.
    virtual void setAuthenticateHandler(AuthenticateHandler handler) = 0;
    [[nodiscard]] virtual bool isAuthenticated() const = 0;
    [[nodiscard]] virtual std::string alias() const = 0;
    [[nodiscard]] virtual std::string displayName() const = 0;
    [[nodiscard]] virtual std::string playerID() const = 0;
    // Small size is 0. Calls back once with an image, or an error, or (rarely) neither.
    virtual void loadPhoto(int size,
                           std::function<void(std::shared_ptr<GameServiceImage>, GameServiceError)>
                               completion) = 0;
};

// Every completion runs exactly once, on a thread of the service's choosing.
class GameService {
public:
    virtual ~GameService() = default;
    [[nodiscard]] virtual LocalPlayer& localPlayer() = 0;

    virtual void reportScores(std::vector<GameScore> scores,
                              std::function<void(GameServiceError)> completion) = 0;
    // None when the service refuses the identifier.
    [[nodiscard]] virtual std::optional<GameAchievement> makeAchievement(
        const std::string& identifier) = 0;
    virtual void reportAchievements(std::vector<GameAchievement> achievements,
                                    std::function<void(GameServiceError)> completion) = 0;
    virtual void resetAchievements(std::function<void(GameServiceError)> completion) = 0;
    virtual void loadAchievements(
        std::function<void(std::optional<std::vector<GameAchievement>>, GameServiceError)>
            completion) = 0;
    // None when the screen cannot be made. Main thread.
    [[nodiscard]] virtual std::shared_ptr<GameCenterViewController> makeGameCenterViewController() = 0;
};

// Chosen at link time.
GameService& gameService();

}  // namespace pendra::platform
