/*
 * Drives the badge plug-in with JSON command batches and compares the scripts evaluated in reply
 * character by character. run() queues a batch, executes it and settles the simulated background
 * workers, notification centre and main loop, so the answers are complete when it returns. The
 * effects are then read from the simulated icon badge, user defaults and notification centre. User
 * defaults outlive a host, which lets launch() play a restart of the app in the middle of a test.
 */
#include "plugins/badge/APPBadge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "bridge/PDRPluginRegistry.h"
#include "platform/sim/SimIconBadge.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimUserNotificationCenter.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

using platform::AuthorizationStatus;
using platform::NotificationSetting;

// The payload is pasted in as finished JSON, so a string has to bring its own quotes. The status
// is fixed at 1 because the answers expected here are successes, even a refused permission, which
// comes back as the payload false.
std::string callback(const std::string& id, const std::string& payload) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "',1," + payload + ",0, 0)";
}

class BadgeTest : public ::testing::Test {
protected:
    // The platform is reset before launch(), so the plug-in is created over the reset state.
    void SetUp() override {
        sim::reset();
        sim::notificationCenter().reset();
        launch();
    }
    void TearDown() override {
        // Work still in flight has to end before the centre and the stored defaults are reset, or
        // it could write into the next test.
        settle();
        sim::notificationCenter().reset();
        sim::resetUserDefaults();
    }

    // A new launch of the app: a fresh host and plug-in over the store as last written.
    void launch() {
        // Replaces the fixture's host and plug-in, so a configuration answered afterwards has to
        // come from the user defaults and not from the old objects.
        host = test::TestHost::create();
        plugin = host->add<APPBadge>("Badge");
    }

    // Runs the batch, then every worker, centre completion and main-thread turn it leads to;
    // returns the scripts evaluated by this call.
    std::vector<std::string> run(const std::string& batch) {
        // Remembers how many scripts there were, as the host's list keeps growing across calls.
        std::size_t before = host->scripts().size();
        host->commandQueue()->enqueueCommandBatch(batch);
        host->commandQueue()->executePending();
        settle();
        return {host->scripts().begin() + static_cast<std::ptrdiff_t>(before),
                host->scripts().end()};
    }

    // One step can start another: a worker asks the centre, whose completion queues a turn of the
    // main loop, which may queue more work. The passes therefore repeat until one runs nothing.
    // Waiting for the centre adds nothing to the count, so it comes before the main loop, where
    // the turns its completions queued are counted.
    static void settle() {
        for (;;) {
            std::size_t ran = sim::background().runAll();
            sim::notificationCenter().waitUntilIdle();
            ran += sim::runLoop().runUntilIdle();
            if (ran == 0) return;
        }
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<APPBadge> plugin;
};

TEST_F(BadgeTest, SetGetAndClearChangeTheNumberOnTheMainThreadAndAnswerIt) {
    // Does the work of run() by hand, because run() would settle at once and hide the moment
    // between reading the argument and setting the number.
    host->commandQueue()->enqueueCommandBatch(R"([["Badge1","Badge","set",[7.9]]])");
    host->commandQueue()->executePending();
    // The argument is read at once, the number set on a later turn of the main loop.
    EXPECT_EQ(sim::iconBadgeNumber(), 0);
    EXPECT_TRUE(host->scripts().empty());
    settle();
    EXPECT_EQ(host->scripts(), std::vector<std::string>{callback("Badge1", "7")});
    EXPECT_EQ(sim::iconBadgeNumber(), 7);

    EXPECT_EQ(run(R"([["Badge2","Badge","get",[]]])"),
              std::vector<std::string>{callback("Badge2", "7")});
    // Both commands travel in one batch, so get must already see the 0 that clear sets, and the
    // answers must keep the order of the commands.
    EXPECT_EQ(run(R"([["Badge3","Badge","clear",[]],["Badge4","Badge","get",[]]])"),
              (std::vector<std::string>{callback("Badge3", "0"), callback("Badge4", "0")}));
    // Just the two writes appear: reading with get changes nothing.
    EXPECT_EQ(sim::iconBadgeChanges(), (std::vector<std::int64_t>{7, 0}));
    EXPECT_EQ(sim::iconBadgeCallsOffMainThread(), 0);
}

// Fractions are cut toward zero, so 7.9 gives 7 and -2.5 gives -2. Numbers outside the 32-bit
// range stop at its ends: 3000000000 becomes 2147483647 and does not wrap to a negative number.
TEST_F(BadgeTest, SetReadsItsArgumentAsA32BitInteger) {
    struct Case {
        const char* arguments;
        const char* answer;
    } cases[] = {
        {"[7.9]", "7"},
        {"[-2.5]", "-2"},
        {"[12]", "12"},
        {"[true]", "1"},
        {"[3000000000]", "2147483647"},
        {"[-1e300]", "-2147483648"},
        {"[18446744073709551615]", "2147483647"},
        // Not a number: 0, as for a missing argument.
        {"[\"12\"]", "0"},
        {"[null]", "0"},
        {"[{}]", "0"},
        {"[]", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Clears the number left by the previous case, which get could otherwise report if set did
        // nothing.
        sim::resetIconBadge();
        // Each case brings the brackets of its argument list; the added "]]" closes the command
        // and the batch.
        EXPECT_EQ(run(std::string(R"([["Badge1","Badge","set",)") + c.arguments + "]]"),
                  std::vector<std::string>{callback("Badge1", c.answer)});
        // Asks again with get, so the test covers the number really set and not just the one set
        // answered with.
        EXPECT_EQ(run(R"([["Badge2","Badge","get",[]]])"),
                  std::vector<std::string>{callback("Badge2", c.answer)});
    }
}

TEST_F(BadgeTest, ConfigurationIsAnsweredAsSavedInALaterLaunch) {
    // Nothing saved yet: OK without a message.
    EXPECT_EQ(run(R"([["Badge1","Badge","load",[]]])"),
              std::vector<std::string>{callback("Badge1", "null")});

    // save is never answered, even with a callback id.
    const std::string record = R"({"autoClear":true,"indicator":"badge","levels":[1,2.5,"x"]})";
    EXPECT_TRUE(run(R"([["Badge2","Badge","save",[)" + record + "]]]").empty());

    // Reads the defaults back in before the new launch, so load succeeds only if save wrote the
    // record out and did not merely hold it in memory.
    sim::reloadUserDefaults();
    launch();
    EXPECT_EQ(run(R"([["Badge3","Badge","load",[]]])"),
              std::vector<std::string>{callback("Badge3", record)});

    // Not checked: whatever is saved comes back; a save without an argument removes it.
    EXPECT_TRUE(run(R"([["Badge4","Badge","save",["plain"]]])").empty());
    EXPECT_EQ(run(R"([["Badge5","Badge","load",[]]])"),
              std::vector<std::string>{callback("Badge5", "\"plain\"")});
    // An empty argument list works as a delete, which is why the load after the reload answers
    // null again, as it did before the first save.
    EXPECT_TRUE(run(R"([["Badge6","Badge","save",[]]])").empty());
    sim::reloadUserDefaults();
    EXPECT_EQ(run(R"([["Badge7","Badge","load",[]]])"),
              std::vector<std::string>{callback("Badge7", "null")});
}

TEST_F(BadgeTest, CheckNeedsAuthorizationAndTheBadgeSetting) {
    struct Case {
        const char* name;
        AuthorizationStatus status;
        NotificationSetting badge;
        const char* answer;
    } cases[] = {
        {"authorized with badges", AuthorizationStatus::Authorized, NotificationSetting::Enabled,
         "true"},
        {"notifications allowed, badges off", AuthorizationStatus::Authorized,
         NotificationSetting::Disabled, "false"},
        {"badges not supported", AuthorizationStatus::Authorized,
         NotificationSetting::NotSupported, "false"},
        {"provisional", AuthorizationStatus::Provisional, NotificationSetting::Enabled, "false"},
        {"denied", AuthorizationStatus::Denied, NotificationSetting::Enabled, "false"},
        {"not asked yet", AuthorizationStatus::NotDetermined, NotificationSetting::Enabled,
         "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::NotificationSettings settings;
        settings.authorizationStatus = c.status;
        // The other settings are enabled in every case, so the answer can depend only on the
        // status and the badge setting. It is true for Authorized together with Enabled and false
        // for the rest, Provisional included.
        settings.notificationCenterSetting = NotificationSetting::Enabled;
        settings.alertSetting = NotificationSetting::Enabled;
        settings.soundSetting = NotificationSetting::Enabled;
        settings.badgeSetting = c.badge;
        sim::notificationCenter().setSettings(settings);
        EXPECT_EQ(run(R"([["Badge1","Badge","check",[]]])"),
                  std::vector<std::string>{callback("Badge1", c.answer)});
    }
    // check only reads the settings; it must not make the system ask the user.
    EXPECT_TRUE(sim::notificationCenter().authorizationRequests().empty());
}

TEST_F(BadgeTest, RequestAsksForTheBadgeOptionAndAnswersTheGrant) {
    sim::notificationCenter().setUserAnswer(false);
    EXPECT_EQ(run(R"([["Badge1","Badge","request",[]]])"),
              std::vector<std::string>{callback("Badge1", "false")});
    // Forgets the first request and its answer, so the list compared below holds the second
    // request alone.
    sim::notificationCenter().reset();
    sim::notificationCenter().setUserAnswer(true);
    EXPECT_EQ(run(R"([["Badge2","Badge","request",[]]])"),
              std::vector<std::string>{callback("Badge2", "true")});
    // One entry with the badge option by itself: neither alerts nor sounds are asked for along
    // with it.
    EXPECT_EQ(sim::notificationCenter().authorizationRequests(),
              std::vector<unsigned>{platform::kAuthorizationOptionBadge});
    // The grant has changed the centre's settings, so check now agrees with what request answered.
    EXPECT_EQ(run(R"([["Badge3","Badge","check",[]]])"),
              std::vector<std::string>{callback("Badge3", "true")});
}

TEST_F(BadgeTest, RegistersTheClassWithItsActions) {
    PDRPluginRegistry registry;
    registerBadgePlugins(registry);
    auto created = registry.create("APPBadge", nullptr);
    // Asserted rather than expected, as the pointer is dereferenced next.
    ASSERT_NE(std::dynamic_pointer_cast<APPBadge>(created), nullptr);
    auto names = created->actions().names();
    // Sorted so that the comparison does not depend on the order in which the actions were
    // registered.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"check", "clear", "get", "load", "request", "save",
                                               "set"}));
}

}  // namespace
}  // namespace pendra
