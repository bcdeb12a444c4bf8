/*
 * Drives a command queue through a test host whose run loop, background executor and log are
 * simulated, so decoding and turn-taking can be stepped by hand. Tests either hand JSON text to
 * enqueueCommandBatch and start a pass with executePending, or give a single command straight to
 * execute. They then read the calls recorded by the Echo plug-in, the scripts evaluated in the web
 * view, and the log lines. A batch that is decoded in the background needs the executor pumped
 * first and the run loop after it, because the pass is scheduled once decoding is done.
 */
#include "bridge/PDRCommandQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestHost.h"
#include "support/TestPlugins.h"

namespace pendra {
namespace {

class CommandQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated run loop, executor and log are reached through global functions and
        // outlive a test, so they are emptied before the host is built. Work left over from an
        // earlier test would upset exact checks such as pendingCount() == 0.
        sim::reset();
        host = test::TestHost::create();
        echo = host->add<test::EchoPlugin>("Echo");
        queue = host->commandQueue();
    }

    // A batch of n echo commands padded with a string argument to reach about `units` units.
    static std::string batchOf(int n, std::size_t pad = 0) {
        // With n = 2 and no pad the text is [["E0","Echo","echo",[""]],["E1","Echo","echo",[""]]].
        // The ids count up from E0, so the last reply of a batch of n carries n - 1.
        std::string text = "[";
        for (int i = 0; i < n; ++i) {
            if (i) text += ",";
            text += "[\"E" + std::to_string(i) + "\",\"Echo\",\"echo\",[\"" +
                    std::string(pad, 'x') + "\"]]";
        }
        return text + "]";
    }
    // A one-command batch whose text is exactly `units` UTF-16 units long.
    static std::string batchOfLength(std::size_t units, const char* id) {
        // The frame around the argument is plain ASCII, so bytes and UTF-16 units agree. For
        // "Small" the head is 26 units and the tail 4, which leaves 4065 filler characters in a
        // batch of 4095. The requested length must not be below head plus tail, since the unsigned
        // subtraction would wrap round.
        std::string head = std::string("[[\"") + id + "\",\"Echo\",\"echo\",[\"";
        std::string tail = "\"]]]";
        return head + std::string(units - head.size() - tail.size(), 'x') + tail;
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<test::EchoPlugin> echo;
    std::shared_ptr<PDRCommandQueue> queue;
};

TEST_F(CommandQueueTest, EmptyTextLeavesQueueUnchanged) {
    // The count is read before a pass has run, so empty text must not even take a place in the
    // queue.
    queue->enqueueCommandBatch("");
    EXPECT_EQ(queue->pendingBatchCount(), 0u);
}

TEST_F(CommandQueueTest, RunsBatchInOrderAndDeliversResultsInTheSameTurn) {
    // The second entry spells the service "echo" although the plug-in was added as "Echo": service
    // lookup ignores case. Both entries must reach the same plug-in object for the count of two
    // calls below.
    queue->enqueueCommandBatch(R"([["A1","Echo","echo",[1]],["A2","echo","echo",["two"]]])");
    queue->executePending();
    EXPECT_EQ(echo->calls.size(), 2u);
    EXPECT_EQ(queue->pendingBatchCount(), 0u);
    // Results sent while the queue executes are evaluated at once, not deferred.
    EXPECT_EQ(host->scripts(),
              (std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('A1',1,1,0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('A2',1,\"two\",0, 0)"}));
    EXPECT_FALSE(queue->currentlyExecuting());
}

TEST_F(CommandQueueTest, DecodesOnTheCallingThreadUpTo4095UnitsAndInBackgroundFrom4096) {
    // A pending count of zero after this call shows that no background job was posted, so the
    // batch can run in the very next pass without pumping the executor.
    queue->enqueueCommandBatch(batchOfLength(4095, "Small"));
    EXPECT_EQ(sim::background().pendingCount(), 0u);
    queue->executePending();
    EXPECT_EQ(echo->calls.size(), 1u);

    queue->enqueueCommandBatch(batchOfLength(4096, "Large"));
    // The batch already holds its place in the queue while its job waits here; only its list of
    // commands is missing.
    EXPECT_EQ(sim::background().pendingCount(), 1u);
    queue->executePending();  // holder still empty: nothing runs
    EXPECT_EQ(echo->calls.size(), 1u);
    sim::background().runAll();
    sim::runLoop().runUntilIdle();  // the decoder scheduled executePending
    EXPECT_EQ(echo->calls.size(), 2u);
}

TEST_F(CommandQueueTest, CountsUtf16UnitsNotBytes) {
    // 2040 two-byte characters are 4080 bytes but 2040 units: decoded at once.
    std::string text = "[[\"U\",\"Echo\",\"echo\",[\"";
    for (int i = 0; i < 2040; ++i) text += "\xC3\xA9";
    text += "\"]]]";
    // Guards the test itself: the text is 22 + 4080 + 4 = 4106 bytes but only 2066 units. If it
    // were under 4096 bytes as well, the check below could not tell the two ways of counting
    // apart.
    ASSERT_GT(text.size(), 4096u);
    queue->enqueueCommandBatch(text);
    EXPECT_EQ(sim::background().pendingCount(), 0u);
    // Characters outside the basic plane take two units each: 2100 of them pass 4096.
    std::string wide = "[[\"W\",\"Echo\",\"echo\",[\"";
    for (int i = 0; i < 2100; ++i) wide += "\xF0\x9F\x8E\xAE";
    wide += "\"]]]";
    // This text is 22 + 4200 + 4 = 4226 units but only 2126 characters, so counting code points
    // would wrongly decode it at once. The pending count was still 0 before this call, so the
    // single job belongs to this batch.
    queue->enqueueCommandBatch(wide);
    EXPECT_EQ(sim::background().pendingCount(), 1u);
}

TEST_F(CommandQueueTest, SmallBatchWaitsBehindLargeOneStillDecoding) {
    // The 5000-unit batch goes to the background while the short one after it is decoded straight
    // away, so the second is ready before the first.
    queue->enqueueCommandBatch(batchOfLength(5000, "Large"));
    queue->enqueueCommandBatch(R"([["Small","Echo","echo",["s"]]])");
    queue->executePending();
    // A pass stops at a batch that is still being decoded instead of skipping it. Otherwise the
    // page would see commands run in a different order from the one it sent.
    EXPECT_TRUE(echo->calls.empty());
    sim::background().runAll();
    sim::runLoop().runUntilIdle();
    ASSERT_EQ(host->scripts().size(), 2u);
    EXPECT_NE(host->scripts()[0].find("'Large'"), std::string::npos);
    EXPECT_NE(host->scripts()[1].find("'Small'"), std::string::npos);
}

TEST_F(CommandQueueTest, PassYieldsAfterBudgetAndContinuesNextTurn) {
    // The argument of "slow" is the time it takes in milliseconds. Time is compared with the
    // budget between commands: 5 is within 8, so S2 starts, and 10 is over it, so E is left for
    // another turn.
    queue->enqueueCommandBatch(
        R"([["S1","Echo","slow",[5]],["S2","Echo","slow",[5]],["E","Echo","echo",[0]]])");
    queue->executePending();
    // 5 ms, then 10 ms > 8 ms with work left: the pass gives the run loop back.
    EXPECT_EQ(echo->calls, (std::vector<std::string>{"slow", "slow"}));
    // The flag has to drop when a pass yields, not just when the queue is empty, because the
    // continuation would otherwise return at once as a nested call.
    EXPECT_FALSE(queue->currentlyExecuting());
    // Exactly one continuation is queued, and it is due at once, with no delay.
    EXPECT_EQ(sim::runLoop().dueCount(), 1u);
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(echo->calls.size(), 3u);
}

TEST_F(CommandQueueTest, PassThatEndsWithTheLastCommandDoesNotReschedule) {
    // The command takes 20 ms, well over the budget of 8, but nothing is left after it. Yielding
    // depends on both conditions, so the run loop must stay empty.
    queue->enqueueCommandBatch(R"([["S1","Echo","slow",[20]]])");
    queue->executePending();
    EXPECT_EQ(sim::runLoop().pendingCount(), 0u);
}

TEST_F(CommandQueueTest, RefusalsAreLoggedAndLaterCommandsRun) {
    // The entries fail in different ways: unknown plug-in, unknown method, two elements where four
    // are needed, a string where a list is needed, and an action that throws. The good command at
    // the end shows that none of these stops the pass.
    queue->enqueueCommandBatch(R"([
        ["N1","Nothing","echo",[]],
        ["M1","Echo","show",[]],
        ["X1","Echo"],
        "not an entry",
        ["F1","Echo","fail",[]],
        ["OK","Echo","echo",["fine"]]
    ])");
    queue->executePending();
    auto lines = sim::log().lines();
    // The lines follow the order of the batch. The malformed entries are therefore reported when
    // the pass reaches them, not all together when the text is decoded.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR: Plugin 'Nothing' not found, or is not a PDRPlugin. Check your "
                         "plugin mapping in config.xml.",
                         "ERROR: Method 'show:' not defined in Plugin 'Echo'",
                         "ERROR: Malformed command entry ignored: command entry does not have "
                         "four elements.",
                         "ERROR: Malformed command entry ignored: command entry is not a list.",
                         "ERROR: Plugin 'Echo' threw from 'fail:': boom",
                     }));
    // The page hears of the refusals it can be told about, with the status naming them.
    EXPECT_EQ(host->scripts(),
              (std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('N1',2,\"Class not found\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('M1',7,\"Invalid action\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('OK',1,\"fine\",0, 0)"}));
    EXPECT_FALSE(queue->currentlyExecuting());
}

TEST_F(CommandQueueTest, RefusalsForCallbacksNobodyWaitsForSendNothing) {
    // The id "INVALID" and a missing id both mean that the page expects no answer. The calls cover
    // both refusals that would otherwise send one: unknown plug-in and unknown method.
    queue->execute(PDRInvokedUrlCommand({}, "INVALID", "Nothing", "echo"));
    queue->execute(PDRInvokedUrlCommand({}, std::nullopt, "Nothing", "echo"));
    queue->execute(PDRInvokedUrlCommand({}, "INVALID", "Echo", "show"));
    // Outside a pass a result may be put off to a later turn, so the loop is drained first.
    // Without this the check for no scripts could succeed merely because it came too early.
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(host->scripts().empty());
    // Only the refusals themselves are logged, no complaint about the callback ids.
    EXPECT_EQ(sim::log().lines().size(), 3u);
}

TEST_F(CommandQueueTest, PluginThatThrowsWhileBeingCreatedDoesNotStopTheQueue) {
    int attempts = 0;
    // The factory is asked for plug-ins that were not added to the host directly. Returning null
    // means there is no such plug-in, while the exception stands for one that exists but fails in
    // its constructor.
    host->setFactory([&](const std::string& name) -> std::shared_ptr<PDRPlugin> {
        if (name != "Broken") return nullptr;
        ++attempts;
        throw std::runtime_error("no device");
    });
    queue->enqueueCommandBatch(
        R"([["B1","Broken","go",[]],["E1","Echo","echo",["after"]]])");
    queue->executePending();
    EXPECT_FALSE(queue->currentlyExecuting());
    EXPECT_TRUE(sim::log().contains("ERROR: Plugin 'Broken' could not be created: no device"));
    // A failed creation is told to the page with status 4, apart from the 2 used for an unknown
    // class, and E1 still runs in the same pass.
    EXPECT_EQ(host->scripts(),
              (std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('B1',4,\"Instantiation error\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('E1',1,\"after\",0, 0)"}));

    // Later batches still run, and a later call tries to create the plug-in again.
    queue->enqueueCommandBatch(R"([["B2","Broken","go",[]],["E2","Echo","echo",[]]])");
    queue->executePending();
    // One attempt per command: the failure is not remembered, so a plug-in that could not start
    // once gets another chance on its next call.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(echo->calls.size(), 2u);
}

TEST_F(CommandQueueTest, ExceptionFromASubclassEndsOnlyThatCommand) {
    // The exception leaves execute itself rather than a plug-in action, so it exercises the guard
    // that the pass keeps around each command. The override must forward everything else to the
    // base, or T2 would not reach Echo.
    class Throwing : public PDRCommandQueue {
    public:
        using PDRCommandQueue::PDRCommandQueue;
        bool execute(const PDRInvokedUrlCommand& command) override {
            if (command.methodName() == "boom") throw std::logic_error("bad");
            return PDRCommandQueue::execute(command);
        }
    };
    // This is a second queue on the same host. It finds the same Echo object, which is why
    // echo->calls can be used to check it.
    auto throwing = std::make_shared<Throwing>(host);
    throwing->enqueueCommandBatch(R"([["T1","Echo","boom",[]],["T2","Echo","echo",[]]])");
    throwing->executePending();
    // An exception must not leave the flag set. A queue stuck in the executing state would take
    // each later executePending for a nested call and run nothing more.
    EXPECT_FALSE(throwing->currentlyExecuting());
    EXPECT_EQ(echo->calls.size(), 1u);
    EXPECT_TRUE(sim::log().contains("ERROR: Command for 'Echo' failed: bad"));
}

TEST_F(CommandQueueTest, LogLinesQuoteOutsideTextOnOneLineAndCutItShort) {
    queue->execute(PDRInvokedUrlCommand({}, std::nullopt, "Bad\nService", "echo"));
    queue->execute(PDRInvokedUrlCommand({}, std::nullopt, "Echo", "sh\r\now\x01"));
    EXPECT_EQ(sim::log().lines(),
              (std::vector<std::string>{
                  "ERROR: Plugin 'Bad\\nService' not found, or is not a PDRPlugin. Check your "
                  "plugin mapping in config.xml.",
                  "ERROR: Method 'sh\\r\\now\\u0001:' not defined in Plugin 'Echo'"}));

    // A long malformed batch is quoted by its start, with its size.
    sim::log().clear();
    // The argument is never closed, so the text cannot be decoded, and at 24 + 1048576 = 1048600
    // units it goes to the background. Both pumps below are needed before the error is logged.
    const std::string huge = "[[\"Big\",\"Echo\",\"echo\",[\"" + std::string(1 << 20, 'x');
    queue->enqueueCommandBatch(huge);
    sim::background().runAll();
    sim::runLoop().runUntilIdle();
    ASSERT_EQ(sim::log().lines().size(), 1u);
    const std::string line = sim::log().lines()[0];
    EXPECT_LT(line.size(), 1000u);
    EXPECT_NE(line.find(", Malformed Data: [[\"Big\""), std::string::npos);
    // The size in the line is that of the full text, here "... (1048600 bytes)", so the reader can
    // tell how much was cut.
    EXPECT_TRUE(line.ends_with("... (" + std::to_string(huge.size()) + " bytes)")) << line;
}

TEST_F(CommandQueueTest, ABadStringRefusesNoNeighbour) {
    // A lone surrogate reads as U+FFFD; the entries around it run as usual.
    queue->enqueueCommandBatch(
        R"([["A","Echo","echo",[1]],["B","Echo","echo",["x\ud800y"]],["C","Echo","echo",[3]]])");
    queue->executePending();
    // The bytes EF BF BD are U+FFFD in UTF-8. B is still answered with status 1, as the
    // replacement happens inside the string and does not count as an error.
    EXPECT_EQ(host->scripts(),
              (std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('A',1,1,0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('B',1,\"x\xEF\xBF\xBDy\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('C',1,3,0, 0)"}));
}

TEST_F(CommandQueueTest, AnUnreadableEntryCostsOnlyItself) {
    // 600 nested lists go beyond the depth the JSON reader accepts. The brackets still balance, so
    // the end of the entry can be found and its neighbours read on their own.
    std::string deep = "[\"D\",\"Echo\",\"echo\",[" + std::string(600, '[') + std::string(600, ']') + "]]";
    const std::string invalidUtf8 = "[\"U\",\"Echo\",\"echo\",[\"\xff\"]]";
    // The spaces around the deep entry check that white space between entries does not disturb the
    // splitting. The entry with id "INVALID" is too deep as well, but nobody waits for its answer.
    queue->enqueueCommandBatch("[[\"A\",\"Echo\",\"echo\",[1]], " + deep + " ,[\"INVALID\"," +
                               std::string(600, '[') + std::string(600, ']') + "]," + invalidUtf8 +
                               ",[\"C\",\"Echo\",\"echo\",[3]]]");
    // The batch stays below 4096 units despite its 2400 brackets, so it was decoded during the
    // call above and no executor has to be pumped.
    queue->executePending();
    const auto& scripts = host->scripts();
    // Four scripts for five entries: A and C succeed, D and U get status 8, and the "INVALID" one
    // is logged without a reply. That makes the three malformed lines counted further down.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0], "pendra.require('pendra/exec').nativeCallback('A',1,1,0, 0)");
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the reader's message free to change.
    EXPECT_EQ(scripts[1].rfind("pendra.require('pendra/exec').nativeCallback('D',8,\"JSON nesting", 0), 0u)
        << scripts[1];
    EXPECT_EQ(scripts[2].rfind("pendra.require('pendra/exec').nativeCallback('U',8,", 0), 0u)
        << scripts[2];
    EXPECT_EQ(scripts[3], "pendra.require('pendra/exec').nativeCallback('C',1,3,0, 0)");
    const auto lines = sim::log().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("ERROR: Malformed command entry ignored: ");
                            }),
              3);
    // Text that is not shaped like a list is refused whole, as before.
    sim::log().clear();
    host->engine()->view->clearEvaluatedScripts();
    // The outer list is never closed. Even the complete entry A must not run, since the end of the
    // batch may be missing.
    queue->enqueueCommandBatch("[[\"A\",\"Echo\",\"echo\",[1]], [\"B\"");
    queue->executePending();
    EXPECT_TRUE(host->scripts().empty());
    ASSERT_EQ(sim::log().lines().size(), 1u);
    EXPECT_TRUE(sim::log().lines()[0].starts_with("NSString JSONObject error: "));
}

TEST_F(CommandQueueTest, CommandWithoutClassOrMethodIsRefused) {
    EXPECT_FALSE(queue->execute(PDRInvokedUrlCommand({}, "id", std::nullopt, "echo")));
    EXPECT_FALSE(queue->execute(PDRInvokedUrlCommand({}, "id", "Echo", std::nullopt)));
    EXPECT_EQ(sim::log().lines(),
              std::vector<std::string>(2, "ERROR: Classname and/or methodName not found for command."));
    // The same callback id works once both names are present, so the two refusals above come from
    // the missing names alone.
    EXPECT_TRUE(queue->execute(PDRInvokedUrlCommand({}, "id", "Echo", "echo")));
}

TEST_F(CommandQueueTest, SlowActionIsReportedEvenWhenMethodIsMissing) {
    // The limit is strict: 12.5 ms is reported, printed with six decimals, while exactly 10 ms is
    // not.
    queue->execute(PDRInvokedUrlCommand({12.5}, "id", "Echo", "slow"));
    queue->execute(PDRInvokedUrlCommand({}, "id", "Echo", "slowish"));
    queue->execute(PDRInvokedUrlCommand({10}, "id", "Echo", "slow"));  // exactly 10: not reported
    auto lines = sim::log().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "THREAD WARNING: ['Echo'] took '12.500000' ms. Plugin should use a background thread.");
    EXPECT_EQ(lines[1], "ERROR: Method 'slowish:' not defined in Plugin 'Echo'");
}

TEST_F(CommandQueueTest, BatchesThatAreNotListsNeverHoldUpLaterOnes) {
    // Valid JSON that is not a list gets its own message, unlike the broken text after it, which
    // gets the reader's error. An empty list is neither: it holds no commands and simply has to
    // leave the queue.
    queue->enqueueCommandBatch("{\"a\":1}");
    queue->enqueueCommandBatch("[[\"Broken\"");
    queue->enqueueCommandBatch("[]");
    queue->enqueueCommandBatch("[\"\xFF\"]");  // invalid UTF-8
    queue->enqueueCommandBatch(std::string(5000, '[') + std::string(5000, ']'));  // too deep
    queue->enqueueCommandBatch(R"([["After","Echo","echo",[]]])");
    // The deeply nested text is 10000 units long, so its place in the queue stays empty until the
    // executor has run. Only then can a pass get past it to "After".
    sim::background().runAll();
    queue->executePending();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(echo->calls.size(), 1u);
    EXPECT_EQ(queue->pendingBatchCount(), 0u);
    auto lines = sim::log().lines();
    EXPECT_EQ(lines[0], "ERROR: Command batch is not a JSON list; it was ignored.");
    EXPECT_EQ(lines[1].rfind("NSString JSONObject error: ", 0), 0u);
    EXPECT_NE(lines[1].find(", Malformed Data: [[\"Broken\""), std::string::npos);
}

TEST_F(CommandQueueTest, NestedExecutePendingReturnsAtOnce) {
    // This plug-in calls back into the queue that is running it, as an action does when it
    // triggers further commands. The queue must accept a new batch at that point without starting
    // a second pass inside the first.
    class Nester : public PDRPlugin {
    public:
        using PDRPlugin::PDRPlugin;
        void nest(const PDRInvokedUrlCommand&) {
            auto q = viewController()->commandQueue();
            q->enqueueCommandBatch(R"([["Inner","Echo","echo",[]]])");
            // Read while the outer pass is on the stack, so it must be true. It is kept in a field
            // because the test can look at it only after the pass is over.
            sawExecuting = q->currentlyExecuting();
            q->executePending();  // returns: the outer pass runs the inner batch
            ranInner = false;
        }
        const ActionTable& actions() const override {
            // Static, because actions() returns a reference that has to outlive the call. The
            // table maps the name used in the JSON to the member function.
            static const ActionTable table = ActionTable::of<Nester>({{"nest", &Nester::nest}});
            return table;
        }
        bool sawExecuting = false, ranInner = true;
    };
    auto nester = host->add<Nester>("Nester");
    queue->enqueueCommandBatch(R"([["Outer","Nester","nest",[]]])");
    queue->executePending();
    EXPECT_TRUE(nester->sawExecuting);
    EXPECT_FALSE(nester->ranInner);
    EXPECT_EQ(echo->calls.size(), 1u);  // run by the outer pass after nest returned
}

TEST_F(CommandQueueTest, FetchCommandsFromJsRunsWhatTheScriptHandsBack) {
    // The responder plays the page. It answers only the exact fetch script, with JSON text rather
    // than a parsed list; other scripts, such as the callback for F1, get an empty answer.
    host->engine()->view->setResponder([](const std::string& script) {
        if (script == "pendra.require('pendra/exec').nativeFetchMessages()") {
            return sim::SimWebView::Answer{Value(R"([["F1","Echo","echo",[]]])"), std::nullopt};
        }
        return sim::SimWebView::Answer{};
    });
    queue->fetchCommandsFromJs();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(echo->calls.size(), 1u);

    // Errors and non-string answers are ignored.
    host->engine()->view->setResponder([](const std::string&) {
        // The answer holds both a usable batch and an error. The error wins, so F2 must not run
        // and the count stays at 1.
        return sim::SimWebView::Answer{Value(R"([["F2","Echo","echo",[]]])"), "ReferenceError"};
    });
    queue->fetchCommandsFromJs();
    host->engine()->view->setResponder(
        [](const std::string&) { return sim::SimWebView::Answer{Value(42), std::nullopt}; });
    queue->fetchCommandsFromJs();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(echo->calls.size(), 1u);
}

TEST_F(CommandQueueTest, DisposedQueueFindsNoPlugins) {
    // After dispose the queue no longer reaches its host, so a plug-in that is still alive is
    // reported in the same way as one that never existed.
    queue->dispose();
    EXPECT_FALSE(queue->execute(PDRInvokedUrlCommand({}, "id", "Echo", "echo")));
    EXPECT_TRUE(sim::log().contains(
        "ERROR: Plugin 'Echo' not found, or is not a PDRPlugin. Check your plugin mapping in "
        "config.xml."));
}

TEST_F(CommandQueueTest, HugeBatchRunsAcrossTurnsWithoutLosingCommands) {
    queue->enqueueCommandBatch(batchOf(10000));
    // The text is far over 4096 units, so it is decoded here. The run loop then keeps going until
    // the passes, which may yield and reschedule, have used up the batch.
    sim::background().runAll();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(echo->calls.size(), 10000u);
    EXPECT_EQ(host->scripts().size(), 10000u);
    // Ids start at E0, so E9999 in last place, together with 10000 scripts, shows that nothing was
    // lost and the final command was answered last.
    EXPECT_EQ(host->scripts().back(),
              "pendra.require('pendra/exec').nativeCallback('E9999',1,\"\",0, 0)");
}

}  // namespace
}  // namespace pendra
