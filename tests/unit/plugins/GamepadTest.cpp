/*
 * Feeds simulated controller connections, disconnections and element changes to
 * PendraPluginGamepad and compares the records it holds and the scripts it sends to the page. An
 * event travels from the simulator through the application delegate's observer to
 * NotificationCenter, and from there to the plugin. Controllers connected before start() are
 * picked up as the plugin starts; later ones arrive as notifications. Messages to the page wait in
 * the run loop, so a test has to call run() or settle() before it can see them. A launched
 * application at the end checks the delegate's part by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRNotifications.h"
#include "host/PDRAppDelegate.h"
#include "platform/sim/SimGameControllers.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/gamepad/PendraPluginGamepad.h"
#include "support/AppFixture.h"
#include "support/TestHost.h"
#include "value/Json.h"

namespace pendra {
namespace {

using platform::GamepadElement;
using sim::SimProfileKind;

// host and plugin stay null until start() is called, so run(), settle() and record() must come
// after it.
class GamepadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        sim::resetGameControllers();
        // No application is launched in this fixture, so the delegate's observer is hooked up by
        // hand. Without it, connections made after start() would not become the notifications the
        // plugin listens to.
        platform::setGameControllerObserver(&PDRAppDelegate::controllerObserver());
    }
    void TearDown() override {
        // Disposing first ends the plugin's observation before the simulated controllers are
        // reset. The check covers a test that stops before start().
        if (plugin) plugin->dispose();
        sim::resetGameControllers();
    }

    // Kept out of SetUp so that a test can connect controllers, or switch the service off, before
    // the plugin exists.
    void start() {
        host = test::TestHost::create();
        plugin = host->add<PendraPluginGamepad>("Gamepad");
    }

    // Runs the batch; returns the scripts it evaluated.
    std::vector<std::string> run(const std::string& batch) {
        // The host's scripts pile up over its life, so this count marks where the new ones begin:
        // with 2 scripts before and 3 after, the result holds just the third.
        std::size_t before = host->scripts().size();
        host->commandQueue()->enqueueCommandBatch(batch);
        host->commandQueue()->executePending();
        // Results reach the page through the run loop. Draining it also brings out messages that
        // earlier controller events left waiting, and these are returned too.
        sim::runLoop().runUntilIdle();
        return {host->scripts().begin() + static_cast<std::ptrdiff_t>(before),
                host->scripts().end()};
    }
    // An empty batch runs no command, so what comes back was caused by controller events since the
    // last run.
    std::vector<std::string> settle() { return run("[]"); }

    // Refers into the plugin's own list, so a later change shows through it and a removal can
    // leave it stale. Tests that need an earlier state copy the Dictionary. An index past the end
    // throws.
    const Dictionary& record(std::size_t i) const { return plugin->gamepads().at(i); }
    static double button(const Dictionary& record, std::size_t slot) {
        return record.find("buttons")->asArray().at(slot).numberValue();
    }
    static double axis(const Dictionary& record, std::size_t slot) {
        return record.find("axes")->asArray().at(slot).numberValue();
    }
    static std::int64_t index(const Dictionary& record) {
        return record.find("index")->asInteger();
    }
    // Copies the values out, so a snapshot taken before a change can be compared with one taken
    // after it.
    static std::vector<double> numbers(const Dictionary& record, const char* key) {
        std::vector<double> out;
        for (const auto& v : record.find(key)->asArray()) out.push_back(v.numberValue());
        return out;
    }

    // The script expected for a connect or disconnect event. The record is wrapped as {"gamepad":
    // ...}, and the argument after it is 1 where a getGamepads answer has 0: the callback is kept
    // and serves further events.
    static std::string message(const std::string& id, const Dictionary& record) {
        return "pendra.require('pendra/exec').nativeCallback('" + id + "',1," +
               json::write(Value(Dictionary{{"gamepad", Value(record)}})).text.value() + ",1, 0)";
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PendraPluginGamepad> plugin;
};

TEST_F(GamepadTest, RecordsAtStartTakeIndicesInListOrderAndTheStandardLayout) {
    auto first = sim::connectController("Pad One");
    auto second = sim::connectController(std::nullopt);
    // This controller arrives with player index 0 already set, which clashes with the index the
    // first record gets.
    auto taken = sim::connectController("Pad Three", SimProfileKind::Extended, 0);
    // Time that passes before the start must not show in a new record: the timestamp expected
    // below is 0, not 2500.
    sim::runLoop().advanceClock(2.5);
    start();

    ASSERT_EQ(plugin->gamepads().size(), 3U);
    EXPECT_EQ(index(record(0)), 0);
    EXPECT_EQ(index(record(1)), 1);
    // Index 0 is taken: the third record gets the count of records before it.
    EXPECT_EQ(index(record(2)), 2);
    // The plugin writes the record's index back to the controller, replacing the 0 preset on the
    // third. The two have to agree, since later changes find their record through the player
    // index.
    EXPECT_EQ(first->playerIndex(), 0);
    EXPECT_EQ(second->playerIndex(), 1);
    EXPECT_EQ(taken->playerIndex(), 2);
    EXPECT_TRUE(first->hasPausedHandler());

    // A controller without a vendor name gets an empty string as its id, so the key is still
    // present.
    EXPECT_EQ(record(1).find("id")->asString(), "");
    Dictionary expected{{"id", "Pad One"},
                        {"index", 0},
                        {"connected", true},
                        {"timestamp", 0},
                        {"mapping", "standard"},
                        {"buttons", Value(Array(17, Value(0.0)))},
                        {"axes", Value(Array(4, Value(0.0)))}};
    EXPECT_EQ(record(0), expected);
    // The expected payload is built from the plugin's own records, so this checks the bare array,
    // its order and the closing 0 of a one-time answer. The content of a record is checked just
    // above.
    EXPECT_EQ(run(R"([["Gamepad1","Gamepad","getGamepads",[]]])"),
              std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('Gamepad1',1," +
                  json::write(Value(Array(plugin->gamepads().begin(), plugin->gamepads().end())))
                      .text.value() +
                  ",0, 0)"});
}

TEST_F(GamepadTest, ExtendedElementsWriteTheirSlotsWithSticksUpNegative) {
    auto pad = sim::connectController();
    start();
    // Timestamps are whole milliseconds: 0.0421 s is 42.1 ms and is stored as 42.
    sim::runLoop().advanceClock(0.0421);

    pad->setThumbstick(GamepadElement::LeftThumbstick, 1.0F, 1.0F);  // fully right and up
    EXPECT_EQ(axis(record(0), 0), 1.0);
    // The platform reports up as positive and the record stores it as negative, so y = 1.0 becomes
    // -1.0. The right stick below shows the other direction, -0.25 becoming 0.25.
    EXPECT_EQ(axis(record(0), 1), -1.0);
    EXPECT_EQ(record(0).find("timestamp")->asInteger(), 42);
    pad->setThumbstick(GamepadElement::RightThumbstick, -0.5F, -0.25F);
    // The axes are ordered left x, left y, right x, right y. The left stick's values must survive
    // a move of the right one.
    EXPECT_EQ(numbers(record(0), "axes"), (std::vector<double>{1.0, -1.0, -0.5, 0.25}));

    // The four directions sit in slots 12 to 15, with left at 14, the third of the slice taken
    // below.
    pad->setDpad({.left = 1.0F});
    const auto all = numbers(record(0), "buttons");
    const std::vector<double> dpad(all.begin() + 12, all.begin() + 16);
    EXPECT_EQ(dpad, (std::vector<double>{0, 0, 1, 0}));

    struct Case {
        GamepadElement element;
        std::size_t slot;
    };
    // Whole arrays are compared, so a write to a wrong slot fails as well as a missing one. Values
    // stay set from one case to the next, which is why the expected array starts from a fresh
    // snapshot.
    for (const auto& c : std::vector<Case>{{GamepadElement::ButtonA, 0},
                                           {GamepadElement::ButtonB, 1},
                                           {GamepadElement::ButtonX, 2},
                                           {GamepadElement::ButtonY, 3},
                                           {GamepadElement::LeftShoulder, 4},
                                           {GamepadElement::RightShoulder, 5},
                                           {GamepadElement::LeftTrigger, 6},
                                           {GamepadElement::RightTrigger, 7},
                                           {GamepadElement::ButtonOptions, 8},
                                           {GamepadElement::ButtonMenu, 9}}) {
        auto before = numbers(record(0), "buttons");
        // 0.3 has no exact binary form, and the float nearest to it differs from the nearest
        // double. The expected value must therefore be widened from 0.3F; a plain 0.3 would not
        // compare equal.
        pad->setButton(c.element, 0.3F);
        auto after = numbers(record(0), "buttons");
        // Single precision, exactly as the platform reported it.
        before[c.slot] = static_cast<double>(0.3F);
        EXPECT_EQ(after, before) << "slot " << c.slot;
    }
    // Slots 10, 11 and 16 have no element.
    EXPECT_EQ(button(record(0), 10) + button(record(0), 11) + button(record(0), 16), 0.0);
}

TEST_F(GamepadTest, ElementsWithoutASlotStillAdvanceTheTimestamp) {
    auto pad = sim::connectController();
    start();
    const auto before = numbers(record(0), "buttons");
    sim::runLoop().advanceClock(1.5);
    // This element belongs to the extended profile but has no slot in the record, so the change
    // moves the time to 1500 ms and leaves the buttons as they were.
    pad->setButton(GamepadElement::LeftThumbstickButton, 1.0F);
    EXPECT_EQ(record(0).find("timestamp")->asInteger(), 1500);
    EXPECT_EQ(numbers(record(0), "buttons"), before);
}

TEST_F(GamepadTest, BasicProfileLeavesTriggersMenusAndAxesAlone) {
    auto pad = sim::connectController("Old Pad", SimProfileKind::Basic);
    start();
    // These elements lie outside what the plugin takes from a basic profile. The arrays keep their
    // full 17 and 4 entries, and the page sees zeros in the unused slots.
    for (auto element :
         {GamepadElement::LeftTrigger, GamepadElement::RightTrigger, GamepadElement::ButtonOptions,
          GamepadElement::ButtonMenu, GamepadElement::ButtonHome, GamepadElement::LeftThumbstick,
          GamepadElement::RightThumbstick}) {
        pad->setButton(element, 1.0F);
    }
    pad->setThumbstick(GamepadElement::LeftThumbstick, 1.0F, 1.0F);
    EXPECT_EQ(numbers(record(0), "buttons"), std::vector<double>(17, 0.0));
    EXPECT_EQ(numbers(record(0), "axes"), std::vector<double>(4, 0.0));

    // Shows that the controller is being followed after all, so the zeros above do not come from a
    // missing change handler. Up and right pressed together fill slots 12 and 15.
    pad->setButton(GamepadElement::ButtonY, 1.0F);
    pad->setDpad({.up = 1.0F, .right = 1.0F});
    auto buttons = numbers(record(0), "buttons");
    EXPECT_EQ(buttons[3], 1.0);
    EXPECT_EQ(buttons[12], 1.0);
    EXPECT_EQ(buttons[15], 1.0);
}

TEST_F(GamepadTest, ConnectionsAndDisconnectionsReachTheKeptCallbacks) {
    start();
    // No callback yet: the record is made, nothing reaches the page.
    auto early = sim::connectController("Early");
    EXPECT_EQ(plugin->gamepads().size(), 1U);
    EXPECT_TRUE(settle().empty());
    // The plugin does try to send the event; the result is dropped and logged because there is no
    // callback id yet.
    EXPECT_TRUE(sim::log().contains("Invalid callback id received by sendPluginResult"));

    // Registering a callback gives no answer of its own. The id is kept for the events that
    // follow.
    EXPECT_TRUE(run(R"([["Gamepad1","Gamepad","setGamepadConnectedCallback",[]],)"
                    R"(["Gamepad2","Gamepad","setGamepadDisconnectedCallback",[]]])")
                    .empty());
    auto pad = sim::connectController("Pad");
    ASSERT_EQ(plugin->gamepads().size(), 2U);
    // A copy, because the press below changes the record while this message is still to be
    // compared.
    const Dictionary connected = record(1);
    EXPECT_EQ(settle(), std::vector<std::string>{message("Gamepad1", connected)});

    // A second controller with an index already in use shares that record.
    auto twin = sim::connectController("Twin", SimProfileKind::Extended, 1);
    EXPECT_EQ(plugin->gamepads().size(), 2U);
    // The connected event is sent again, but it carries the record of "Pad", not one for "Twin".
    EXPECT_EQ(settle(), std::vector<std::string>{message("Gamepad1", connected)});

    // Changes the record after it was announced, so the disconnect message can be seen to carry
    // the current state and not the one from the connection.
    pad->setButton(GamepadElement::ButtonA, 1.0F);
    const Dictionary pressed = record(1);
    sim::disconnectController(pad);
    ASSERT_EQ(plugin->gamepads().size(), 1U);
    // Still "connected": true in the record the message carries.
    EXPECT_EQ(settle(), std::vector<std::string>{message("Gamepad2", pressed)});
    // Asks as the page would, to confirm that the removed record is gone from the answer too.
    auto answer = run(R"([["Gamepad3","Gamepad","getGamepads",[]]])");
    ASSERT_EQ(answer.size(), 1U);
    EXPECT_EQ(answer[0].find("\"Pad\""), std::string::npos);

    // The twin's record is gone with it; its own going away sends nothing.
    sim::disconnectController(twin);
    EXPECT_TRUE(settle().empty());

    // A new page forgets the callbacks.
    plugin->onReset();
    // The records outlive the reset although the callbacks do not: the list still held this one,
    // and removing it sends nothing.
    sim::disconnectController(early);
    EXPECT_TRUE(plugin->gamepads().empty());
    EXPECT_TRUE(settle().empty());
}

TEST_F(GamepadTest, ControllerWithoutProfilesIsLoggedAndTheOthersAreHandled) {
    const std::string line =
        "Unknown problem: Could not retrieve neither the extended nor the basic gamepad "
        "profiles from a game controller";
    // Connected ahead of the good one, so the plugin has to carry on past it while it starts.
    sim::connectController("Odd", SimProfileKind::None);
    sim::connectController("Good");
    start();
    EXPECT_TRUE(sim::log().contains(line));
    ASSERT_EQ(plugin->gamepads().size(), 1U);
    EXPECT_EQ(record(0).find("id")->asString(), "Good");

    // With a callback in place, silence after the next connection means that nothing was sent, not
    // that nobody was listening.
    run(R"([["Gamepad1","Gamepad","setGamepadConnectedCallback",[]]])");
    // The line logged during start() would otherwise satisfy the next check by itself.
    sim::log().clear();
    sim::connectController("Odd again", SimProfileKind::None);
    EXPECT_TRUE(sim::log().contains(line));
    EXPECT_TRUE(settle().empty());
    sim::connectController("Good again", SimProfileKind::Basic);
    EXPECT_EQ(plugin->gamepads().size(), 2U);
    EXPECT_EQ(settle().size(), 1U);
}

TEST_F(GamepadTest, TwentyControllersEachKeepTheirOwnRecord) {
    std::vector<std::shared_ptr<sim::SimGameController>> pads;
    // Half of the controllers are found at the start and half arrive as notifications, so indices
    // must run on from 9 to 10 across the two routes.
    for (int i = 0; i < 10; ++i) pads.push_back(sim::connectController("Pad"));
    start();
    for (int i = 0; i < 10; ++i) pads.push_back(sim::connectController("Pad"));
    ASSERT_EQ(plugin->gamepads().size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(index(record(i)), static_cast<std::int64_t>(i));
        pads[i]->setButton(GamepadElement::ButtonA, static_cast<float>(i) / 20.0F);
    }
    // Reading waits until the last write is done, so a change that lands in another controller's
    // record is caught. Values differ per controller: number 5 wrote 0.25, number 10 wrote 0.5.
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(button(record(i), 0), static_cast<double>(static_cast<float>(i) / 20.0F));
    }
}

TEST_F(GamepadTest, ChangesOfAControllerWithoutARecordChangeNothing) {
    auto pad = sim::connectController();
    auto other = sim::connectController();
    start();
    // Copies the list. After the first controller leaves, the other's record moves from position 1
    // to 0, hence before[1] below.
    const auto before = plugin->gamepads();

    // Pulled out: the platform may still deliver a change it had queued.
    sim::disconnectController(pad);
    pad->setButton(GamepadElement::ButtonA, 1.0F);
    // Another party moved the player index away from the record's.
    other->setPlayerIndex(7);
    sim::runLoop().advanceClock(1);
    other->setThumbstick(GamepadElement::LeftThumbstick, 1.0F, 0.0F);
    ASSERT_EQ(plugin->gamepads().size(), 1U);
    // The comparison includes the timestamp: although the clock moved by a second, not even that
    // may change.
    EXPECT_EQ(record(0), before[1]);

    // Notifications about controllers the platform no longer knows, or without an identifier.
    auto& center = NotificationCenter::defaultCenter();
    center.post(GCControllerDidDisconnectNotification, nullptr, Value(pad->identifier()));
    center.post(GCControllerDidDisconnectNotification, nullptr, Value("1"));
    center.post(GCControllerDidConnectNotification, nullptr, Value(999999));
    ASSERT_EQ(plugin->gamepads().size(), 1U);
    EXPECT_EQ(record(0), before[1]);
}

TEST_F(GamepadTest, DisposeStopsObservingAndWithoutTheServiceThePluginStaysEmpty) {
    sim::connectController();
    start();
    // Disposing empties the list and ends the observation, but the command delegate stays set.
    plugin->dispose();
    EXPECT_TRUE(plugin->gamepads().empty());
    EXPECT_NE(plugin->commandDelegate(), nullptr);
    sim::connectController();
    EXPECT_TRUE(plugin->gamepads().empty());
    plugin.reset();

    // Without the service the plugin does not subscribe at all. The count of 0 at the end also
    // requires that the first plugin's observer is gone.
    sim::setGameControllersAvailable(false);
    start();
    sim::connectController();
    EXPECT_TRUE(plugin->gamepads().empty());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(GCControllerDidConnectNotification),
              0U);
}

class GamepadAppTest : public test::AppFixture {};

// No observer is set by hand here: after launch() the events must reach the center through the
// application itself.
TEST_F(GamepadAppTest, TheApplicationDelegatePostsControllerEventsWithTheIdentifier) {
    sim::resetGameControllers();
    launch();
    std::vector<std::pair<std::string, Value>> seen;
    auto record = [&seen](const Notification& n) { seen.emplace_back(n.name, n.object); };
    auto& center = NotificationCenter::defaultCenter();
    auto a = center.addObserver(GCControllerDidConnectNotification, nullptr, record);
    auto b = center.addObserver(GCControllerDidDisconnectNotification, nullptr, record);
    auto pad = sim::connectController();
    sim::disconnectController(pad);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].first, GCControllerDidConnectNotification);
    EXPECT_EQ(seen[1].first, GCControllerDidDisconnectNotification);
    // The notification carries the controller's identifier as a number, not the controller. The
    // plugin's tests above post the same form.
    EXPECT_EQ(seen[0].second.integerValue(), static_cast<std::int64_t>(pad->identifier()));
    // Done by hand, since GamepadTest's TearDown does not apply to this fixture.
    sim::resetGameControllers();
}

}  // namespace
}  // namespace pendra
