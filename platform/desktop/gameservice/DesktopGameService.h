#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/GameService.h"
#include "platform/desktop/gameservice/DesktopGameStore.h"

namespace pendra::desktop {

// The game service of the desktop: the desktop account is the local player, signed in without
// a sign-in screen (alias: the account name; display name: the real name, or the alias when
// the account has none; a player id made once and kept in the store); its account picture is
// the player's photo. Scores and achievements are kept in a DesktopGameStore; score reports
// made in a row share one transaction. Every completion and authenticate handler call runs on
// the service's own thread, in call order.
//
// Identifiers: an empty identifier is refused by makeAchievement; a leaderboard identifier
// that is empty, or any identifier over kMaximumGameIdentifierLength bytes, makes the report
// fail with an error text and stores nothing.
class DesktopGameService final : public platform::GameService {
public:
    struct Setup {
        // The data folder the store lives in.
        std::filesystem::path directory;
        std::string userName;
        // "" (or the system's "Unknown") when the account has none.
        std::string realName;
        // Where the account picture may be, in order; the first readable image is the photo.
        std::vector<std::filesystem::path> photoFiles;
    };
    // The app's data folder and this desktop account.
    [[nodiscard]] static Setup defaultSetup();

    explicit DesktopGameService(Setup setup);
    ~DesktopGameService() override;
    DesktopGameService(const DesktopGameService&) = delete;
    DesktopGameService& operator=(const DesktopGameService&) = delete;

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
    // The leaderboards and achievements screen over the app's window. Main thread.
    std::shared_ptr<platform::GameCenterViewController> makeGameCenterViewController() override;

    // Runs fn on the service's thread after everything handed to it so far.
    void post(std::function<void()> fn);
    // Waits until everything handed to the service's thread so far has run.
    void waitUntilIdle();
    [[nodiscard]] DesktopGameStore& store();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The screen of the service's leaderboards and achievements (DesktopGameCenterScreen.cpp).
[[nodiscard]] std::shared_ptr<platform::GameCenterViewController> makeDesktopGameCenterScreen(
    DesktopGameService& service);

}  // namespace pendra::desktop
