/*
 * Sends the plug-in's two actions through the command queue as a page would and checks the
 * simulated system for what followed: opened URLs, review requests and log lines. The scripts sent
 * back to the page are compared too, and an empty list means the page got no answer. One test
 * leaves the queue aside and checks the registration that makes the plug-in and its actions
 * available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/PDRPluginRegistry.h"
#include "platform/sim/SimAppReview.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "plugins/rateapp/RateApp.h"
#include "support/TestHost.h"

namespace pendra {
namespace {

using Strings = std::vector<std::string>;

// The address opened when no usable host is configured; the identifier is appended directly after
// "id".
const std::string kPrefix = "https://itunes.apple.com/app/id";

class RateAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        host = test::TestHost::create();
        host->add<RateApp>("RateApp");
    }

    // Runs one action as the page sends it; returns the scripts it led to.
    Strings call(const std::string& action, const std::string& arguments) {
        // The host keeps the scripts of earlier calls, so the count taken here marks where this
        // call's own scripts begin.
        std::size_t before = host->scripts().size();
        // The batch is a JSON list of commands, for example
        // [["RateApp1","RateApp","Store",["42"]]]: callback id, plug-in name, action, arguments.
        // The arguments are inserted as JSON text, so they must bring their own brackets.
        host->commandQueue()->enqueueCommandBatch(R"([["RateApp1","RateApp",")" + action + R"(",)" +
                                                  arguments + "]]");
        // Queued commands are executed first and the run loop drained afterwards, so that work a
        // command puts off is also covered by the result.
        host->commandQueue()->executePending();
        sim::runLoop().runUntilIdle();
        return {host->scripts().begin() + static_cast<std::ptrdiff_t>(before),
                host->scripts().end()};
    }

    std::shared_ptr<test::TestHost> host;
};

TEST_F(RateAppTest, StoreOpensThePageOfTheIdentifierAndAnswersNothing) {
    struct Case {
        const char* arguments;
        std::string opened;
    } cases[] = {
        {R"(["123456789"])", kPrefix + "123456789"},
        // Escapes the identifier brings along are its own.
        {R"(["12%203"])", kPrefix + "12%203"},
        // What is not text counts as no identifier; so does leaving it out.
        {"[123456789]", kPrefix},
        {"[null]", kPrefix},
        {"[true]", kPrefix},
        {R"([["123"]])", kPrefix},
        {"[]", kPrefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Clears the URLs opened by the previous row, since the check below expects exactly one.
        sim::reset();
        EXPECT_EQ(call("Store", c.arguments), Strings{});
        // A missing or non-text identifier does not stop the action: the bare prefix is opened.
        EXPECT_EQ(sim::openedURLs(), Strings{c.opened});
    }
}

TEST_F(RateAppTest, AnIdentifierNoURLCanHoldAnswersInvalidURLAndOpensNothing) {
    const std::string invalid =
        "pendra.require('pendra/exec').nativeCallback('RateApp1',9,\"Invalid URL\",0, 0)";
    // These are raw strings, so \t, \n and \" reach the plug-in's JSON parser as escapes and
    // become a tab, a line break and a quote inside the identifier. "%zz" fails because its
    // percent sign is not followed by two hexadecimal digits.
    for (const char* arguments : {R"(["12 3"])", R"(["12\t3"])", R"(["123\n"])", R"(["12é3"])",
                                  R"(["<123>"])", R"(["12\"3"])", R"(["12%zz"])", R"(["1[2]"])"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(call("Store", arguments), Strings{invalid});
        // There is no reset between rows, so a URL opened by an earlier row would show up here as
        // well.
        EXPECT_TRUE(sim::openedURLs().empty());
    }
}

TEST_F(RateAppTest, TheAppStoreHostSettingNamesTheHost) {
    struct Case {
        Value setting;
        std::string opened;
    } cases[] = {
        {Value("apps.example"), "https://apps.example/app/id42"},
        {Value("bücher.example"), "https://bücher.example/app/id42"},
        // A preference left empty, or not text, names no host: "https:///app/id42" is no page.
        {Value(""), kPrefix + "42"},
        {Value(7), kPrefix + "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        sim::reset();
        // Replaces the setting of the previous row. The non-ASCII host is kept as written,
        // although a non-ASCII letter in the identifier is turned down.
        host->mutableSettings().set("appstorehost", c.setting);
        EXPECT_EQ(call("Store", R"(["42"])"), Strings{});
        EXPECT_EQ(sim::openedURLs(), Strings{c.opened});
    }
}

TEST_F(RateAppTest, APageTheSystemDoesNotOpenIsLoggedAndAnswersNothing) {
    sim::setRefusesToOpenURLs(true);
    // The page is not told about the failure; the log line is the one trace of it.
    EXPECT_EQ(call("Store", R"(["123456789"])"), Strings{});
    EXPECT_TRUE(sim::log().contains("RateApp: the system did not open the app's store page."));
}

TEST_F(RateAppTest, RateAsksTheSystemOnceAndAnswersNothing) {
    EXPECT_EQ(call("Rate", "[]"), Strings{});
    EXPECT_EQ(sim::reviewRequests(), 1);
    EXPECT_TRUE(sim::openedURLs().empty());
}

TEST_F(RateAppTest, RegistersTheClassWithItsActions) {
    // A fresh registry, so the entry found can come just from the registration call below.
    PDRPluginRegistry registry;
    registerRateappPlugins(registry);
    auto created = registry.create("RateApp", nullptr);
    // The cast checks the concrete type behind the name and not merely that something was created.
    ASSERT_NE(std::dynamic_pointer_cast<RateApp>(created), nullptr);
    Strings names = created->actions().names();
    // Sorted first, so the check does not depend on the order in which the actions are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"Rate", "Store"}));
}

}  // namespace
}  // namespace pendra
