/*
 * Drives the Game Center plug-in with JSON command batches against a simulated game service and
 * compares the scripts it answers with. run() executes a batch, settles the background workers,
 * the service and the main loop, and returns the new scripts; tests that look at a moment in
 * between queue the batch by hand. The service is told beforehand how to behave, by a photo, an
 * error or a sign-in screen, and afterwards shows what reached it. Its reset() clears what earlier
 * cases recorded, so many loops call it before each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sim/SimApplication.h"
#include "platform/sim/SimGameService.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/gamecenter/GameCenter.h"
#include "support/TemporaryFolder.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

using ViewState = platform::GameCenterViewController::ViewState;

// Builds the exact script the bridge evaluates for one answer. The payload is inserted as finished
// JSON, so strings must arrive already quoted.
std::string answer(const std::string& id, int status, const std::string& payload) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "'," + std::to_string(status) +
           "," + payload + ",0, 0)";
}
// Status 1 is a success. The default payload null is what a success without a message carries.
std::string ok(const std::string& id, const std::string& payload = "null") {
    return answer(id, 1, payload);
}
// Status 9 is a failure. With the default null the page learns that the call failed but gets no
// text.
std::string error(const std::string& id, const std::string& payload = "null") {
    return answer(id, 9, payload);
}
using Scripts = std::vector<std::string>;

// A path as the bridge's JSON writes it, slashes escaped.
std::string jsonPath(const std::string& path) {
    // The path /tmp/user.jpg becomes "\/tmp\/user.jpg", quotes included. Slashes are the only
    // characters escaped, so the helper suits paths without quotes, backslashes or control
    // characters.
    std::string text = "\"";
    for (char c : path) text += c == '/' ? std::string("\\/") : std::string(1, c);
    return text + "\"";
}

// Opened as binary so that the bytes compare unchanged. A file that cannot be opened reads as an
// empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class GameCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        sim::gameService().reset();
        // Points the plug-in's documents at a temporary folder, where getPlayerImage looks for
        // user.jpg and writes it.
        sim::setDocumentsDirectory(documents.path().string());
        host = test::TestHost::create();
        plugin = host->add<GameCenter>("GameCenter");
    }
    void TearDown() override {
        // Lets outstanding service calls finish before the service and the application are reset
        // beneath them.
        settle();
        sim::gameService().reset();
        sim::resetApplication();
    }

    // Runs the batch and everything it leads to; returns the scripts evaluated meanwhile.
    Scripts run(const std::string& batch) {
        std::size_t before = host->scripts().size();
        host->commandQueue()->enqueueCommandBatch(batch);
        host->commandQueue()->executePending();
        settle();
        return since(before);
    }
    // Copies the scripts from the given index on. The index must not be greater than the current
    // number of scripts.
    Scripts since(std::size_t before) const {
        return {host->scripts().begin() + static_cast<std::ptrdiff_t>(before),
                host->scripts().end()};
    }
    // A worker may call the service, whose completion queues a turn of the main loop, which may
    // start another worker. The loop goes round until a pass runs nothing. The wait for the
    // service is not counted itself, so the main loop runs after it and counts the turns it led
    // to.
    static void settle() {
        for (;;) {
            std::size_t ran = sim::background().runAll();
            sim::gameService().waitUntilIdle();
            ran += sim::runLoop().runUntilIdle();
            if (ran == 0) return;
        }
    }

    // The player the service reports after reset(), in the form and key order in which auth
    // answers it.
    static constexpr const char* kPlayer =
        R"({"alias":"Player One","displayName":"Player One","playerID":"G:1000"})";

    test::TemporaryFolder documents{"pendra-gamecenter"};
    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<GameCenter> plugin;
};

TEST_F(GameCenterTest, AuthAnswersThePlayerEachTimeTheServiceCallsTheHandler) {
    EXPECT_EQ(run(R"([["GC1","GameCenter","auth",[]]])"), Scripts{ok("GC1", kPlayer)});

    // The handler stays: a later sign-out answers the same command again, without a message
    // when the service gives no error.
    sim::gameService().simulateAuthenticationChange(false);
    // Settled after each change, so that the handler is called once for each of them and the two
    // answers come in order.
    settle();
    sim::gameService().simulateAuthenticationChange(false, "The player signed out.");
    settle();
    // Index 1 leaves out the first successful answer. Both later answers carry GC1, as no new
    // command was sent.
    EXPECT_EQ(since(1), (Scripts{error("GC1"), error("GC1", "\"The player signed out.\"")}));

    // A second auth takes the handler over; the player is read when it is called.
    sim::gameService().setPlayer({"Nova", "Nova Star", "G:2"});
    // Not settled here: the call to the first handler is still waiting when run() starts. GC1 is
    // therefore answered once more before the new handler answers GC2, and both show the new
    // player.
    sim::gameService().simulateAuthenticationChange(true);
    EXPECT_EQ(
        run(R"([["GC2","GameCenter","auth",[]]])"),
        (Scripts{ok("GC1", R"({"alias":"Nova","displayName":"Nova Star","playerID":"G:2"})"),
                 ok("GC2", R"({"alias":"Nova","displayName":"Nova Star","playerID":"G:2"})")}));
    sim::gameService().simulateAuthenticationChange(true);
    settle();
    // From now on a change is answered under GC2, whose handler replaced the first.
    EXPECT_EQ(host->scripts().back(),
              ok("GC2", R"({"alias":"Nova","displayName":"Nova Star","playerID":"G:2"})"));
    // One installation for each auth command; the sign-in changes in between installed none.
    EXPECT_EQ(sim::gameService().authenticateHandlersInstalled(), 2);
}

TEST_F(GameCenterTest, AuthThatNeedsSignInAnswersOnlyAfterTheSignInScreen) {
    sim::gameService().setNeedsSignIn(true);
    host->commandQueue()->enqueueCommandBatch(R"([["GC1","GameCenter","auth",[]]])");
    host->commandQueue()->executePending();
    // The handler is installed from a background worker, not during the action.
    EXPECT_EQ(sim::gameService().authenticateHandlersInstalled(), 0);
    settle();
    // Asserted, as the first element is read next.
    ASSERT_EQ(sim::gameService().signInScreens().size(), 1U);
    auto screen = sim::gameService().signInScreens()[0];
    EXPECT_TRUE(screen->presented());
    EXPECT_TRUE(screen->presentedOnMainThread());
    // While the screen is open the command stays unanswered: needing a sign-in is neither a
    // success nor a failure.
    EXPECT_TRUE(host->scripts().empty());

    sim::gameService().finishSignIn();
    settle();
    EXPECT_EQ(host->scripts(), Scripts{ok("GC1", kPlayer)});
}

TEST_F(GameCenterTest, FailedSignInAnswersTheServiceError) {
    sim::gameService().setSignInError("The requested operation could not be completed.");
    EXPECT_EQ(run(R"([["GC1","GameCenter","auth",[]]])"),
              Scripts{error("GC1", "\"The requested operation could not be completed.\"")});

    // The same after a sign-in screen.
    sim::gameService().reset();
    sim::gameService().setNeedsSignIn(true);
    sim::gameService().setSignInError("Cancelled.");
    // An error is already set, but the page must not hear of it until the user has finished with
    // the screen.
    EXPECT_TRUE(run(R"([["GC2","GameCenter","auth",[]]])").empty());
    sim::gameService().finishSignIn();
    settle();
    EXPECT_EQ(host->scripts().back(), error("GC2", "\"Cancelled.\""));
}

TEST_F(GameCenterTest, PlayerImageIsWrittenOnceAsJpegAndAnsweredByPath) {
    const std::string path = (documents.path() / "user.jpg").string();
    auto image = std::make_shared<sim::SimGameServiceImage>(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    sim::gameService().setPhoto(image);
    EXPECT_EQ(run(R"([["GC1","GameCenter","getPlayerImage",[]]])"),
              Scripts{ok("GC1", jsonPath(path))});
    EXPECT_EQ(readFile(path), std::string("\xFF\xD8\xFF\xD9"));
    // The plug-in asks for the JPEG at quality 0.8.
    EXPECT_EQ(image->lastQuality(), 0.8);
    EXPECT_EQ(sim::gameService().photoRequests(), std::vector<int>{0});

    // The file is there: answered at once, without asking the service, even for a new photo.
    sim::gameService().setPhoto(std::make_shared<sim::SimGameServiceImage>(Bytes{1, 2}));
    // Queued by hand without settling, so the answer checked next must have been given during the
    // action itself, with no worker or service call involved.
    host->commandQueue()->enqueueCommandBatch(R"([["GC2","GameCenter","getPlayerImage",[]]])");
    host->commandQueue()->executePending();
    EXPECT_EQ(host->scripts().back(), ok("GC2", jsonPath(path)));
    EXPECT_EQ(sim::gameService().photoRequests().size(), 1U);
    // Still the four bytes of the first photo; the second one has two.
    EXPECT_EQ(readFile(path).size(), 4U);
}

// In each case the photo and the error are what the service hands over together, payload is the
// message the page gets, and written says whether user.jpg should exist afterwards.
TEST_F(GameCenterTest, PlayerImageFailuresAreErrors) {
    struct Case {
        std::shared_ptr<sim::SimGameServiceImage> image;
        std::optional<std::string> error;
        std::string payload;
        bool written;
    } cases[] = {
        {nullptr, "The player has no photo.", "\"The player has no photo.\"", false},
        // An error wins over an image given with it; the image is still kept.
        {std::make_shared<sim::SimGameServiceImage>(Bytes{1}), "Network down.", "\"Network down.\"",
         true},
        // Neither image nor error.
        {nullptr, std::nullopt, "null", false},
        // An image that cannot be encoded.
        {std::make_shared<sim::SimGameServiceImage>(Bytes{}), std::nullopt,
         "\"The player's photo could not be saved.\"", false},
    };
    const auto file = documents.path() / "user.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        sim::gameService().setPhoto(c.image);
        sim::gameService().setPhotoError(c.error);
        EXPECT_EQ(run(R"([["GC1","GameCenter","getPlayerImage",[]]])"),
                  Scripts{error("GC1", c.payload)});
        // remove() returns true only if there was a file to delete, so this line checks for the
        // file and clears it in one step. A file left behind would make the next case succeed from
        // disk without asking the service.
        EXPECT_EQ(std::filesystem::remove(file), c.written);
    }
}

TEST_F(GameCenterTest, SubmitScoreReportsTheScoreReadAsA64BitInteger) {
    // Fractions are cut toward zero, so 1234.9 gives 1234 and -7.5 gives -7. The value
    // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold, so it comes
    // through only if whole numbers are never turned into doubles on the way. Numbers beyond the
    // 64-bit range stop at INT64_MIN or INT64_MAX.
    const struct Case {
        const char* score;
        std::int64_t reported;
    } cases[] = {
        {"1234.9", 1234},
        {"-7.5", -7},
        {"9007199254740993", 9007199254740993LL},
        {"-9223372036854775808", INT64_MIN},
        {"true", 1},
        // Read leniently: what is not a number reads 0, and beyond the range its ends hold.
        {"\"12\"", 0},
        {"null", 0},
        {"9223372036854775808", INT64_MAX},
        {"1e19", INT64_MAX},
        {"-1e300", INT64_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        // Empties the list of reported scores, so the single entry expected below belongs to this
        // case.
        sim::gameService().reset();
        auto scripts = run(std::string(R"([["GC1","GameCenter","submitScore",[{"score":)") +
                           c.score + R"(,"leaderboardId":"board.1"}]]])");
        auto scores = sim::gameService().reportedScores();
        EXPECT_EQ(scripts, Scripts{ok("GC1")});
        ASSERT_EQ(scores.size(), 1U);
        EXPECT_EQ(scores[0].value, c.reported);
        EXPECT_EQ(scores[0].leaderboardIdentifier, "board.1");
        EXPECT_EQ(scores[0].context, 0U);
    }
    // A missing record is a missing score and leaderboard.
    sim::gameService().reset();
    // Without a record the score is still submitted, as 0, and answered as a success; missing
    // input is not an error here.
    EXPECT_EQ(run(R"([["GC2","GameCenter","submitScore",[]]])"), Scripts{ok("GC2")});
    ASSERT_EQ(sim::gameService().reportedScores().size(), 1U);
    EXPECT_EQ(sim::gameService().reportedScores()[0].value, 0);

    // Makes just the next service call fail, so the setting does not have to be undone.
    sim::gameService().failNextCall("The leaderboard does not exist.");
    EXPECT_EQ(run(R"([["GC3","GameCenter","submitScore",[{"score":5,"leaderboardId":"x"}]]])"),
              Scripts{error("GC3", "\"The leaderboard does not exist.\"")});
}

TEST_F(GameCenterTest, ReportAchievementSetsThePercentAndAsksForTheBanner) {
    // The percentage passes through single precision: 12.3F widened to double is slightly more
    // than 12.3, hence the cast in the expected value. The result is held between 0 and 100, so
    // 150 and 1e300 give 100 and -5 gives 0.
    struct Case {
        const char* percent;
        double reported;
    } cases[] = {{"100", 100}, {"50", 50}, {"12.3", static_cast<double>(12.3F)},
                 {"150", 100}, {"-5", 0},  {"1e300", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        sim::gameService().reset();
        EXPECT_EQ(run(std::string(R"([["GC1","GameCenter","reportAchievement",)"
                                  R"([{"achievementId":"first.win","percent":)") +
                      c.percent + "}]]]"),
                  Scripts{ok("GC1")});
        auto reported = sim::gameService().reportedAchievements();
        ASSERT_EQ(reported.size(), 1U);
        EXPECT_EQ(reported[0].identifier, "first.win");
        EXPECT_EQ(reported[0].percentComplete, c.reported);
        // Only a full 100 counts as completed, which includes the larger values cut down to it.
        EXPECT_EQ(reported[0].completed(), c.reported == 100);
        EXPECT_TRUE(reported[0].showsCompletionBanner);
    }

    sim::gameService().reset();
    EXPECT_EQ(
        run(R"([["GC2","GameCenter","reportAchievement",[{"achievementId":"a","percent":"x"}]]])"),
        Scripts{ok("GC2")});
    ASSERT_EQ(sim::gameService().reportedAchievements().size(), 1U);
    // A percentage that is not a number reads as 0 and is reported all the same.
    EXPECT_EQ(sim::gameService().reportedAchievements()[0].percentComplete, 0);
    sim::gameService().failNextCall("Not signed in.");
    EXPECT_EQ(
        run(R"([["GC3","GameCenter","reportAchievement",[{"achievementId":"a","percent":1}]]])"),
        Scripts{error("GC3", "\"Not signed in.\"")});
}

TEST_F(GameCenterTest, RefusedAchievementIdentifierIsNeverAnswered) {
    sim::gameService().refuseAchievementIdentifier("unknown");
    // The three commands carry an identifier the service refuses, an empty one and none at all. In
    // each case nothing is reported and the page gets neither a success nor an error, so a caller
    // must not wait for a reply to learn of a bad identifier.
    EXPECT_TRUE(
        run(R"([["GC1","GameCenter","reportAchievement",[{"achievementId":"unknown","percent":10}]],)"
            R"(["GC2","GameCenter","reportAchievement",[{"achievementId":"","percent":10}]],)"
            R"(["GC3","GameCenter","reportAchievement",[{"percent":10}]]])")
            .empty());
    EXPECT_TRUE(sim::gameService().reportedAchievements().empty());
}

TEST_F(GameCenterTest, ResetAndListAchievements) {
    // No achievements: an empty list.
    EXPECT_EQ(run(R"([["GC1","GameCenter","getAchievements",[]]])"), Scripts{ok("GC1", "[]")});

    // The service counts in seconds and the answer in milliseconds, so 1609459200 appears as
    // 1609459200000 in the list below.
    sim::gameService().setDate(1609459200);  // 2021-01-01 00:00:00 UTC
    run(R"([["GC2","GameCenter","reportAchievement",[{"achievementId":"a","percent":100}]],)"
        R"(["GC3","GameCenter","reportAchievement",[{"achievementId":"b","percent":50}]]])");
    EXPECT_EQ(run(R"([["GC4","GameCenter","getAchievements",[]]])"),
              Scripts{ok("GC4", R"([{"identifier":"a","percentComplete":100,"completed":true,)"
                                R"("lastReportedDate":1609459200000,"showsCompletionBanner":true,)"
                                R"("playerID":"G:1000"},)"
                                R"({"identifier":"b","percentComplete":50,"completed":false,)"
                                R"("lastReportedDate":1609459200000,"showsCompletionBanner":true,)"
                                R"("playerID":"G:1000"}])")});

    sim::gameService().failNextCall("Offline.");
    // The service's message "Offline." is not passed on here, whereas resetAchievements, failing
    // in the same way, answers with it.
    EXPECT_EQ(run(R"([["GC5","GameCenter","getAchievements",[]]])"), Scripts{error("GC5")});
    sim::gameService().failNextCall("Offline.");
    EXPECT_EQ(run(R"([["GC6","GameCenter","resetAchievements",[]]])"),
              Scripts{error("GC6", "\"Offline.\"")});
    // The failed reset removed nothing: both achievements are still there for the reset that
    // follows.
    EXPECT_EQ(sim::gameService().achievements().size(), 2U);
    EXPECT_EQ(run(R"([["GC7","GameCenter","resetAchievements",[]]])"), Scripts{ok("GC7")});
    EXPECT_EQ(run(R"([["GC8","GameCenter","getAchievements",[]]])"), Scripts{ok("GC8", "[]")});
}

// Achievements are shown only for the exact lower-case text "true"; "TRUE", "yes" and even the
// boolean true lead to the leaderboards. A leaderboard identifier that is empty, missing or not
// text counts as none given, and the screen is shown regardless.
TEST_F(GameCenterTest, ShowLeaderboardPresentsTheScreenAsAsked) {
    struct Case {
        const char* record;
        std::optional<std::string> leaderboard;
        ViewState state;
    } cases[] = {
        {R"({"leaderboardId":"board.1","showAchievements":"true"})", "board.1",
         ViewState::Achievements},
        {R"({"leaderboardId":"board.1","showAchievements":"TRUE"})", "board.1",
         ViewState::Leaderboards},
        {R"({"leaderboardId":"","showAchievements":"yes"})", std::nullopt, ViewState::Leaderboards},
        {R"({"showAchievements":true})", std::nullopt, ViewState::Leaderboards},
        {R"({"leaderboardId":7})", std::nullopt, ViewState::Leaderboards},
    };
    // The service is not reset between the cases, so its list of screens must grow by one with
    // each command and the newest screen is the last.
    std::size_t made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(
            run(std::string(R"([["GC1","GameCenter","showLeaderboard",[)") + c.record + "]]]"),
            Scripts{ok("GC1")});
        auto screens = sim::gameService().screens();
        ASSERT_EQ(screens.size(), ++made);
        const auto& screen = *screens.back();
        EXPECT_EQ(screen.leaderboardIdentifier(), c.leaderboard);
        EXPECT_EQ(screen.viewState(), c.state);
        EXPECT_TRUE(screen.presented() && screen.presentedAnimated());
        // The plug-in makes itself the screen's delegate, which is how it hears that the user
        // closes the screen and can dismiss it.
        EXPECT_EQ(screen.delegate(), plugin);
    }
}

TEST_F(GameCenterTest, ClosingTheScreenDismissesItAndSendsNothing) {
    run(R"([["GC1","GameCenter","showLeaderboard",[{}]]])");
    auto screen = sim::gameService().screens().at(0);
    // The command was answered when the screen appeared, so closing the screen must add no script
    // to this count.
    std::size_t before = host->scripts().size();
    screen->simulateClose();
    settle();
    EXPECT_TRUE(screen->dismissed() && screen->dismissedAnimated());
    EXPECT_FALSE(screen->presented());
    EXPECT_EQ(host->scripts().size(), before);

    // With no screen to present, the command fails with a null payload, as there is no message
    // from the service to pass on.
    sim::gameService().setCannotMakeGameCenterViewController(true);
    EXPECT_EQ(run(R"([["GC2","GameCenter","showLeaderboard",[{}]]])"), Scripts{error("GC2")});
}

}  // namespace
}  // namespace pendra
