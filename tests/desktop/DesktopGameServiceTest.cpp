/*
 * Tests the game service that keeps the player, scores and achievements in a local store. Each
 * test has its own folder, and launching a second service on that folder plays the part of a
 * restart. The helpers turn the callback interface into plain calls: they hand over a handler that
 * fills a promise, then block until it is filled. A test can therefore report, load and inspect
 * the store in strict order.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "platform/desktop/gameservice/DesktopGameService.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop {
namespace {

using platform::GameAchievement;
using platform::GameServiceError;

class DesktopGameServiceTest : public ::testing::Test {
protected:
    // Each launch in a test uses the same data folder, so what one service stored is there for the
    // next. The picture files are listed in order of preference.
    std::unique_ptr<DesktopGameService> launch(std::string realName = "Ada Lovelace") {
        DesktopGameService::Setup setup;
        setup.directory = folder.path() / "data";
        setup.userName = "ada";
        setup.realName = std::move(realName);
        setup.photoFiles = {folder.path() / "icons" / "ada", folder.path() / ".face"};
        return std::make_unique<DesktopGameService>(setup);
    }

    // The handler's one call: whether it got a sign-in screen, and its error.
    static std::pair<bool, GameServiceError> authenticate(DesktopGameService& service) {
        // The handler refers to this local promise, so the function may not return before get()
        // has the answer.
        std::promise<std::pair<bool, GameServiceError>> done;
        service.localPlayer().setAuthenticateHandler(
            [&done](std::shared_ptr<platform::ModalViewController> screen, GameServiceError error) {
                done.set_value({screen != nullptr, std::move(error)});
            });
        return done.get_future().get();
    }
    // Gives back the error of the whole report, which is empty on success. Waiting on the future
    // does not turn the main loop, so the answer has to come from the call itself or from another
    // thread.
    static GameServiceError report(DesktopGameService& service,
                                   std::vector<platform::GameScore> scores) {
        std::promise<GameServiceError> done;
        service.reportScores(std::move(scores), [&](GameServiceError e) { done.set_value(e); });
        return done.get_future().get();
    }
    static GameServiceError achieve(DesktopGameService& service, const std::string& id,
                                    double percent) {
        auto achievement = service.makeAchievement(id);
        // An identifier refused at creation is turned into an error text, so callers see one kind
        // of failure for both steps.
        if (!achievement) return std::string("refused");
        achievement->percentComplete = percent;
        achievement->showsCompletionBanner = true;
        std::promise<GameServiceError> done;
        service.reportAchievements({*achievement}, [&](GameServiceError e) { done.set_value(e); });
        return done.get_future().get();
    }
    // A missing list comes back as an empty one. The error check in the handler tells a failed
    // load from a store without achievements.
    static std::vector<GameAchievement> achievements(DesktopGameService& service) {
        std::promise<std::optional<std::vector<GameAchievement>>> done;
        service.loadAchievements(
            [&](std::optional<std::vector<GameAchievement>> list, GameServiceError error) {
                EXPECT_FALSE(error);
                done.set_value(std::move(list));
            });
        return done.get_future().get().value_or(std::vector<GameAchievement>{});
    }
    static std::pair<std::shared_ptr<platform::GameServiceImage>, GameServiceError> photo(
        DesktopGameService& service) {
        std::promise<std::pair<std::shared_ptr<platform::GameServiceImage>, GameServiceError>> done;
        service.localPlayer().loadPhoto(
            0, [&](std::shared_ptr<platform::GameServiceImage> image, GameServiceError error) {
                done.set_value({std::move(image), std::move(error)});
            });
        return done.get_future().get();
    }

    // A member of the fixture, so it outlives the services, which are locals of the tests.
    test::TemporaryFolder folder{"pendra-game-service"};
};

TEST_F(DesktopGameServiceTest, TheDesktopAccountIsThePlayerWithAnIdKeptAcrossLaunches) {
    std::string id;
    {
        // The inner scope ends this service before the next one opens the same store.
        auto service = launch();
        auto [screen, error] = authenticate(*service);
        EXPECT_FALSE(screen);
        EXPECT_FALSE(error);
        auto& player = service->localPlayer();
        EXPECT_TRUE(player.isAuthenticated());
        EXPECT_EQ(player.alias(), "ada");
        EXPECT_EQ(player.displayName(), "Ada Lovelace");
        id = player.playerID();
        // Searching backwards from position 0 can only match at the start, so this tests for the
        // prefix.
        EXPECT_EQ(id.rfind("L:", 0), 0U) << id;
        EXPECT_GT(id.size(), 30U);
    }
    // The real name "Unknown" is treated as no name at all.
    auto again = launch("Unknown");
    // The stored identifier does not sign the player in: each launch needs its own authentication.
    EXPECT_FALSE(again->localPlayer().isAuthenticated());
    EXPECT_FALSE(authenticate(*again).second);
    EXPECT_EQ(again->localPlayer().playerID(), id);
    // An account without a real name shows its alias.
    EXPECT_EQ(again->localPlayer().displayName(), "ada");
    // The store is readable and writable by its owner alone. The mask leaves the special mode bits
    // out of the comparison.
    EXPECT_EQ(
        std::filesystem::status(again->store().file()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DesktopGameServiceTest, ScoresAndAchievementsSurviveARestart) {
    // Wall clock time in seconds, less one second of slack for rounding in the stored dates.
    const double before = static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC - 1;
    {
        auto service = launch();
        // The fields are leaderboard, value and context. The contexts tell the two scores of 3400
        // apart later: the one with 0 is reported first, the one with 1 in the next report.
        EXPECT_FALSE(report(*service, {{"board.speed", 1200, 7}, {"board.speed", 3400, 0}}));
        EXPECT_FALSE(report(*service, {{"board.speed", 3400, 1}, {"board.other", -5, 0}}));
        EXPECT_FALSE(achieve(*service, "first.win", 100));
        EXPECT_FALSE(achieve(*service, "half.way", 50));
        // Progress does not go back.
        EXPECT_FALSE(achieve(*service, "half.way", 30));
    }
    auto service = launch();
    auto& store = service->store();
    // Sorted by name, not by first use: "board.speed" was reported before "board.other".
    EXPECT_EQ(store.leaderboards(), (std::vector<std::string>{"board.other", "board.speed"}));
    auto scores = store.scores("board.speed", 10);
    ASSERT_EQ(scores.size(), 3U);
    // Best first; of equal scores the earlier.
    EXPECT_EQ(scores[0].value, 3400);
    EXPECT_EQ(scores[0].context, 0U);
    EXPECT_EQ(scores[1].value, 3400);
    EXPECT_EQ(scores[1].context, 1U);
    EXPECT_EQ(scores[2].value, 1200);
    EXPECT_EQ(scores[2].context, 7U);
    EXPECT_EQ(store.scores("board.speed", 1).size(), 1U);
    EXPECT_EQ(store.scoreCount("board.speed"), 3U);
    EXPECT_EQ(scores[0].playerID, store.playerID());

    auto list = achievements(*service);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].identifier, "first.win");
    EXPECT_EQ(list[0].percentComplete, 100);
    EXPECT_TRUE(list[0].completed());
    EXPECT_TRUE(list[0].showsCompletionBanner);
    EXPECT_EQ(list[1].identifier, "half.way");
    EXPECT_EQ(list[1].percentComplete, 50);
    for (const auto& a : list) {
        EXPECT_GE(a.lastReportedDate, before);
        // Two minutes leave room for a slow machine and still catch a date in the wrong unit.
        EXPECT_LE(a.lastReportedDate, before + 120);
        EXPECT_EQ(a.playerID, store.playerID());
    }

    std::promise<GameServiceError> reset;
    service->resetAchievements([&](GameServiceError e) { reset.set_value(e); });
    EXPECT_FALSE(reset.get_future().get());
    EXPECT_TRUE(achievements(*service).empty());
    // The reset clears achievements only and leaves the scores alone.
    EXPECT_EQ(store.scoreCount("board.speed"), 3U);
}

TEST_F(DesktopGameServiceTest, IdentifiersAndPercentagesOutsideTheRules) {
    auto service = launch();
    // Exactly as long as allowed. One more byte has to be refused, while this one is stored
    // further down.
    const std::string longest(kMaximumGameIdentifierLength, 'x');
    EXPECT_EQ(report(*service, {{"", 1, 0}}), "The leaderboard identifier is empty.");
    EXPECT_EQ(report(*service, {{longest + "x", 1, 0}}),
              "The leaderboard identifier is longer than 255 bytes.");
    // One bad score leaves the whole report out.
    EXPECT_TRUE(report(*service, {{"ok", 1, 0}, {"", 2, 0}}));
    // The valid score for "ok" came first in the report, so an empty store shows that nothing is
    // written before the whole report has been checked.
    EXPECT_TRUE(service->store().leaderboards().empty());
    EXPECT_FALSE(report(*service, {{longest, std::numeric_limits<std::int64_t>::min(), 0}}));
    EXPECT_EQ(service->store().scores(longest, 1).at(0).value,
              std::numeric_limits<std::int64_t>::min());

    EXPECT_FALSE(service->makeAchievement(""));
    // Unlike an empty identifier, one that is too long still makes an achievement and is refused
    // only when reported. Otherwise the helper would give "refused" here.
    EXPECT_EQ(achieve(*service, longest + "x", 10),
              "The achievement identifier is longer than 255 bytes.");
    EXPECT_FALSE(achieve(*service, "over", 150));
    EXPECT_FALSE(achieve(*service, "under", -3));
    // NaN compares false with everything, so an ordinary clamp would let it through. It has to end
    // up as 0.
    EXPECT_FALSE(achieve(*service, "nan", std::nan("")));
    auto list = achievements(*service);
    ASSERT_EQ(list.size(), 3U);
    // The list is in the order of reporting: 150 became 100, then -3 and NaN became 0. Sorted by
    // name, "nan" would come first and this value would be 0.
    EXPECT_EQ(list[0].percentComplete, 100);
    EXPECT_EQ(list[1].percentComplete, 0);
    EXPECT_EQ(list[2].percentComplete, 0);
}

TEST_F(DesktopGameServiceTest, TheAccountPictureIsThePhoto) {
    auto service = launch();
    auto [none, missing] = photo(*service);
    EXPECT_FALSE(none);
    EXPECT_EQ(missing, "The player has no photo.");

    // A file that is no picture is no photo either.
    folder.write(".face", "not a picture");
    auto [broken, unreadable] = photo(*service);
    EXPECT_FALSE(broken);
    ASSERT_TRUE(unreadable);
    // Only the beginning is compared, which leaves room for a reason after it.
    EXPECT_EQ(unreadable->rfind("The player has no photo.", 0), 0U) << *unreadable;

    // The account service's picture comes first; transparency becomes white.
    std::filesystem::create_directories(folder.path() / "icons");
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 400, 200);
    // Transparent black: if the alpha were simply dropped, the photo would come out black and fail
    // the brightness check below.
    gdk_pixbuf_fill(picture, 0x00000000);
    ASSERT_TRUE(gdk_pixbuf_save(picture, (folder.path() / "icons" / "ada").c_str(), "png", nullptr,
                                nullptr));
    g_object_unref(picture);
    auto [image, error] = photo(*service);
    ASSERT_TRUE(image) << error.value_or("");
    EXPECT_FALSE(error);
    Bytes jpeg = image->jpegData(0.8);
    ASSERT_GT(jpeg.size(), 2U);
    // A JPEG stream begins with the bytes FF D8.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, jpeg.data(), jpeg.size(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    // The pixbuf belongs to the loader, so only the loader is released, after the last pixel has
    // been read.
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    // The small size: the longest side 128, the shape kept.
    EXPECT_EQ(gdk_pixbuf_get_width(decoded), 128);
    // 400 by 200 is scaled by 128 / 400 = 0.32, which makes the height 64.
    EXPECT_EQ(gdk_pixbuf_get_height(decoded), 64);
    const guchar* pixel = gdk_pixbuf_get_pixels(decoded);
    // JPEG is lossy, so white is accepted as an average above 240 for each channel.
    EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 3 * 240);
    g_object_unref(loader);
}

TEST_F(DesktopGameServiceTest, ABrokenStoreIsSetAsideAndStartedAgain) {
    std::filesystem::create_directories(folder.path() / "data");
    // Text without SQLite's file header, so it cannot be opened as a database.
    folder.write("data/GameCenter.sqlite", std::string(4096, 'z'));
    auto service = launch();
    EXPECT_FALSE(authenticate(*service).second);
    EXPECT_FALSE(report(*service, {{"board", 5, 0}}));
    // Just the new score: the fresh store begins empty and can be written at once.
    EXPECT_EQ(service->store().scoreCount("board"), 1U);
    bool setAside = false;
    // The end of the new name is not fixed, so the folder is searched for its beginning.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "data")) {
        setAside = setAside ||
                   entry.path().filename().string().rfind("GameCenter.sqlite.corrupt-", 0) == 0;
    }
    EXPECT_TRUE(setAside);
}

}  // namespace
}  // namespace pendra::desktop
