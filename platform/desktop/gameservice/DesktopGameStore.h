#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/GameService.h"

namespace pendra::desktop {

// What the desktop's game service keeps across launches, in an SQLite database in the app's
// data folder: the local player's id (made once), every score reported, per leaderboard, and
// the achievements with their progress and the date each was last reported. Each call is one
// transaction. Like the other stores, the file is this user's alone, a broken one is moved
// aside and replaced, and a folder that cannot be written is still read. Any thread.
class DesktopGameStore {
public:
    static constexpr const char* kFileName = "GameCenter.sqlite";
    // Answered to the app when the database cannot be used; the reason is logged.
    static constexpr const char* kUnavailable = "The game service's store cannot be used.";

    struct Score {
        std::string leaderboard;
        std::int64_t value = 0;
        std::uint64_t context = 0;
        // Seconds since 1970.
        double date = 0;
        std::string playerID;
    };

    explicit DesktopGameStore(std::filesystem::path directory);
    ~DesktopGameStore();
    DesktopGameStore(const DesktopGameStore&) = delete;
    DesktopGameStore& operator=(const DesktopGameStore&) = delete;

    // The player's id, made on first use and kept; none when the store cannot be used.
    [[nodiscard]] std::optional<std::string> playerID();

    // Adds the scores, dated `date`; none, or the error text.
    [[nodiscard]] platform::GameServiceError addScores(
        const std::vector<platform::GameScore>& scores, double date, const std::string& playerID);
    // Leaderboards with at least one score, by identifier.
    [[nodiscard]] std::vector<std::string> leaderboards();
    // The best `limit` scores of a leaderboard, best first (the earlier of equal ones first).
    [[nodiscard]] std::vector<Score> scores(const std::string& leaderboard, std::size_t limit);
    [[nodiscard]] std::size_t scoreCount(const std::string& leaderboard);

    // Stores the achievements as reported at `date`: the percentage held to 0 to 100 (not a
    // number is 0), progress never going back (a lower percentage keeps the higher one but
    // takes the new date), a new one after the others. None, or the error text.
    [[nodiscard]] platform::GameServiceError putAchievements(
        const std::vector<platform::GameAchievement>& achievements, double date);
    // In the order first reported; none when the store cannot be read.
    [[nodiscard]] std::optional<std::vector<platform::GameAchievement>> achievements();
    [[nodiscard]] platform::GameServiceError resetAchievements();

    [[nodiscard]] std::filesystem::path file() const { return directory_ / kFileName; }

private:
    struct native;
    // These expect mutex_ to be held.
    native* database();
    void recover(const std::string& reason);
    // Runs body against the database, once more on a fresh one when the file turned out to be
    // broken; body gives an SQLite result code.
    template <class Body>
    int withDatabase(Body&& body);

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::unique_ptr<native> native_;
    bool reportedUnavailable_ = false;
};

// Game service identifiers are 1 to 255 bytes.
inline constexpr std::size_t kMaximumGameIdentifierLength = 255;

}  // namespace pendra::desktop
