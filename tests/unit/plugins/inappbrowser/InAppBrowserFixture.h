/*
 * Sets up a simulated host with the in-app browser plug-in and builds the script texts that the
 * plug-in is expected to send to the main page. Tests send actions through the host's command
 * queue with call or open, and compare the returned scripts with those built by the helpers. A
 * counter of scripts already seen makes each look return just the new ones, so a result that is
 * not read is gone at the next look.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimWebView.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"
#include "support/TestHost.h"
#include "value/Json.h"

namespace pendra::test {

using Strings = std::vector<std::string>;

inline constexpr const char* kPage = "https://game.example/www/index.html";

// Compared as exact text, spaces included: ("InAppBrowser1", 1, "null", true) gives
// nativeCallback('InAppBrowser1',1,null,1, 0). The payload goes in unquoted, so it must already be
// JSON.
inline std::string callback(const std::string& id, int status, const std::string& payload,
                            bool keep) {
    return "pendra.require('pendra/exec').nativeCallback('" + id + "'," + std::to_string(status) +
           "," + payload + "," + (keep ? "1" : "0") + ", 0)";
}

// An event record as the page receives it.
inline std::string event(const Dictionary& record, int status = 1, bool keep = true,
                         const std::string& id = "InAppBrowser1") {
    return callback(id, status, *json::write(Value(record)).text, keep);
}

inline std::string loadstart(const std::string& url) {
    return event({{"type", "loadstart"}, {"url", url}});
}
inline std::string loadstop(const std::string& url) {
    return event({{"type", "loadstop"}, {"url", url}});
}
inline std::string beforeload(const std::string& url) {
    return event({{"type", "beforeload"}, {"url", url}});
}
// The callback is kept because later events arrive under the same id.
inline std::string opened(const std::string& id = "InAppBrowser1") {
    return callback(id, 1, "null", true);
}

// A host showing kPage with the in-app browser plug-in registered as "InAppBrowser".
class InAppBrowserFixture : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    // A fresh platform, host and plug-in, the main web view showing kPage.
    void start() {
        // The exit flag and the status bar offset are static in the controller and outlive any
        // window, so they are put back by hand for a test that calls start() again.
        sim::reset();
        PDRWKInAppBrowserViewController::setExitPending(false);
        PDRWKInAppBrowserViewController::setLastStatusBarOffset(0);
        host = test::TestHost::create();
        // Entered by hand as the first load, so tests that count or list the main view's loads
        // must allow for it.
        host->engine()->loads.push_back(kPage);
        plugin = host->add<PDRWKInAppBrowser>("InAppBrowser");
        seen_ = host->scripts().size();
    }

    // Runs one action as the page sends it, then the run loop; returns the scripts since the
    // last look.
    Strings call(const std::string& action, const std::string& arguments = "[]",
                 const std::string& id = "InAppBrowser1") {
        // Produces [["InAppBrowser1","InAppBrowser","close",[]]] for a plain close. Nothing is
        // escaped here, so arguments must be a JSON array already.
        host->commandQueue()->enqueueCommandBatch(R"([[")" + id + R"(","InAppBrowser",")" + action +
                                                  R"(",)" + arguments + "]]");
        host->commandQueue()->executePending();
        return settle();
    }

    Strings open(const std::string& url, const std::string& target = "_blank",
                 const std::string& options = "", const std::string& id = "InAppBrowser1") {
        return call("open", *json::write(Value(Array{url, target, options})).text, id);
    }

    // Runs the run loop; the scripts since the last look.
    Strings settle() {
        sim::runLoop().runUntilIdle();
        const auto& all = host->scripts();
        // With seen_ at 3 and 5 scripts in all, the last two are returned and seen_ becomes 5.
        Strings fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    [[nodiscard]] std::shared_ptr<PDRWKInAppBrowserViewController> browser() const {
        return plugin->inAppBrowserViewController();
    }
    // Needs an open browser, as browser() is dereferenced unchecked; the same holds for
    // lastLoad().
    [[nodiscard]] std::shared_ptr<sim::SimWebView> webView() const {
        return std::dynamic_pointer_cast<sim::SimWebView>(browser()->webView());
    }
    [[nodiscard]] std::string lastLoad() const {
        return webView()->lastLoad() ? webView()->lastLoad()->url : std::string();
    }
    [[nodiscard]] static std::size_t presentedCount() {
        return sim::presenter().presentedViews().size();
    }

    std::shared_ptr<test::TestHost> host;
    std::shared_ptr<PDRWKInAppBrowser> plugin;

  private:
    std::size_t seen_ = 0;
};

}  // namespace pendra::test
