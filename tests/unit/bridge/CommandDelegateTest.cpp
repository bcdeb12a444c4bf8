/*
 * Checks how the command delegate turns plug-in results into callback scripts, and when it
 * evaluates them. Each test builds a TestHost on a reset simulation, sends results or scripts
 * through the delegate, then turns the run loop or the background queue by hand and reads
 * host->scripts(). Checks made before such a turn prove that work was deferred; those after it
 * prove that it ran. The remaining tests cover callback ids, plug-in lookup, settings, URL
 * transforming and resource paths.
 */
#include "bridge/PDRCommandDelegateImpl.h"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/PDRPluginResult.h"
#include "platform/Bundle.h"
#include "support/TestHost.h"
#include "support/TestPlugins.h"

namespace pendra {
namespace {

class CommandDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated run loop, log and background queue are global, so work left by an earlier
        // test must go before the host is created.
        sim::reset();
        host = test::TestHost::create();
        delegate = host->delegate();
    }
    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PDRCommandDelegateImpl> delegate;
};

// Pins the script text exactly, because the page's JavaScript parses it. The arguments are
// callback id, status, message and the keep flag, followed by a constant 0 in these cases. A
// default result gives status 0 and null.
TEST_F(CommandDelegateTest, CallbackScriptsToTheCharacter) {
    struct Case {
        PDRPluginResult result;
        const char* id;
        const char* script;
    } cases[] = {
        {PDRPluginResult(), "Device1", "pendra.require('pendra/exec').nativeCallback('Device1',0,null,0, 0)"},
        {PDRPluginResult::resultWithStatusMessageAsString(9, "abc"), "Foo7",
         "pendra.require('pendra/exec').nativeCallback('Foo7',9,\"abc\",0, 0)"},
        {[] {
             // Built in a lambda because the keep flag is set after construction; it shows as the
             // 1 near the end of the expected script.
             auto r = PDRPluginResult::resultWithStatusMessageAsDictionary(1, {{"type", "tap"}});
             r.setKeepCallbackAsBool(true);
             return r;
         }(),
         "StatusBar1234",
         "pendra.require('pendra/exec').nativeCallback('StatusBar1234',1,{\"type\":\"tap\"},1, 0)"},
        {PDRPluginResult(), "", "pendra.require('pendra/exec').nativeCallback('',0,null,0, 0)"},
    };
    for (const auto& c : cases) delegate->sendPluginResult(c.result, std::string(c.id));
    sim::runLoop().runUntilIdle();
    // A fatal check, since the loop below indexes scripts() by case number.
    ASSERT_EQ(host->scripts().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(host->scripts()[i], cases[i].script);
}

// The accepted ids hold ASCII letters, digits, dot, underscore or hyphen, up to 100 characters. An
// empty id is valid but a null one is not. Quotes have to be refused because the id is placed
// between single quotes in the script.
TEST_F(CommandDelegateTest, CallbackIdRule) {
    std::string hundred(100, 'a');
    struct Case {
        std::optional<std::string> id;
        bool valid;
    } cases[] = {
        {"Device1", true},     {"a.b_c-D9", true},        {"", true},
        {hundred, true},       {hundred + "a", false},    {"has space", false},
        {"quo'te", false},     {"sl/ash", false},         {std::nullopt, false},
        {"caf\xC3\xA9", false}, {"new\nline", false},
    };
    for (const auto& c : cases) EXPECT_EQ(delegate->isValidCallbackId(c.id), c.valid) << c.id.value_or("<none>");
}

// INVALID is dropped without a log line, while the 101-character id, the quoted one and the null
// one log one line each, hence three.
TEST_F(CommandDelegateTest, InvalidIdsAreDroppedAndLoggedButINVALIDSilently) {
    delegate->sendPluginResult(PDRPluginResult(), std::string("INVALID"));
    EXPECT_TRUE(sim::log().lines().empty());
    delegate->sendPluginResult(PDRPluginResult(), std::string(101, 'x'));
    delegate->sendPluginResult(PDRPluginResult(), std::string("a'b"));
    delegate->sendPluginResult(PDRPluginResult(), std::nullopt);
    sim::runLoop().runUntilIdle();
    EXPECT_TRUE(host->scripts().empty());
    EXPECT_EQ(sim::log().lines(),
              std::vector<std::string>(3, "Invalid callback id received by sendPluginResult"));
}

TEST_F(CommandDelegateTest, ResultOutsideAPassIsDeferredToALaterTurn) {
    delegate->sendPluginResult(PDRPluginResult(), std::string("Later1"));
    EXPECT_TRUE(host->scripts().empty());
    sim::runLoop().runOneTurn();
    EXPECT_EQ(host->scripts().size(), 1u);
}

TEST_F(CommandDelegateTest, ResultFromBackgroundThreadIsEvaluatedOnMainThreadLater) {
    auto echo = host->add<test::EchoPlugin>("Echo");
    host->commandQueue()->enqueueCommandBatch(R"([["Bg1","Echo","later",[]]])");
    // The command runs in this pass but only queues its work, so there is no result yet.
    host->commandQueue()->executePending();
    EXPECT_TRUE(host->scripts().empty());
    sim::background().runAll();  // sends from a worker thread
    // The worker has sent its result by now, but evaluation still waits for the main run loop.
    EXPECT_TRUE(host->scripts().empty());
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(host->scripts(), std::vector<std::string>{
                                   "pendra.require('pendra/exec').nativeCallback('Bg1',1,\"done\",0, 0)"});
}

TEST_F(CommandDelegateTest, FlushDefersEveryScriptOfThePass) {
    auto echo = host->add<test::EchoPlugin>("Echo");
    host->commandQueue()->enqueueCommandBatch(R"([["D1","Echo","echo",[]]])");
    // The command itself runs at once, as the call count shows; only its callback script waits for
    // the loop.
    delegate->flushCommandQueueWithDelayedJs();
    EXPECT_EQ(echo->calls.size(), 1u);
    EXPECT_TRUE(host->scripts().empty());
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(host->scripts().size(), 1u);
}

TEST_F(CommandDelegateTest, EvalJsWrapsAndRunsTheBatchTheScriptReturns) {
    auto echo = host->add<test::EchoPlugin>("Echo");
    const std::string wrapped =
        "try{pendra.require('pendra/exec').nativeEvalAndFetch(function(){x()})}catch(e){console."
        "log('exception nativeEvalAndFetch : '+e);};";
    // Plays the page: the wrapped script returns a batch of one command and any other script
    // returns an empty string, so the callback script brings in no further commands.
    host->engine()->view->setResponder([&](const std::string& script) {
        if (script == wrapped) {
            return sim::SimWebView::Answer{Value(R"([["Q1","Echo","echo",[]]])"), std::nullopt};
        }
        return sim::SimWebView::Answer{Value(""), std::nullopt};
    });
    delegate->evalJs("x()");
    EXPECT_TRUE(host->scripts().empty());  // scheduled
    sim::runLoop().runUntilIdle();
    // One script to fetch the batch and one to answer Q1.
    ASSERT_EQ(host->scripts().size(), 2u);
    EXPECT_EQ(host->scripts()[0], wrapped);
    EXPECT_EQ(echo->calls.size(), 1u);
    // The callback of the fetched command was evaluated within the pass.
    EXPECT_EQ(host->scripts()[1], "pendra.require('pendra/exec').nativeCallback('Q1',1,null,0, 0)");

    // Passing false skips the scheduling: the third script is there without the run loop being
    // turned.
    delegate->evalJs("y()", false);  // at once
    ASSERT_EQ(host->scripts().size(), 3u);
    EXPECT_NE(host->scripts()[2].find("function(){y()}"), std::string::npos);
}

TEST_F(CommandDelegateTest, DeferredScriptsRunInOrderAndNothingAfterHostIsGone) {
    // Queues s0(), s1() and s2() before any turn of the loop, so their order can be checked
    // afterwards.
    for (int i = 0; i < 3; ++i) delegate->evalJs(std::string("s") + std::to_string(i) + "()");
    sim::runLoop().runUntilIdle();
    ASSERT_EQ(host->scripts().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(host->scripts()[static_cast<std::size_t>(i)].find(std::string("s") + std::to_string(i) + "()"),
                  std::string::npos);
    }
    // Taken before the host is released, so the web view can still be inspected at the end.
    auto engine = host->engine();
    delegate->sendPluginResult(PDRPluginResult(), std::string("Gone"));
    // Released while the Gone result is still pending. The loop then has to drop that work without
    // touching the dead host, and the count stays at 3.
    host.reset();
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(engine->view->evaluatedScripts().size(), 3u);
}

TEST_F(CommandDelegateTest, LookupSettingsAndBackgroundWork) {
    auto echo = host->add<test::EchoPlugin>("Echo");
    // Registered as Echo and found as ECHO: lookup ignores case.
    EXPECT_EQ(delegate->getCommandInstance("ECHO"), echo);
    EXPECT_EQ(delegate->getCommandInstance("none"), nullptr);
    // Changed after the delegate was created, which shows that it reads the host's current
    // settings rather than an early snapshot.
    host->mutableSettings().set("fullscreen", "true");
    EXPECT_EQ(*delegate->settings().find("fullscreen"), Value("true"));
    bool ran = false;
    // The job captures ran by reference, which works because runAll() executes it before this test
    // ends.
    delegate->runInBackground([&] { ran = true; });
    EXPECT_FALSE(ran);
    sim::background().runAll();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(delegate->urlTransformer());
    delegate->setUrlTransformer([](const std::string& url) { return url + "#t"; });
    EXPECT_EQ(delegate->urlTransformer()("u"), "u#t");
}

TEST_F(CommandDelegateTest, PathForResourceLooksInTheWebFolder) {
    // Replaces the process-wide main bundle, whose www folder is where resource names are
    // resolved.
    platform::Bundle::setMain(PENDRA_FIXTURES_DIR "/bundle");
    auto root = platform::Bundle::main().bundlePath().string();
    EXPECT_EQ(delegate->pathForResource("index.html"), root + "/www/index.html");
    EXPECT_EQ(delegate->pathForResource("a/b/c.js"), root + "/www/a/b/c.js");
    EXPECT_EQ(delegate->pathForResource("missing.js"), std::nullopt);
    // Nothing outside the bundle is reachable through it.
    EXPECT_EQ(delegate->pathForResource("../outside.txt"), root + "/outside.txt");
    EXPECT_EQ(delegate->pathForResource("../../../../../../etc/passwd"), std::nullopt);
}

}  // namespace
}  // namespace pendra
