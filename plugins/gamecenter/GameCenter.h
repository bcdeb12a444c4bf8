#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/PDRPlugin.h"
#include "platform/GameService.h"

namespace pendra {

class PDRPluginRegistry;

// Game Center for the web application: signing the player in, the player's photo, scores,
// achievements and the service's own leaderboards and achievements screen. Actions run on the
// main thread; "auth" installs its handler from a background worker. Answers come from the
// service's completions, on whatever thread the service calls them.
class GameCenter : public PDRPlugin, public platform::GameCenterControllerDelegate {
public:
    using PDRPlugin::PDRPlugin;

    // The photo's file name in the documents folder; once written it is kept as it is.
    static constexpr const char* kPhotoFileName = "user.jpg";
    static constexpr double kPhotoQuality = 0.8;

    // Answers the player record (alias, displayName, playerID) each time the service reports
    // the player signed in, an Error otherwise; a sign-in screen is presented, not answered.
    void auth(const PDRInvokedUrlCommand& command);
    // Answers the path of the photo file, written from the service's photo when missing.
    void getPlayerImage(const PDRInvokedUrlCommand& command);
    // Argument 0: {score, leaderboardId}.
    void submitScore(const PDRInvokedUrlCommand& command);
    // Argument 0: {achievementId, percent}. An identifier the service refuses is not answered.
    void reportAchievement(const PDRInvokedUrlCommand& command);
    void resetAchievements(const PDRInvokedUrlCommand& command);
    // Argument 0: {leaderboardId, showAchievements}; answers OK once the screen is presented.
    void showLeaderboard(const PDRInvokedUrlCommand& command);
    // Answers the list of achievement records.
    void getAchievements(const PDRInvokedUrlCommand& command);

    // The user closed the screen: it goes away; the web application is not told.
    void gameCenterViewControllerDidFinish(platform::GameCenterViewController& controller) override;

    [[nodiscard]] static std::string photoPath();

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// "score" of a submitScore record as a signed 64-bit integer: the fraction dropped, values
// beyond the range held to its ends, 0 for a value that is missing or not a number.
[[nodiscard]] std::int64_t gameScoreFromArgument(const Value* score);
// "percent" of a reportAchievement record as a 32-bit float held to 0 to 100; 0 for a value
// that is missing or not a number (NaN too).
[[nodiscard]] float achievementPercentFromArgument(const Value* percent);
// The record of one achievement as the web application gets it.
[[nodiscard]] Dictionary achievementRecord(const platform::GameAchievement& achievement);

// Registers the class "GameCenter".
void registerGamecenterPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
