#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "host/PDRViewController.h"
#include "platform/Bundle.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

namespace pendra::test {

// Starts an app bundle from tests/fixtures/apps on the simulated platform.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        registerAppPlugins();
    }
    void TearDown() override {
        app.reset();
        sim::runLoop().runUntilIdle();
    }

    static std::string fixture(const std::string& name) {
        return std::string(PENDRA_FIXTURES_DIR) + "/apps/" + name;
    }

    // Launches the app the way the platform does.
    void launch(const std::string& bundle = "Game.app") { launchBundle(fixture(bundle)); }

    // The same for a bundle anywhere (one a test writes, say).
    void launchBundle(const std::filesystem::path& bundle) {
        platform::Bundle::setMain(bundle);
        app = std::make_shared<AppDelegate>();
        app->didFinishLaunching({});
        controller = app->viewController();
        web = std::dynamic_pointer_cast<sim::SimWebView>(controller->webView());
        ASSERT_NE(web, nullptr);
    }

    // The first page finishes loading.
    void finishLoad() {
        web->simulateStart();
        web->simulateFinish();
        sim::runLoop().runUntilIdle();
    }

    // Index of the first log line equal to `line`, or -1.
    static long logIndex(const std::string& line) {
        auto lines = sim::log().lines();
        auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
    }

    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<PDRViewController> controller;
    std::shared_ptr<sim::SimWebView> web;
};

}  // namespace pendra::test
