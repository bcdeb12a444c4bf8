/*
 * Runs the game controller layer against virtual controllers, from hot-plugging and value
 * conversion to rumble and mapping files. A test attaches a pad through the fixture, changes its
 * axes or buttons, and pumps the events; the observer and the profile handlers then hear of the
 * change. One test leaves the pumping to the main loop. The identifiers of attached pads are
 * shared with the teardown, so a test that detaches a pad itself has to take its identifier off
 * that list.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/GameControllers.h"
#include "platform/desktop/controllers/DesktopGameControllers.h"
#include "platform/desktop/controllers/DesktopRumble.h"
#include "tests/unit/support/TemporaryFolder.h"

namespace pendra::desktop {
namespace {

using platform::GamepadElement;

// SDL's controller axis and button numbers.
constexpr int kLeftX = 0, kLeftY = 1, kTriggerLeft = 4;
constexpr int kButtonA = 0, kLeftStick = 7, kDpadLeft = 13;

// Keeps identifiers instead of controllers, so the record can still be compared once a controller
// has gone.
struct Events : platform::GameControllerObserver {
    void controllerDidConnect(platform::GameController& c) override {
        connected.push_back(c.identifier());
    }
    void controllerDidDisconnect(platform::GameController& c) override {
        disconnected.push_back(c.identifier());
        // Still found while the observer hears of it.
        foundWhileLeaving = platform::controllerWithIdentifier(c.identifier()) != nullptr;
        indexWhileLeaving = c.playerIndex();
    }
    std::vector<std::uint64_t> connected, disconnected;
    bool foundWhileLeaving = false;
    // Starts at -1, so a disconnect that is never heard cannot pass for the index 5 set in the
    // hot-plug test.
    std::int64_t indexWhileLeaving = -1;
};

class DesktopGameControllersTest : public ::testing::Test {
  protected:
    // The dummy driver lets SDL start without a display. It has to be in the environment before
    // the first call that starts SDL.
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(platform::gameControllersAvailable());
    }
    void SetUp() override { platform::setGameControllerObserver(&events); }
    void TearDown() override {
        // Detaching sends the releases of held buttons: the tests' handlers, which refer to
        // their locals, must not hear them.
        for (auto id : attached) {
            // A pad that a test has pulled out is no longer found and needs no clearing. The two
            // profiles are asked for separately, because a pad without the extended one may still
            // have the basic one.
            if (auto pad = platform::controllerWithIdentifier(id)) {
                if (auto* profile = pad->extendedGamepad()) profile->setValueChangedHandler({});
                if (auto* profile = pad->gamepad()) profile->setValueChangedHandler({});
            }
            detachVirtualController(id);
        }
        // The disconnects are delivered while the observer is still set. It is taken away
        // afterwards, before the events member it points to is destroyed.
        pumpGameControllers();
        platform::setGameControllerObserver(nullptr);
    }

    // Attaches a pad and pumps once, so its connection is handled before it is looked up. The
    // identifier is noted first, which lets the teardown detach the pad even when the lookup finds
    // nothing. A failed attach records a test failure and returns null.
    std::shared_ptr<platform::GameController> attach(const std::string& name, bool extended) {
        auto id = attachVirtualController(name, extended);
        EXPECT_TRUE(id.has_value());
        if (!id) return nullptr;
        attached.push_back(*id);
        pumpGameControllers();
        return platform::controllerWithIdentifier(*id);
    }

    Events events;
    std::vector<std::uint64_t> attached;
};

TEST_F(DesktopGameControllersTest, HotPlugReachesTheObserverWithProfilesByTheAxesOffered) {
    auto pad = attach("Virtual Pad", true);
    ASSERT_NE(pad, nullptr);
    auto old = attach("Virtual Old Pad", false);
    ASSERT_NE(old, nullptr);
    // The observer hears of the pads in the order they were attached.
    EXPECT_EQ(events.connected, (std::vector<std::uint64_t>{pad->identifier(), old->identifier()}));
    EXPECT_EQ(pad->vendorName(), "Virtual Pad");
    ASSERT_NE(pad->extendedGamepad(), nullptr);
    EXPECT_TRUE(pad->extendedGamepad()->isExtended());
    EXPECT_EQ(old->extendedGamepad(), nullptr);
    ASSERT_NE(old->gamepad(), nullptr);
    EXPECT_FALSE(old->gamepad()->hasElement(GamepadElement::LeftTrigger));

    auto list = platform::connectedControllers();
    // The machine may have real controllers of its own, so the list is only held to a minimum, and
    // the two virtual pads are looked for at its end.
    ASSERT_GE(list.size(), 2U);
    EXPECT_EQ(list[list.size() - 2], pad);
    EXPECT_EQ(list.back(), old);

    pad->setPlayerIndex(5);
    EXPECT_EQ(pad->playerIndex(), 5);

    // Held when pulled out: SDL sends the release first, and the index is asked for then.
    std::vector<std::int64_t> indices;
    pad->extendedGamepad()->setValueChangedHandler(
        [&indices](platform::GamepadProfile& p, GamepadElement) {
            indices.push_back(p.controller().playerIndex());
        });
    // Copied out, because it is still needed for lookups after the controller has gone.
    const auto id = pad->identifier();
    setVirtualControllerButton(id, kButtonA, true);
    pumpGameControllers();
    ASSERT_TRUE(detachVirtualController(id));
    // This pad was attached first, so its identifier is at the front. The other one stays for the
    // teardown.
    attached.erase(attached.begin());
    pumpGameControllers();
    EXPECT_EQ(events.disconnected, std::vector<std::uint64_t>{id});
    EXPECT_TRUE(events.foundWhileLeaving);
    // The record is found by it while the controller goes away.
    EXPECT_EQ(events.indexWhileLeaving, 5);
    // The expected list takes its length from the recorded calls: each call must have seen index
    // 5, however many there were.
    EXPECT_EQ(indices, std::vector<std::int64_t>(indices.size(), 5));
    EXPECT_EQ(platform::controllerWithIdentifier(id), nullptr);
}

TEST_F(DesktopGameControllersTest, ValuesAreConvertedToTheProfileConventions) {
    auto pad = attach("Virtual Pad", true);
    ASSERT_NE(pad, nullptr);
    std::vector<GamepadElement> changes;
    auto* profile = pad->extendedGamepad();
    profile->setValueChangedHandler(
        [&changes](platform::GamepadProfile&, GamepadElement e) { changes.push_back(e); });
    const auto id = pad->identifier();

    // SDL's y grows downwards: fully up is -32768, which is +1 in the profile.
    setVirtualControllerAxis(id, kLeftY, -32768);
    // The two ends of SDL's range differ by one, yet both must give exactly one in size. Dividing
    // by 32768 throughout would turn 32767 into about 0.99997 and fail the comparison.
    setVirtualControllerAxis(id, kLeftX, 32767);
    pumpGameControllers();
    EXPECT_EQ(profile->thumbstick(GamepadElement::LeftThumbstick).yAxis, 1.0F);
    EXPECT_EQ(profile->thumbstick(GamepadElement::LeftThumbstick).xAxis, 1.0F);
    setVirtualControllerAxis(id, kLeftX, -32768);
    setVirtualControllerAxis(id, kTriggerLeft, 32767);
    setVirtualControllerButton(id, kButtonA, true);
    setVirtualControllerButton(id, kDpadLeft, true);
    setVirtualControllerButton(id, kLeftStick, true);
    pumpGameControllers();
    EXPECT_EQ(profile->thumbstick(GamepadElement::LeftThumbstick).xAxis, -1.0F);
    EXPECT_EQ(profile->buttonValue(GamepadElement::LeftTrigger), 1.0F);
    EXPECT_EQ(profile->buttonValue(GamepadElement::ButtonA), 1.0F);
    EXPECT_EQ(profile->dpad().left, 1.0F);
    EXPECT_EQ(profile->dpad().up, 0.0F);
    // The whole pad is reported as Dpad, not as its left direction. Each element is searched for
    // and not counted, since the stick moves on both axes and may be reported more than once.
    for (auto e :
         {GamepadElement::LeftThumbstick, GamepadElement::LeftTrigger, GamepadElement::ButtonA,
          GamepadElement::Dpad, GamepadElement::LeftThumbstickButton}) {
        EXPECT_NE(std::find(changes.begin(), changes.end(), e), changes.end());
    }
}

TEST_F(DesktopGameControllersTest, ChangesArriveOnTheMainLoopWithoutBeingAskedFor) {
    auto pad = attach("Virtual Pad", true);
    ASSERT_NE(pad, nullptr);
    bool changed = false;
    pad->extendedGamepad()->setValueChangedHandler(
        [&changed](platform::GamepadProfile&, GamepadElement) { changed = true; });
    setVirtualControllerButton(pad->identifier(), kButtonA, true);
    // The clock counts microseconds, so this allows two seconds. Each turn below blocks until a
    // source is ready, and no pump is called here: the controller layer has to wake the loop
    // itself.
    const gint64 until = g_get_monotonic_time() + 2'000'000;
    while (!changed && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(changed);
}

TEST_F(DesktopGameControllersTest, RumbleReachesEveryControllerThatCan) {
    auto pad = attach("Virtual Pad", true);
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(anyControllerCanRumble());
    // Real controllers may rumble as well, so the count is at least one.
    EXPECT_GE(rumbleControllers(1.0, 0.5, 100), 1);
    auto rumble = virtualControllerRumble(pad->identifier());
    EXPECT_EQ(rumble.low, 0xFFFF);
    // Strengths are scaled to 16 bits and cut off, not rounded: 0.5 * 65535 is 32767.5, which
    // becomes 0x7FFF.
    EXPECT_EQ(rumble.high, 0x7FFF);
    EXPECT_GE(rumble.requests, 1);
}

TEST_F(DesktopGameControllersTest, MappingsAreReadFromTheFolderWhenItHasTheFile) {
    pendra::test::TemporaryFolder folder;
    // A folder without the file counts as no mappings, not as a failure.
    EXPECT_EQ(loadControllerMappings(folder.path().string()), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read below. The comment line in it does not count, which leaves one mapping.
    std::ofstream(folder.path() / "gamecontrollerdb.txt")
        << "# Pads of a kind SDL does not know\n"
        << "03000000c0ffee000000000000000000,Coffee Pad,a:b0,b:b1,x:b2,y:b3,"
           "leftx:a0,lefty:a1,platform:Linux,\n";
    EXPECT_EQ(loadControllerMappings(folder.path().string()), 1);
}

}  // namespace
}  // namespace pendra::desktop
