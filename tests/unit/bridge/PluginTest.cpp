/*
 * Checks how plug-ins are tied to the rest of the application: the notifications they receive, the
 * weak links to their host, creation by class name, and resources read from their own bundle.
 * Plug-ins subscribe to the default notification centre, and their subscriptions end when they are
 * destroyed. That centre, the plug-in registry and the main bundle are shared by the whole
 * process, so tests compare with earlier counts or restore what they replace.
 */
#include "bridge/PDRPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "platform/Bundle.h"
#include "support/TestHost.h"
#include "support/TestPlugins.h"

namespace pendra {
namespace {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    NotificationCenter& center = NotificationCenter::defaultCenter();
};

TEST_F(PluginTest, ReceivesApplicationAndOpenURLNotifications) {
    auto host = test::TestHost::create();
    auto plugin = host->add<test::EchoPlugin>("Echo");
    center.post(UIApplicationWillTerminateNotification);
    center.post(UIApplicationDidReceiveMemoryWarningNotification);
    center.post(PDRPluginHandleOpenURLNotification, nullptr, Value("game://level/3"));
    // The two open-URL notifications go to separate handlers. Each list below must hold one item,
    // so neither notification may reach both.
    center.post(PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                Value(Dictionary{{"url", "game://level/3"}, {"sourceApplication", "com.x"}}));
    EXPECT_EQ(plugin->terminations, 1);
    EXPECT_EQ(plugin->memoryWarnings, 1);
    ASSERT_EQ(plugin->openedURLs.size(), 1u);
    EXPECT_EQ(plugin->openedURLs[0], Value("game://level/3"));
    ASSERT_EQ(plugin->openedWithSource.size(), 1u);
    EXPECT_EQ(*plugin->openedWithSource[0].get("sourceApplication"), Value("com.x"));
}

TEST_F(PluginTest, ResetReachesOnlyPluginsOfThatWebView) {
    auto host = test::TestHost::create();
    auto plugin = host->add<test::EchoPlugin>("Echo");
    test::TestEngine otherEngine;
    // The sender is the address of the other engine's web view. The plug-in listens only to its
    // own view, so reloading one page leaves the plug-ins of another alone.
    center.post(PDRPluginResetNotification, otherEngine.engineWebView().get());
    EXPECT_EQ(plugin->resets, 0);
    center.post(PDRPluginResetNotification, host->engine()->engineWebView().get());
    EXPECT_EQ(plugin->resets, 1);

    // Without an engine there is no web view, and no reset.
    test::EchoPlugin detached(nullptr);
    EXPECT_EQ(detached.webView(), nullptr);
    // An observer registered with a null sender hears all senders. A plug-in without a web view
    // must therefore not subscribe to resets at all, or this post would reach it.
    center.post(PDRPluginResetNotification, nullptr);
    EXPECT_EQ(detached.resets, 0);
}

TEST_F(PluginTest, DisposeClearsHostLinksButKeepsEngine) {
    auto host = test::TestHost::create();
    auto plugin = host->add<test::EchoPlugin>("Echo");
    ASSERT_NE(plugin->viewController(), nullptr);
    ASSERT_NE(plugin->commandDelegate(), nullptr);
    // Dispose cuts the links to the host objects only. The web view is still reachable because it
    // is looked up through the engine, which the host keeps alive here.
    plugin->dispose();
    EXPECT_EQ(plugin->viewController(), nullptr);
    EXPECT_EQ(plugin->commandDelegate(), nullptr);
    EXPECT_EQ(plugin->webViewEngine(), host->engine());
    EXPECT_EQ(plugin->webView(), host->engine()->view);
}

TEST_F(PluginTest, LinksAreWeakAndObservationsEndWithThePlugin) {
    // The centre is shared, so the test measures the change against this count instead of assuming
    // zero.
    std::size_t before = center.observerCount(UIApplicationWillTerminateNotification);
    std::weak_ptr<test::TestHost> weakHost;
    {
        auto host = test::TestHost::create();
        weakHost = host;
        auto plugin = host->add<test::EchoPlugin>("Echo");
        EXPECT_EQ(center.observerCount(UIApplicationWillTerminateNotification), before + 1);
        // This drops the test's own reference while the host still owns the plug-in. Leaving the
        // block then destroys the host and the plug-in with it; a strong link back to the host
        // would form a cycle and keep both alive.
        plugin.reset();
    }
    EXPECT_TRUE(weakHost.expired());  // the plug-in did not keep its host alive
    EXPECT_EQ(center.observerCount(UIApplicationWillTerminateNotification), before);
    EXPECT_EQ(center.observerCount(PDRPluginResetNotification), 0u);
}

TEST_F(PluginTest, NotificationCenterFiltersBySenderAndStopsOnTokenReset) {
    NotificationCenter local;
    int any = 0, filtered = 0;
    int a = 0, b = 0;
    // A null sender means any sender, so this observer counts the posts from both a and b. "Other"
    // matches neither observer, as the name has to agree too. An observation lasts only while its
    // token is held.
    auto t1 = local.addObserver("N", nullptr, [&](const Notification&) { ++any; });
    auto t2 = local.addObserver("N", &a, [&](const Notification&) { ++filtered; });
    local.post("N", &b);
    local.post("N", &a);
    local.post("Other", &a);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(filtered, 1);
    t1.reset();
    local.post("N", &a);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(filtered, 2);

    // An observer removed by an earlier observer of the same post is not called.
    NotificationCenter::Token second;
    int secondCalls = 0;
    // The handler captures second by reference, and second is filled on the next line, before the
    // post. Since delivery follows the order of registration, the removal happens before the
    // second observer's turn.
    auto first = local.addObserver("R", nullptr, [&](const Notification&) { second.reset(); });
    second = local.addObserver("R", nullptr, [&](const Notification&) { ++secondCalls; });
    local.post("R");
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(PluginTest, TokenOutlivesItsCentre) {
    // Declared outside the block so that it still holds its registration when the centre is
    // destroyed.
    NotificationCenter::Token token;
    {
        NotificationCenter local;
        token = local.addObserver("N", nullptr, [](const Notification&) {});
    }
    token.reset();  // must not touch the destroyed centre
    SUCCEED();
}

TEST_F(PluginTest, RegistryCreatesByClassNameWithActionTable) {
    auto& registry = PDRPluginRegistry::shared();
    registry.registerClass<test::EchoPlugin>("TestEchoPlugin");
    EXPECT_TRUE(registry.hasClass("TestEchoPlugin"));
    EXPECT_FALSE(registry.hasClass("testechoplugin"));  // class names keep their case
    // An unknown class gives null rather than an exception, so callers have to check the result.
    EXPECT_EQ(registry.create("NoSuchPlugin", nullptr), nullptr);
    auto plugin = registry.create("TestEchoPlugin", nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->pluginClassName(), "TestEchoPlugin");
    EXPECT_NE(plugin->actions().find("echo"), nullptr);
    // Actions are looked up by their bare name. The colon seen in messages such as 'show:' is not
    // part of the key.
    EXPECT_EQ(plugin->actions().find("echo:"), nullptr);
    // The base class has its own table, and the actions of a subclass must not leak into it.
    EXPECT_EQ(PDRPlugin::actionTable().find("echo"), nullptr);
}

TEST_F(PluginTest, ResourcesComeFromThePluginsOwnBundle) {
    namespace fs = std::filesystem;
    // Kept so that the main bundle can be put back at the end; later tests would otherwise look
    // for resources in a deleted folder.
    const fs::path saved = platform::Bundle::main().bundlePath();
    const fs::path root = fs::path(::testing::TempDir()) / "PluginResources.app";
    // Clears what an interrupted run may have left, so that the missing image below is really
    // missing.
    fs::remove_all(root);
    fs::create_directories(root / "TestEchoPlugin.bundle/en.lproj");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(root / "TestEchoPlugin.bundle/en.lproj/Localizable.strings")
        << "\"close\" = \"Close it\";\n";
    std::ofstream(root / "TestEchoPlugin.bundle/close.png") << "png";
    platform::Bundle::setMain(root);

    test::EchoPlugin plugin;
    // The class name selects the bundle folder: TestEchoPlugin leads to TestEchoPlugin.bundle
    // under the main bundle.
    plugin.setPluginClassName("TestEchoPlugin");
    EXPECT_EQ(plugin.pluginLocalizedString("close"), "Close it");
    // With a bundle present, an unknown key comes back as the text itself. Without a bundle the
    // result is empty instead, as the second plug-in below shows.
    EXPECT_EQ(plugin.pluginLocalizedString("other"), "other");
    EXPECT_EQ(plugin.pluginImageResource("close"),
              (root / "TestEchoPlugin.bundle/close.png").string());
    // The extension is optional, and "close" and "close.png" lead to the same file.
    EXPECT_EQ(plugin.pluginImageResource("close.png"),
              (root / "TestEchoPlugin.bundle/close.png").string());
    EXPECT_EQ(plugin.pluginImageResource("open"), std::nullopt);

    test::EchoPlugin without;
    without.setPluginClassName("NoBundlePlugin");
    EXPECT_EQ(without.pluginLocalizedString("close"), std::nullopt);
    EXPECT_EQ(without.pluginImageResource("close"), std::nullopt);

    platform::Bundle::setMain(saved);
    fs::remove_all(root);
}

TEST_F(PluginTest, ScrollViewOnlyForViewsThatHaveOne) {
    platform::View plain;
    // A plain view answers null, so code that wants to scroll must check before using the result.
    EXPECT_EQ(plain.scrollView(), nullptr);
    sim::SimWebView web;
    EXPECT_NE(web.scrollView(), nullptr);
}

}  // namespace
}  // namespace pendra
