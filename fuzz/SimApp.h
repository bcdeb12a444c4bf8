#pragma once

// An app started once per fuzzing process on the simulated platform, its first page loaded,
// the way the batch tool starts one.

#include <memory>

#include "app/AppDelegate.h"
#include "host/PDRViewController.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

namespace pendra::fuzz {

struct SimApp {
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<PDRViewController> controller;
    std::shared_ptr<sim::SimWebView> web;

    // Runs background work and run-loop turns until neither has anything left.
    static void settle() {
        while (sim::background().runAll() + sim::runLoop().runUntilIdle() > 0) {
        }
    }

    // What one input left behind goes, so inputs do not pile up in memory.
    void forget() const {
        web->clearEvaluatedScripts();
        sim::log().clear();
    }

    static SimApp& shared() {
        static SimApp instance = [] {
            SimApp started;
            sim::reset();
            platform::Bundle::setMain(PENDRA_FUZZ_BUNDLE);
            registerAppPlugins();
            started.app = std::make_shared<AppDelegate>();
            started.app->didFinishLaunching({});
            started.controller = started.app->viewController();
            started.web = std::dynamic_pointer_cast<sim::SimWebView>(started.controller->webView());
            settle();
            started.web->simulateStart();
            started.web->simulateFinish();
            settle();
            started.forget();
            return started;
        }();
        return instance;
    }
};

}  // namespace pendra::fuzz
