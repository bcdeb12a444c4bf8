/*
 * Connects the page to the platform's game service: sign-in, player photo, scores, achievements
 * and the leaderboard screen. Each command copies its delegate and callback id, starts the service
 * call and leaves the answer to a completion that may run after the command has returned.
 * Arguments are read leniently from one record, with missing or mistyped members becoming empty
 * text or zero. Sign-in differs from the rest in that its handler stays installed and can answer
 * the same callback id repeatedly. The photo is kept as a file, which later requests answer from
 * without asking the service.
 */
#include "plugins/gamecenter/GameCenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "platform/Application.h"
#include "platform/RunLoop.h"

namespace pendra {

namespace {

using platform::GameServiceError;

// A missing delegate only silences the answer; the service call behind it has still been made.
void answer(const std::shared_ptr<PDRCommandDelegate>& delegate, const PDRPluginResult& result,
            const std::optional<std::string>& callbackId) {
    if (delegate) delegate->sendPluginResult(result, callbackId);
}

PDRPluginResult okResult() { return PDRPluginResult::resultWithStatus(PDRCommandStatus_OK); }

PDRPluginResult errorResult(const GameServiceError& error) {
    // Without an error text the page gets the ERROR status alone, with no message.
    if (!error) return PDRPluginResult::resultWithStatus(PDRCommandStatus_ERROR);
    return PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_ERROR, *error);
}

// The completion of a report or reset: OK without a message, or the error's description.
std::function<void(GameServiceError)> answerOnCompletion(
    std::shared_ptr<PDRCommandDelegate> delegate, std::optional<std::string> callbackId) {
    // Both values are owned by the returned function, so it can be called after the command and
    // its locals are gone. The plug-in itself is not kept alive by it.
    return [delegate = std::move(delegate),
            callbackId = std::move(callbackId)](const GameServiceError& error) {
        answer(delegate, error ? errorResult(error) : okResult(), callbackId);
    };
}

// The record of argument 0, or an empty one.
Value record(const PDRInvokedUrlCommand& command) {
    return command.argumentAtIndex(0, Value(Dictionary()), ArgumentKind::Dictionary);
}

std::string stringMember(const Value& record, std::string_view key) {
    const Value* value = record.get(key);
    // Nothing is converted: a number 42 under the key reads as empty text, not as "42".
    return value && value->isString() ? value->asString() : std::string();
}

// Written next to the file and renamed over it, so a reader never sees half a photo.
bool writeAtomically(const std::string& path, const Bytes& bytes) {
    // The temporary lies in the same folder as the target, which keeps the rename within one file
    // system, where it can replace the file in one step.
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes what is still buffered, so a full disk may show only here. The call stands
    // before the && so that the file is closed even after a short write.
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    // On failure the leftover is removed and whatever stood at the path before stays untouched.
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// Presents at once when already on the main thread, otherwise on a later turn of its run loop. The
// queued function shares ownership, so the screen lives until then.
void presentOnMainThread(const std::shared_ptr<platform::ModalViewController>& screen) {
    auto& loop = platform::mainRunLoop();
    if (loop.isMainThread()) {
        screen->present(true);
    } else {
        loop.dispatchMain([screen] { screen->present(true); });
    }
}

}  // namespace

std::int64_t gameScoreFromArgument(const Value* score) {
    // Read leniently like every record from the page: what is not a number reads 0.
    if (!score || !score->isNumber()) return 0;
    if (score->isUnsigned()) return std::numeric_limits<std::int64_t>::max();
    if (score->isDouble()) {
        // The fraction is dropped as a conversion toward zero does; beyond the 64-bit range the
        // nearest end is kept rather than a wrapped value.
        const double number = std::trunc(score->asDouble());
        // NaN fails both range tests below and must not reach the cast.
        if (std::isnan(number)) return 0;
        // The limits are minus and plus 2 to the power 63, both exact as doubles. The largest
        // 64-bit integer is not, so the upper test uses the next value up with >=. Thus 1e19 gives
        // 9223372036854775807, while 12.9, already cut to 12, passes both tests and is cast.
        if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        if (number >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(number);
    }
    return score->integerValue();
}

float achievementPercentFromArgument(const Value* percent) {
    if (!percent || !percent->isNumber()) return 0.0F;
    const double number = percent->numberValue();
    // Clamping would hand NaN through unchanged, since it compares false with both ends. Other
    // numbers are pulled to the nearest end: 150 gives 100 and -5 gives 0.
    if (std::isnan(number)) return 0.0F;
    // Held to the range before narrowing: a double beyond a float's range has no float value.
    return static_cast<float>(std::clamp(number, 0.0, 100.0));
}

Dictionary achievementRecord(const platform::GameAchievement& achievement) {
    Dictionary entry;
    entry.set("identifier", achievement.identifier);
    entry.set("percentComplete", achievement.percentComplete);
    entry.set("completed", achievement.completed());
    // Sent as the service's value times 1000, so 1700000000 goes out as 1700000000000.
    entry.set("lastReportedDate", achievement.lastReportedDate * 1000);
    entry.set("showsCompletionBanner", achievement.showsCompletionBanner);
    // Without a player the key is left out of the record, not set to null.
    if (achievement.playerID) entry.set("playerID", *achievement.playerID);
    return entry;
}

// getPlayerImage both looks for the photo and writes it here, so the name must stay the same
// between launches for the saved file to be found.
std::string GameCenter::photoPath() {
    return (std::filesystem::path(platform::documentsDirectory()) / kPhotoFileName).string();
}

void GameCenter::auth(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    auto self = std::static_pointer_cast<GameCenter>(shared_from_this());
    auto callbackId = command.callbackId();
    delegate->runInBackground([self, delegate, callbackId] {
        // The handler below keeps a reference to this player, not a copy, so the player object has
        // to outlive it.
        auto& player = platform::gameService().localPlayer();
        // Kept by the player for as long as it is installed: each later call answers again.
        player.setAuthenticateHandler(
            [self, delegate, callbackId, &player](
                std::shared_ptr<platform::ModalViewController> signInScreen,
                const GameServiceError& error) {
                // A sign-in screen is shown without any answer, and an error passed along with it
                // is not looked at. The callback id stays open until the handler is called again
                // without a screen.
                if (signInScreen) {
                    presentOnMainThread(signInScreen);
                    return;
                }
                // The player's own state decides, not the error: an error reported while the
                // player is authenticated still answers OK with the player's record.
                if (!player.isAuthenticated()) {
                    answer(delegate, errorResult(error), callbackId);
                    return;
                }
                Dictionary record;
                record.set("alias", player.alias());
                record.set("displayName", player.displayName());
                record.set("playerID", player.playerID());
                answer(delegate,
                       PDRPluginResult::resultWithStatusMessageAsDictionary(PDRCommandStatus_OK,
                                                                            std::move(record)),
                       callbackId);
            });
    });
}

void GameCenter::getPlayerImage(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    auto callbackId = command.callbackId();
    std::string path = photoPath();
    // The overload taking an error code does not throw. If the check itself fails, the photo
    // counts as absent and is requested from the service.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        answer(delegate,
               PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_OK, path),
               callbackId);
        return;
    }
    // The path is captured so that the completion writes to, and answers with, the very path that
    // was checked above.
    platform::gameService().localPlayer().loadPhoto(
        0, [delegate, callbackId, path](std::shared_ptr<platform::GameServiceImage> image,
                                        const GameServiceError& error) {
            // Filled in order of rising priority: first the outcome of saving the image, then any
            // error from the service. If it stays empty, a plain ERROR is answered.
            std::optional<PDRPluginResult> result;
            if (image) {
                Bytes jpeg = image->jpegData(kPhotoQuality);
                // An image that encodes to no bytes is not written, because an empty file would
                // pass the existence check and be answered as the photo from then on.
                if (!jpeg.empty() && writeAtomically(path, jpeg)) {
                    result =
                        PDRPluginResult::resultWithStatusMessageAsString(PDRCommandStatus_OK, path);
                } else {
                    result = errorResult("The player's photo could not be saved.");
                }
            }
            // An error replaces even a successful save. The file stays on disk in that case, so
            // the next call answers OK with its path.
            if (error) result = errorResult(error);
            // Neither an image nor an error: the request came to nothing.
            answer(delegate, result.value_or(errorResult(std::nullopt)), callbackId);
        });
}

void GameCenter::submitScore(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    auto callbackId = command.callbackId();
    const Value args = record(command);
    platform::GameScore score;
    // A missing identifier is passed on as empty text; the service's completion decides what the
    // page hears.
    score.leaderboardIdentifier = stringMember(args, "leaderboardId");
    score.value = gameScoreFromArgument(args.get("score"));
    score.context = 0;
    platform::gameService().reportScores({std::move(score)},
                                         answerOnCompletion(delegate, callbackId));
}

void GameCenter::reportAchievement(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    auto callbackId = command.callbackId();
    const Value args = record(command);
    auto& service = platform::gameService();
    auto achievement = service.makeAchievement(stringMember(args, "achievementId"));
    if (!achievement) return;
    // The percentage passes through a float on its way, so 33.3 is reported as about 33.299999.
    achievement->percentComplete =
        static_cast<double>(achievementPercentFromArgument(args.get("percent")));
    achievement->showsCompletionBanner = true;
    service.reportAchievements({std::move(*achievement)}, answerOnCompletion(delegate, callbackId));
}

void GameCenter::resetAchievements(const PDRInvokedUrlCommand& command) {
    // The arguments are not read: the reset covers achievements as a whole and starts even when
    // there is no delegate to answer.
    platform::gameService().resetAchievements(
        answerOnCompletion(commandDelegate(), command.callbackId()));
}

void GameCenter::showLeaderboard(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    auto callbackId = command.callbackId();
    const Value args = record(command);
    auto screen = platform::gameService().makeGameCenterViewController();
    if (!screen) {
        answer(delegate, errorResult(std::nullopt), callbackId);
        return;
    }
    // Set before presenting, so that closing the screen reaches gameCenterViewControllerDidFinish,
    // which dismisses it.
    screen->setGameCenterDelegate(std::static_pointer_cast<GameCenter>(shared_from_this()));
    std::string leaderboard = stringMember(args, "leaderboardId");
    // With no identifier given, the screen keeps its own default leaderboard.
    if (!leaderboard.empty()) screen->setLeaderboardIdentifier(std::move(leaderboard));
    // Only the text "true" asks for achievements; a boolean or "TRUE" does not.
    const bool achievements = stringMember(args, "showAchievements") == "true";
    screen->setViewState(achievements
                             ? platform::GameCenterViewController::ViewState::Achievements
                             : platform::GameCenterViewController::ViewState::Leaderboards);
    screen->present(true);
    // Answered once the screen has been asked to appear, not when the player closes it.
    answer(delegate, okResult(), callbackId);
}

void GameCenter::getAchievements(const PDRInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    auto callbackId = command.callbackId();
    platform::gameService().loadAchievements(
        [delegate, callbackId](std::optional<std::vector<platform::GameAchievement>> list,
                               const GameServiceError& error) {
            // Both failures answer ERROR without a message, even when the service gave a text. An
            // empty list is no failure: it answers OK with an empty array.
            if (error || !list) {
                answer(delegate, errorResult(std::nullopt), callbackId);
                return;
            }
            Array records;
            records.reserve(list->size());
            for (const auto& achievement : *list)
                records.emplace_back(achievementRecord(achievement));
            answer(delegate,
                   PDRPluginResult::resultWithStatusMessageAsArray(PDRCommandStatus_OK,
                                                                   std::move(records)),
                   callbackId);
        });
}

void GameCenter::gameCenterViewControllerDidFinish(platform::GameCenterViewController& controller) {
    // Nothing is sent to the page here, as showLeaderboard has already answered.
    controller.dismiss(true);
}

const ActionTable& GameCenter::actionTable() {
    // Built on the first call and shared by every instance afterwards.
    static const ActionTable table = ActionTable::of<GameCenter>(
        {
            {"auth", &GameCenter::auth},
            {"getPlayerImage", &GameCenter::getPlayerImage},
            {"submitScore", &GameCenter::submitScore},
            {"reportAchievement", &GameCenter::reportAchievement},
            {"resetAchievements", &GameCenter::resetAchievements},
            {"showLeaderboard", &GameCenter::showLeaderboard},
            {"getAchievements", &GameCenter::getAchievements},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerGamecenterPlugins(PDRPluginRegistry& registry) {
    // The class is registered under this text, so renaming the C++ class alone leaves the
    // registered name as it is.
    registry.registerClass<GameCenter>("GameCenter");
}

}  // namespace pendra
