/*
 * Sends commands to TapticEngine as JSON batches, the way a page does, and compares two results:
 * the script answering the callback and the ordered calls recorded by the simulated haptics
 * platform. Single actions make a generator, use it and let it go within the call. A gesture holds
 * one generator from gestureSelectionStart until gestureSelectionEnd or a page reset. The recorded
 * calls belong to the simulator and keep growing, so the fixture remembers how many it has already
 * looked at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/PDRPluginRegistry.h"
#include "platform/sim/SimHaptics.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/haptics/TapticEngine.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

using Strings = std::vector<std::string>;

// The script expected for success: status 1, no payload, and a closing 0 because the callback gets
// one answer.
std::string ok(const std::string& id) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "',1,null,0, 0)";
}

// The script expected for a failure, with status 9. The message goes between the quotes as it
// stands, so it must hold nothing that JSON would escape.
std::string error(const std::string& id, const std::string& message) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "',9,\"" + message + "\",0, 0)";
}

// This text and the next are compared as part of a whole script, so they must match the plugin's
// messages character for character.
const std::string kUnsupported = "Unsupported Operating System";
const std::string kNotStarted = "Invoke gestureSelectionStart first";

class HapticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        host = test::TestHost::create();
        plugin = host->add<TapticEngine>("TapticEngine");
    }
    // The recorded calls live in the simulator and outlast the fixture. Clearing them lets the
    // next test begin with an empty list, which fits its seen_ of 0.
    void TearDown() override { sim::resetHaptics(); }

    // Runs one action as the page sends it; returns the scripts it led to.
    Strings call(const std::string& action, const std::string& arguments = "[]",
                 const std::string& id = "TapticEngine1") {
        std::size_t before = host->scripts().size();
        // The arguments are pasted in unquoted, so they must already be a JSON array.
        // call("impact") sends [["TapticEngine1","TapticEngine","impact",[]]].
        host->commandQueue()->enqueueCommandBatch(R"([[")" + id + R"(","TapticEngine",")" + action +
                                                  R"(",)" + arguments + "]]");
        host->commandQueue()->executePending();
        // The answer may still be waiting in the run loop, so it is drained before the scripts are
        // sliced.
        sim::runLoop().runUntilIdle();
        return {host->scripts().begin() + static_cast<std::ptrdiff_t>(before),
                host->scripts().end()};
    }

    // The platform calls recorded since the last look.
    Strings newCalls() {
        Strings all = sim::hapticsCalls();
        // With seen_ at 2 and 4 calls recorded, this takes the third and fourth. seen_ must not
        // exceed the size of the list, or the range would start past its end.
        Strings fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // A clean record, generators numbered from 1 again.
    void forgetCalls() {
        // The list and the count have to be cleared together, since newCalls() slices the list at
        // seen_.
        sim::resetHaptics();
        seen_ = 0;
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<TapticEngine> plugin;

private:
    // Number of recorded calls that newCalls() has already handed out.
    std::size_t seen_ = 0;
};

// A bad argument is not an error for this action: whatever the page sends, the answer is a success
// and a notification is played, with "success" as the fallback type.
TEST_F(HapticsTest, NotificationPlaysTheTypeItsWordNames) {
    struct Case {
        const char* arguments;
        const char* type;
    } cases[] = {
        {R"([{"type":"warning"}])", "warning"},
        {R"([{"type":"error"}])", "error"},
        {R"([{"type":"success"}])", "success"},
        {R"([{}])", "success"},
        {"[]", "success"},
        {"[null]", "success"},
        // Unlisted words and values that are no word fall back; words are compared as written.
        {R"([{"type":"Warning"}])", "success"},
        {R"([{"type":"loud"}])", "success"},
        {R"([{"type":1}])", "success"},
        {R"([{"type":["warning"]}])", "success"},
        {R"(["warning"])", "success"},
        {R"([{"style":"error"}])", "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Restarts the numbering, so that each case can expect the name notification#1.
        forgetCalls();
        EXPECT_EQ(call("notification", c.arguments), Strings{ok("TapticEngine1")});
        EXPECT_EQ(newCalls(), (Strings{"notification#1 made",
                                       std::string("notification#1 occurred ") + c.type}));
        // Made for this call only.
        EXPECT_EQ(sim::liveFeedbackGenerators(), 0);
    }
}

// The style is fixed when the generator is made, so it appears in the "made" entry, whereas a
// notification's type comes with the "occurred" entry. The last case shows that "type" is not read
// in place of "style".
TEST_F(HapticsTest, ImpactIsMadeWithTheStyleItsWordNames) {
    struct Case {
        const char* arguments;
        const char* style;
    } cases[] = {
        {R"([{"style":"light"}])", "light"},
        {R"([{"style":"heavy"}])", "heavy"},
        {R"([{"style":"medium"}])", "medium"},
        {R"([{}])", "medium"},
        {"[]", "medium"},
        {R"([{"style":"soft"}])", "medium"},
        {R"([{"style":"HEAVY"}])", "medium"},
        {R"([{"style":true}])", "medium"},
        {R"(["light"])", "medium"},
        {R"([{"type":"heavy"}])", "medium"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        forgetCalls();
        EXPECT_EQ(call("impact", c.arguments), Strings{ok("TapticEngine1")});
        EXPECT_EQ(newCalls(),
                  (Strings{std::string("impact#1 made ") + c.style, "impact#1 occurred"}));
        EXPECT_EQ(sim::liveFeedbackGenerators(), 0);
    }
}

TEST_F(HapticsTest, SelectionPlaysOneTickOnANewGeneratorEachCall) {
    EXPECT_EQ(call("selection", "[]", "TapticEngine1"), Strings{ok("TapticEngine1")});
    // The record is not cleared between the two calls, so #2 in the list proves that a second
    // generator was made. The argument has no effect.
    EXPECT_EQ(call("selection", R"([{"ignored":true}])", "TapticEngine2"),
              Strings{ok("TapticEngine2")});
    EXPECT_EQ(newCalls(), (Strings{"selection#1 made", "selection#1 changed", "selection#2 made",
                                   "selection#2 changed"}));
    EXPECT_EQ(sim::liveFeedbackGenerators(), 0);
}

TEST_F(HapticsTest, GestureTicksNeedAStartAndStopAtTheEnd) {
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine1"),
              Strings{error("TapticEngine1", kNotStarted)});
    // Ending a gesture that never started is harmless.
    EXPECT_EQ(call("gestureSelectionEnd", "[]", "TapticEngine2"), Strings{ok("TapticEngine2")});
    // Neither the refused tick nor the needless end may touch the platform.
    EXPECT_TRUE(newCalls().empty());

    EXPECT_EQ(call("gestureSelectionStart", "[]", "TapticEngine3"), Strings{ok("TapticEngine3")});
    // Starting makes the generator and prepares it, but plays nothing until the first change.
    EXPECT_EQ(newCalls(), (Strings{"selection#1 made", "selection#1 prepare"}));
    EXPECT_NE(plugin->selectionGenerator(), nullptr);

    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine4"), Strings{ok("TapticEngine4")});
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine5"), Strings{ok("TapticEngine5")});
    // Each tick is followed by a prepare, so the next one comes without delay.
    EXPECT_EQ(newCalls(), (Strings{"selection#1 changed", "selection#1 prepare",
                                   "selection#1 changed", "selection#1 prepare"}));

    // A second start while the gesture runs keeps the generator it holds.
    EXPECT_EQ(call("gestureSelectionStart", "[]", "TapticEngine6"), Strings{ok("TapticEngine6")});
    // There is no "made" entry: the second start just prepares generator #1 again.
    EXPECT_EQ(newCalls(), Strings{"selection#1 prepare"});

    EXPECT_EQ(call("gestureSelectionEnd", "[]", "TapticEngine7"), Strings{ok("TapticEngine7")});
    EXPECT_EQ(plugin->selectionGenerator(), nullptr);
    EXPECT_EQ(sim::liveFeedbackGenerators(), 0);
    // After the end, a tick is refused exactly as before the first start.
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine8"),
              Strings{error("TapticEngine8", kNotStarted)});
    EXPECT_TRUE(newCalls().empty());

    // The next gesture gets a generator of its own.
    EXPECT_EQ(call("gestureSelectionStart", "[]", "TapticEngine9"), Strings{ok("TapticEngine9")});
    // Numbering goes on within the test, so #2 shows that the ended gesture's generator is not
    // reused.
    EXPECT_EQ(newCalls(), (Strings{"selection#2 made", "selection#2 prepare"}));
}

TEST_F(HapticsTest, ANewPageStartsWithoutAGesture) {
    EXPECT_EQ(call("gestureSelectionStart"), Strings{ok("TapticEngine1")});
    // The old page can no longer send gestureSelectionEnd, so the reset has to release the
    // generator itself.
    plugin->onReset();
    EXPECT_EQ(sim::liveFeedbackGenerators(), 0);
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine2"),
              Strings{error("TapticEngine2", kNotStarted)});
}

// Sounds do not go through feedback generators: the record holds just the sound entry, with no
// "made" line, and the outcome is the same when generators are unavailable. The argument is
// ignored.
TEST_F(HapticsTest, SoundsPlayTheirIdentifiersWithOrWithoutGenerators) {
    struct Case {
        const char* action;
        const char* sound;
    } cases[] = {
        {"weakBoom", "sound 1519"},
        {"strongBoom", "sound 1520"},
        {"burst", "sound 1521"},
    };
    for (bool unavailable : {false, true}) {
        sim::setFeedbackGeneratorsUnavailable(unavailable);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.action) + (unavailable ? " without generators" : ""));
            EXPECT_EQ(call(c.action, R"([{"type":"error"}])"), Strings{ok("TapticEngine1")});
            EXPECT_EQ(newCalls(), Strings{c.sound});
        }
    }
}

TEST_F(HapticsTest, WithoutGeneratorsFeedbackIsUnsupported) {
    // A gesture that started before keeps its generator.
    EXPECT_EQ(call("gestureSelectionStart"), Strings{ok("TapticEngine1")});
    // Discards the "made" and "prepare" entries of the first start, so the next look covers what
    // happens after generators become unavailable.
    newCalls();
    sim::setFeedbackGeneratorsUnavailable(true);
    // A start that finds a generator already held succeeds without needing a new one, so the
    // missing support does not matter here.
    EXPECT_EQ(call("gestureSelectionStart", "[]", "TapticEngine2"), Strings{ok("TapticEngine2")});
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine3"), Strings{ok("TapticEngine3")});
    EXPECT_EQ(newCalls(),
              (Strings{"selection#1 prepare", "selection#1 changed", "selection#1 prepare"}));
    // Needed for the cases below: while the gesture still held its generator,
    // gestureSelectionStart would succeed instead of reporting the error.
    EXPECT_EQ(call("gestureSelectionEnd", "[]", "TapticEngine4"), Strings{ok("TapticEngine4")});

    struct Case {
        const char* action;
        const char* arguments;
    } cases[] = {
        {"notification", R"([{"type":"warning"}])"},
        {"notification", "[]"},
        {"selection", "[]"},
        {"impact", R"([{"style":"heavy"}])"},
        {"gestureSelectionStart", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The error is the same with or without a usable argument, as the two notification cases
        // show.
        EXPECT_EQ(call(c.action, c.arguments, "TapticEngine5"),
                  Strings{error("TapticEngine5", kUnsupported)});
    }
    // The failed start holds nothing.
    EXPECT_EQ(call("gestureSelectionChanged", "[]", "TapticEngine6"),
              Strings{error("TapticEngine6", kNotStarted)});
    // The refused actions made no platform call, not even a "made" entry.
    EXPECT_TRUE(newCalls().empty());
    EXPECT_EQ(sim::hapticsCallsOffMainThread(), 0);
}

TEST_F(HapticsTest, RegistersTheClassWithItsActions) {
    PDRPluginRegistry registry;
    registerHapticsPlugins(registry);
    auto created = registry.create("TapticEngine", nullptr);
    // An assertion that ends the test on failure, because the pointer is dereferenced in the next
    // step.
    ASSERT_NE(std::dynamic_pointer_cast<TapticEngine>(created), nullptr);
    Strings names = created->actions().names();
    // Sorting makes the comparison independent of the order in which names() lists the actions.
    std::sort(names.begin(), names.end());
    // The whole list is compared, so adding, renaming or removing an action means changing it here
    // too, in sorted order.
    EXPECT_EQ(names, (Strings{"burst", "gestureSelectionChanged", "gestureSelectionEnd",
                              "gestureSelectionStart", "impact", "notification", "selection",
                              "strongBoom", "weakBoom"}));
}

}  // namespace
}  // namespace pendra
