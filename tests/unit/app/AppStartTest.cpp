/*
 * Starts the app on a simulated web view and run loop and checks what reaches the page. Tests call
 * launch() and, where page state matters, finishLoad(), then feed in a message, URL, navigation or
 * command batch. Results are read back from the evaluated scripts, the log, the opened URLs or the
 * launch view. Scripts and log lines pile up, so tests clear them before the step whose output
 * they count.
 */
#include <gtest/gtest.h>

#include "app/MainCommandDelegate.h"
#include "app/MainCommandQueue.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRNotifications.h"
#include "support/AppFixture.h"
#include "value/Json.h"

namespace pendra {
namespace {

using test::AppFixture;

// Adds nothing to AppFixture; the subclass gives these tests their own suite name.
class AppStartTest : public AppFixture {};

// The one request of the overview, from the page's message to the callback script.
TEST_F(AppStartTest, DeviceInfoRequestEndToEnd) {
    launch();
    finishLoad();
    // The app template's own queue and delegate carry the request.
    EXPECT_TRUE(std::dynamic_pointer_cast<MainCommandQueue>(controller->commandQueue()));
    EXPECT_TRUE(std::dynamic_pointer_cast<MainCommandDelegate>(controller->commandDelegate()));
    // Drops the scripts evaluated during loading, so the count of one below covers only the
    // answer.
    web->clearEvaluatedScripts();
    // The entry holds callback id, service, action and arguments, in that order.
    Value entry = *json::read(R"(["Device1","Device","getDeviceInfo",[]])", json::ReadMode::Containers).value;
    ASSERT_TRUE(web->simulateScriptMessage("pendra", entry));
    // Not sent from a queue pass: the script waits for the next run-loop turn.
    EXPECT_TRUE(web->evaluatedScripts().empty());
    sim::runLoop().runOneTurn();
    ASSERT_EQ(web->evaluatedScripts().size(), 1u);
    const std::string& script = web->evaluatedScripts()[0];
    // The script is checked in three parts because the device record in the middle varies: fixed
    // start, fixed end, and the JSON between them, cut out and parsed.
    const std::string prefix = "pendra.require('pendra/exec').nativeCallback('Device1',1,";
    const std::string suffix = ",0, 0)";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_TRUE(script.ends_with(suffix)) << script;
    auto record = json::read(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()),
                             json::ReadMode::Containers);
    ASSERT_TRUE(record.value) << script;
    const Dictionary& info = record.value->asDictionary();
    // Compares vectors, so the order of the keys counts as well as their names.
    EXPECT_EQ(info.keys(), (std::vector<std::string>{"manufacturer", "model", "platform", "version",
                                                     "uuid", "pendra", "isVirtual",
                                                     "isiOSAppOnMac"}));
    EXPECT_EQ(*info.find("manufacturer"), Value("Apple"));
    EXPECT_EQ(*info.find("platform"), Value("iOS"));
    EXPECT_EQ(*info.find("pendra"), Value("6.2.0"));
    EXPECT_EQ(*info.find("isVirtual"), Value(false));
    EXPECT_TRUE(info.find("uuid")->isString());
}

TEST_F(AppStartTest, OpenURLIsHandedToThePageAfterTheFirstLoad) {
    launch();
    EXPECT_FALSE(app->openURL(std::nullopt, {}));
    std::vector<Value> withSource;
    // The observer is told of both URLs, though the page will later receive only the second.
    auto token = NotificationCenter::defaultCenter().addObserver(
        PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
        [&](const Notification& n) { withSource.push_back(n.object); });
    // Both URLs arrive before the first load has finished, so they wait, and the second replaces
    // the first.
    EXPECT_TRUE(app->openURL(std::string("starhopper://level/1"), {}));
    EXPECT_TRUE(app->openURL(std::string("starhopper://open?x=1"), {}));
    ASSERT_EQ(withSource.size(), 2u);
    EXPECT_EQ(withSource[1], Value(Dictionary{{"url", "starhopper://open?x=1"}}));

    web->clearEvaluatedScripts();
    finishLoad();
    // The waiting URL is wrapped in a deviceready listener, as the page's handleOpenURL may not be
    // defined yet when the script runs.
    const std::string script =
        "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === "
        "'function') { handleOpenURL(\"starhopper://open?x=1\");}});";
    EXPECT_EQ(std::count(web->evaluatedScripts().begin(), web->evaluatedScripts().end(), script), 1);
    EXPECT_EQ(std::count_if(web->evaluatedScripts().begin(), web->evaluatedScripts().end(),
                            [](const std::string& s) { return s.find("level/1") != std::string::npos; }),
              0);  // only the latest waiting URL is delivered

    // After the first load, a URL goes straight to the page.
    web->clearEvaluatedScripts();
    // The options are merged into the notification's object beside the URL, which the
    // sourceApplication check below relies on.
    app->openURL(std::string("starhopper://later"), Dictionary{{"sourceApplication", "com.x"}});
    ASSERT_EQ(web->evaluatedScripts().size(), 1u);
    EXPECT_NE(web->evaluatedScripts()[0].find("handleOpenURL(\"starhopper://later\")"),
              std::string::npos);
    EXPECT_EQ(*withSource.back().get("sourceApplication"), Value("com.x"));

    // Text that is not a URL never reaches the script.
    web->clearEvaluatedScripts();
    // Pasted into handleOpenURL("..."), this text would close the string and the call and then run
    // alert(1).
    app->openURL(std::string("starhopper://x\");alert(1);//"), {});
    EXPECT_TRUE(web->evaluatedScripts().empty());
}

TEST_F(AppStartTest, NavigationsFollowTheAllowLists) {
    launch();
    using T = platform::NavigationType;
    // loads is the decision given to the web view, opened tells whether the URL was handed to the
    // system instead, and logLines is the number of log lines expected.
    struct Case {
        const char* url;
        T type;
        bool loads;
        bool opened;
        int logLines;
    } cases[] = {
        {"https://cdn.example.com/a.js", T::Other, true, false, 0},
        {"tel:123", T::LinkActivated, false, true, 0},
        {"https://store.example.org/app", T::LinkActivated, false, true, 0},
        {"https://store.example.org/app", T::FormSubmitted, false, false, 0},
        {"https://evil.test/", T::LinkActivated, false, false, 2},
        {"https://evil.test/", T::Reload, false, false, 1},
    };
    // The log is emptied for each row, but opened URLs accumulate, so they are compared with the
    // count taken just before. The same store URL is opened when a link is tapped and refused when
    // a form is submitted: the navigation type matters as well as the address.
    for (const auto& c : cases) {
        sim::log().clear();
        std::size_t opened = sim::openedURLs().size();
        auto decision = web->simulateNavigation(c.url, c.type);
        ASSERT_TRUE(decision) << c.url;
        EXPECT_EQ(*decision, c.loads) << c.url;
        EXPECT_EQ(sim::openedURLs().size(), opened + (c.opened ? 1 : 0)) << c.url;
        EXPECT_EQ(sim::log().lines().size(), static_cast<std::size_t>(c.logLines)) << c.url;
    }
    // Reads the log left by the last row, so the Reload case has to stay last. Its single line is
    // the full text of an internal rejection.
    EXPECT_EQ(sim::log().lines(),
              std::vector<std::string>{"ERROR Internal navigation rejected - <allow-navigation> not "
                                       "set for url='https://evil.test/'"});
}

TEST_F(AppStartTest, LaunchScreenPluginShowsAndHides) {
    launch();
    finishLoad();
    EXPECT_EQ(controller->launchView()->alpha, 0.0);
    controller->commandQueue()->enqueueCommandBatch(R"([["L1","LaunchScreen","show",[]]])");
    controller->commandQueue()->executePending();
    EXPECT_EQ(controller->launchView()->alpha, 1.0);
    // Two hides in one batch: the first takes alpha from 1 to 0, the second starts at 0. The
    // recorded animation is the second one's, so hiding twice is harmless.
    controller->commandQueue()->enqueueCommandBatch(R"([["L2","LaunchScreen","hide",[]],["L3","LaunchScreen","hide",[]]])");
    controller->commandQueue()->executePending();
    EXPECT_EQ(controller->launchView()->alpha, 0.0);
    EXPECT_EQ(controller->launchView()->lastAlphaAnimation()->from, 0.0);  // a fade from 0 to 0
}

}  // namespace
}  // namespace pendra
