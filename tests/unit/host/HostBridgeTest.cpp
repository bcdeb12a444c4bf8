/*
 * Runs calls from page to plug-in through the launched app, with the simulated web view standing
 * in for the page. A test launches, registers plug-ins by hand under service names, sends script
 * messages or a JSON batch, and lets the run loop go idle before reading the evaluated scripts.
 * Failures such as an unknown service, an unknown action or a plug-in that throws while it is made
 * must leave the queue able to run the next command.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginRegistry.h"
#include "support/AppFixture.h"
#include "support/TestPlugins.h"

namespace pendra {
namespace {

// The running app as the page's calls reach it: script messages through the engine to the
// host's queue and plug-ins.
class HostBridgeTest : public test::AppFixture {};

// The base part is built first and then the constructor throws, so no object ever comes into
// being; the text reappears in the expected log line.
class ThrowingPlugin : public PDRPlugin {
public:
    explicit ThrowingPlugin(const std::shared_ptr<PDRWebViewEngineProtocol>& engine)
        : PDRPlugin(engine) {
        throw std::runtime_error("no controller attached");
    }
};

TEST_F(HostBridgeTest, RefusedMessagesAnswerAndTheNextMessageStillRuns) {
    launch();
    finishLoad();
    auto echo = std::make_shared<test::EchoPlugin>(controller->webViewEngine());
    controller->registerPluginWithPluginName(echo, "Echo");
    // Drops the scripts from launch and load, since the list below must match exactly.
    web->clearEvaluatedScripts();
    sim::log().clear();

    // The message is accepted even when the call in it is refused; the refusal comes back through
    // nativeCallback with its own status, 2 or 7 here, against 1 for the echo.
    EXPECT_TRUE(web->simulateScriptMessage("pendra", Array{"N1", "NoSuchService", "go", Array{}}));
    EXPECT_TRUE(web->simulateScriptMessage("pendra", Array{"E1", "Echo", "nothing", Array{}}));
    EXPECT_TRUE(web->simulateScriptMessage("pendra", Array{"E2", "Echo", "echo", Array{"ok"}}));
    sim::runLoop().runUntilIdle();
    EXPECT_EQ(web->evaluatedScripts(),
              (std::vector<std::string>{
                  "pendra.require('pendra/exec').nativeCallback('N1',2,\"Class not found\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('E1',7,\"Invalid action\",0, 0)",
                  "pendra.require('pendra/exec').nativeCallback('E2',1,\"ok\",0, 0)"}));
}

TEST_F(HostBridgeTest, PluginThatThrowsAtCreationLeavesTheBridgeWorking) {
    PDRPluginRegistry::shared().registerClass<ThrowingPlugin>("TestThrowingPlugin");
    launch();
    finishLoad();
    // The map names a class that throws while it is made.
    auto& map = const_cast<Dictionary&>(controller->pluginsMap());
    // The key is lower-case although the messages ask for Broken: service names are looked up
    // lower-cased.
    map.set("broken", "TestThrowingPlugin");
    auto echo = std::make_shared<test::EchoPlugin>(controller->webViewEngine());
    controller->registerPluginWithPluginName(echo, "Echo");
    web->clearEvaluatedScripts();

    EXPECT_TRUE(web->simulateScriptMessage("pendra", Array{"B1", "Broken", "go", Array{}}));
    EXPECT_TRUE(sim::log().contains(
        "ERROR: Plugin 'Broken' could not be created: no controller attached"));
    // A batch after it runs as well.
    controller->commandQueue()->enqueueCommandBatch(
        R"([["B2","Broken","go",[]],["E1","Echo","echo",["after"]]])");
    controller->commandQueue()->executePending();
    sim::runLoop().runUntilIdle();
    // One call means that B2 failed without stopping E1 behind it in the same batch.
    EXPECT_EQ(echo->calls, std::vector<std::string>{"echo"});
    EXPECT_FALSE(controller->commandQueue()->currentlyExecuting());
}

TEST_F(HostBridgeTest, HandMadePluginsKeepTheServiceNamesTheyAreRegisteredUnder) {
    launch();
    auto first = std::make_shared<test::EchoPlugin>(controller->webViewEngine());
    auto second = std::make_shared<test::EchoPlugin>(controller->webViewEngine());
    controller->registerPluginWithPluginName(first, "First");
    controller->registerPluginWithPluginName(second, "Second");
    // Two objects of one class stay apart by name, and lookup ignores case.
    EXPECT_EQ(controller->getCommandInstance("first"), first);
    EXPECT_EQ(controller->getCommandInstance("SECOND"), second);
    EXPECT_EQ(PDRPlugin::appDelegate(), app.get());
}

}  // namespace
}  // namespace pendra
