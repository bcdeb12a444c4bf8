/*
 * Checks how alert, confirm and prompt dialogs raised by a page in the in-app browser become app
 * alerts and how their answers return to the page. The tests create a window directly, raise
 * dialogs through its simulated web view, then read and tap the pending alert in the shared
 * simulated presenter. The main bundle is also shared state, so the fixture swaps it in before
 * each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimWebView.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserUIDelegate.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"

namespace pendra {
namespace {

// The window is made but never shown, as a page of a hidden browser asks; its dialogs still
// appear over the app and are answered once.
class InAppBrowserDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        // Read before setMain replaces it, so that TearDown can restore the bundle for later tests
        // in the same process.
        previousBundle_ = platform::Bundle::main().bundlePath();
        // Its Info.plist names the app "Space Pong".
        platform::Bundle::setMain(std::string(PENDRA_FIXTURES_DIR) + "/engine/App.app");
        // Created after the bundle switch, because the expected dialog title is the name in the
        // fixture app's Info.plist.
        window = PDRWKInAppBrowserViewController::create(PDRInAppBrowserOptions{}, Dictionary{});
        webView = std::static_pointer_cast<sim::SimWebView>(window->webView());
    }
    void TearDown() override {
        sim::presenter().reset();
        platform::Bundle::setMain(previousBundle_);
    }

    static sim::SimPresenter& presenter() { return sim::presenter(); }

    std::filesystem::path previousBundle_;
    std::shared_ptr<PDRWKInAppBrowserViewController> window;
    std::shared_ptr<sim::SimWebView> webView;
};

TEST_F(InAppBrowserDialogsTest, TheWindowsDelegateIsTitledWithTheAppsDisplayName) {
    const auto& delegate = window->webViewUIDelegate();
    EXPECT_EQ(webView->uiDelegate(), delegate);
    EXPECT_EQ(delegate->title(), "Space Pong");
    EXPECT_EQ(delegate->getViewController(), window);

    // The page sits on a foreign host to show that the alert carries the app's name and not the
    // page's address.
    webView->setURL("https://other.example/");
    auto result = webView->simulateAlert("Saved");
    ASSERT_NE(presenter().pendingAlert(), nullptr);
    EXPECT_EQ(presenter().pendingAlert()->title, "Space Pong");
    EXPECT_EQ(presenter().pendingAlert()->message, "Saved");
    EXPECT_EQ(presenter().pendingAlert()->buttons, std::vector<std::string>{"OK"});
    // Showing the alert does not complete the page's request; the tap does, so the count goes from
    // 0 to 1.
    EXPECT_EQ(result->completions, 0);
    ASSERT_TRUE(presenter().tapButton(0));
    EXPECT_EQ(result->completions, 1);

    // A new title applies to the next dialog, without making a new window or delegate.
    delegate->setTitle("Browser");
    webView->simulateAlert("x");
    EXPECT_EQ(presenter().pendingAlert()->title, "Browser");
}

TEST_F(InAppBrowserDialogsTest, ConfirmAndPromptAnswers) {
    auto confirmed = webView->simulateConfirm("Leave?");
    EXPECT_EQ(presenter().pendingAlert()->buttons, (std::vector<std::string>{"OK", "Cancel"}));
    ASSERT_TRUE(presenter().tapButtonWithCaption("Cancel"));
    EXPECT_EQ(confirmed->completions, 1);
    EXPECT_FALSE(confirmed->confirmed);
    confirmed = webView->simulateConfirm("Leave?");
    ASSERT_TRUE(presenter().tapButtonWithCaption("OK"));
    EXPECT_TRUE(confirmed->confirmed);

    // In typed, nullopt leaves the prefilled text alone. In expected, nullopt means cancelled,
    // which must stay distinct from an empty answer given with OK.
    struct Case {
        const char* what;
        const char* button;
        std::optional<std::string> typed;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Cancel with text in the field", "Cancel", std::string("Ada"), std::nullopt},
        {"OK after clearing the field", "OK", std::string(""), std::string("")},
        {"OK as filled in", "OK", std::nullopt, std::string("Player 1")},
    };
    for (const Case& c : cases) {
        auto prompted = webView->simulatePrompt("Name?", "Player 1");
        ASSERT_NE(presenter().pendingAlert(), nullptr);
        EXPECT_EQ(presenter().pendingAlert()->textField, std::optional<std::string>("Player 1"));
        ASSERT_TRUE(presenter().tapButtonWithCaption(c.button, c.typed));
        EXPECT_EQ(prompted->completions, 1) << c.what;
        EXPECT_EQ(prompted->text, c.expected) << c.what;
    }
}

TEST_F(InAppBrowserDialogsTest, NewWindowRequestsMakeNoWebViewAndCloseDoesNothing) {
    // The null answer refuses the page a second web view, and the popup's address is not loaded
    // into the existing one either.
    EXPECT_EQ(webView->simulateNewWindow("https://example.com/popup"), nullptr);
    EXPECT_TRUE(webView->loads().empty());
    webView->simulateClose();
    EXPECT_TRUE(presenter().presentedViews().empty());
    EXPECT_EQ(window->webView(), webView);
}

}  // namespace
}  // namespace pendra
