/*
 * Drives a web view's UI delegate against a simulated platform and checks what the page, the
 * presenter and the delegate each see. A request simulated on the opener reaches the delegate; a
 * dialog then waits in the presenter until a test taps a button, which completes the result the
 * page is waiting for. A new window request is ignored, loaded in the opener, or answered with a
 * child web view that the delegate keeps in its window list. The presenter, the main bundle and
 * PENDRA_LANG are shared by the whole process, so the fixture prepares them before each test and
 * puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/PDRWebViewUIDelegate.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimPresenter.h"
#include "platform/sim/SimWebView.h"

namespace pendra {
namespace {

// Answers nothing; only its identity matters.
class NullNavigationDelegate : public platform::NavigationDelegate {
  public:
    void decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&,
                                         std::function<void(bool)>) override {}
    void didStartProvisionalNavigation(platform::WebView&, platform::NavigationId) override {}
    void didFinishNavigation(platform::WebView&, platform::NavigationId) override {}
    void didFailProvisionalNavigation(platform::WebView&, platform::NavigationId,
                                      const platform::NavigationError&) override {}
    void didFailNavigation(platform::WebView&, platform::NavigationId,
                           const platform::NavigationError&) override {}
    void webContentProcessDidTerminate(platform::WebView&) override {}
};

// Gives the opener both a UI delegate and a navigation delegate, so that a child window can be
// checked for taking over each of them.
class WebViewUIDelegateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        sim::presenter().reset();
        // Saved before the fixture bundle replaces it; without this, TearDown could not restore
        // the main bundle for tests that run later in the process.
        previousBundle_ = platform::Bundle::main().bundlePath();
        platform::Bundle::setMain(std::string(PENDRA_FIXTURES_DIR) + "/engine/App.app");
        // A language inherited from the environment could change the button captions, which most
        // tests here compare with the English text.
        unsetenv("PENDRA_LANG");
        // The name given here is the title the alert and confirm dialogs must show.
        delegate = std::make_shared<PDRWebViewUIDelegate>("Space Pong");
        opener->frame = platform::Rect{0, 20, 390, 800};
        opener->setUIDelegate(delegate);
        opener->setNavigationDelegate(navigation);
    }
    void TearDown() override {
        unsetenv("PENDRA_LANG");
        // Clears whatever a test left behind, for example a dialog still waiting because an ASSERT
        // ended the test before the tap.
        sim::presenter().reset();
        platform::Bundle::setMain(previousBundle_);
    }

    static sim::SimPresenter& presenter() { return sim::presenter(); }

    std::filesystem::path previousBundle_;
    std::shared_ptr<PDRWebViewUIDelegate> delegate;
    std::shared_ptr<sim::SimWebView> opener = std::make_shared<sim::SimWebView>();
    std::shared_ptr<NullNavigationDelegate> navigation = std::make_shared<NullNavigationDelegate>();
};

TEST_F(WebViewUIDelegateTest, AlertShowsTitleMessageAndOneButtonAndResumesAfterTheTap) {
    auto result = opener->simulateAlert("x");
    ASSERT_EQ(presenter().pendingAlertCount(), 1u);
    // Read everything needed through this reference before tapping: the tap takes the alert off
    // the pending list, and the reference may not outlive that.
    const platform::Alert& alert = *presenter().pendingAlert();
    EXPECT_EQ(alert.title, "Space Pong");
    EXPECT_EQ(alert.message, "x");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(alert.textField);
    // The script waits until the button is tapped.
    EXPECT_EQ(result->completions, 0);

    EXPECT_TRUE(presenter().tapButton(0));
    EXPECT_EQ(result->completions, 1);
    EXPECT_EQ(presenter().pendingAlertCount(), 0u);
    // With no dialog left, a tap reports false and must not reach the page again, so the
    // completion count stays at 1.
    EXPECT_FALSE(presenter().tapButton(0));
    EXPECT_EQ(result->completions, 1);
}

TEST_F(WebViewUIDelegateTest, ConfirmAnswersOKAsTrueAndCancelAsFalse) {
    // The numbers index the caption list checked below: 0 is "OK" and answers true, 1 is "Cancel"
    // and answers false.
    for (auto [button, expected] : {std::pair{0u, true}, std::pair{1u, false}}) {
        auto result = opener->simulateConfirm("Quit the level?");
        ASSERT_NE(presenter().pendingAlert(), nullptr);
        EXPECT_EQ(presenter().pendingAlert()->title, "Space Pong");
        EXPECT_EQ(presenter().pendingAlert()->message, "Quit the level?");
        EXPECT_EQ(presenter().pendingAlert()->buttons, (std::vector<std::string>{"OK", "Cancel"}));
        ASSERT_TRUE(presenter().tapButton(button));
        // Shows that an answer arrived at all. In the Cancel round a false value alone could also
        // be a result nobody has completed.
        EXPECT_EQ(result->completions, 1) << button;
        EXPECT_EQ(result->confirmed, expected) << button;
    }
}

TEST_F(WebViewUIDelegateTest, PromptAnswersTheFieldTextOrNothingAfterCancel) {
    // In `typed`, nullopt leaves the field untouched; in `expected`, it means the page gets no
    // text. Both differ from an empty string, which is a real edit and a real answer.
    struct Case {
        const char* what;
        std::size_t button;
        std::optional<std::string> typed;
        std::optional<std::string> expected;
    };
    // The emptied row keeps "" apart from no answer, and the Cancel row types "Ada" to show that
    // typed text is dropped.
    const std::vector<Case> cases = {
        {"edited then OK", 0, std::string("Ada"), std::string("Ada")},
        {"OK without editing", 0, std::nullopt, std::string("Player 1")},
        {"emptied then OK", 0, std::string(""), std::string("")},
        {"Cancel", 1, std::string("Ada"), std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = opener->simulatePrompt("Your name?", "Player 1");
        ASSERT_NE(presenter().pendingAlert(), nullptr);
        EXPECT_EQ(presenter().pendingAlert()->message, "Your name?");
        // The default text is already in the field, which is why OK without editing answers
        // "Player 1".
        EXPECT_EQ(presenter().pendingAlert()->textField, std::optional<std::string>("Player 1"));
        EXPECT_EQ(presenter().pendingAlert()->buttons, (std::vector<std::string>{"OK", "Cancel"}));
        ASSERT_TRUE(presenter().tapButton(c.button, c.typed));
        EXPECT_EQ(result->completions, 1) << c.what;
        EXPECT_EQ(result->text, c.expected) << c.what;
    }
}

TEST_F(WebViewUIDelegateTest, CaptionsComeFromTheLocalisationTable) {
    // Set after SetUp has built the delegate, so the test passes only if captions are looked up
    // later than construction, when the dialog is made.
    setenv("PENDRA_LANG", "de", 1);
    auto result = opener->simulateConfirm("Beenden?");
    ASSERT_NE(presenter().pendingAlert(), nullptr);
    // de.lproj translates "Cancel"; "OK" falls back to the English table.
    EXPECT_EQ(presenter().pendingAlert()->buttons, (std::vector<std::string>{"OK", "Abbrechen"}));
    // Tapping by the translated caption shows that "Abbrechen" still sits on the button that
    // answers false.
    ASSERT_TRUE(presenter().tapButtonWithCaption("Abbrechen"));
    EXPECT_EQ(result->completions, 1);
    EXPECT_FALSE(result->confirmed);
}

TEST_F(WebViewUIDelegateTest, NewWindowRequestForTheMainFrameIsIgnored) {
    // New windows are allowed here, so the null result below is due to the target frame and not to
    // this setting.
    delegate->setAllowNewWindows(true);
    platform::NavigationAction action;
    action.request.url = "https://example.com/";
    action.hasTargetFrame = true;
    action.targetFrameIsMainFrame = true;
    EXPECT_EQ(opener->simulateNewWindow(action), nullptr);
    EXPECT_TRUE(opener->loads().empty());
    EXPECT_TRUE(delegate->windows().empty());
    EXPECT_TRUE(presenter().presentedViews().empty());
}

TEST_F(WebViewUIDelegateTest, NewWindowOpensInTheOpenerWhenNotAllowed) {
    // A new delegate starts with new windows off; the rest of the test relies on that default.
    EXPECT_FALSE(delegate->allowNewWindows());
    // Null means that no child was made. The address is not lost: it becomes the opener's single
    // load, as an ordinary request.
    EXPECT_EQ(opener->simulateNewWindow("https://example.com/help"), nullptr);
    ASSERT_EQ(opener->loads().size(), 1u);
    EXPECT_EQ(opener->loads()[0].kind, sim::SimWebView::LoadKind::Request);
    EXPECT_EQ(opener->loads()[0].url, "https://example.com/help");
    EXPECT_TRUE(delegate->windows().empty());
    EXPECT_TRUE(presenter().presentedViews().empty());
}

TEST_F(WebViewUIDelegateTest, AllowedNewWindowIsAChildWebViewClosedByThePage) {
    delegate->setAllowNewWindows(true);
    auto child = opener->simulateNewWindow("https://example.com/help");
    ASSERT_NE(child, nullptr);
    // Unlike the case where windows are not allowed, the opener stays on its own page.
    EXPECT_TRUE(opener->loads().empty());
    // Presented over the window, which it fills.
    EXPECT_EQ(child->frame, platform::mainScreenBounds());
    // Made with the configuration the platform handed over, and the opener's delegates.
    EXPECT_EQ(&child->userContentController(), &opener->userContentController());
    // Comparing the pointers shows that the child shares the opener's delegate object, which is
    // what lets its close call reach the same window list later.
    EXPECT_EQ(child->uiDelegate(), delegate);
    EXPECT_EQ(child->navigationDelegate(), navigation);
    ASSERT_EQ(delegate->windows().size(), 1u);
    EXPECT_EQ(delegate->windows()[0], child);
    ASSERT_EQ(presenter().presentedViews().size(), 1u);
    EXPECT_EQ(presenter().presentedViews()[0].view, child);
    EXPECT_TRUE(presenter().presentedViews()[0].animated);

    // A second child makes the close below choose: removing the wrong window, or both, would fail
    // the checks.
    auto second = opener->simulateNewWindow("https://example.com/credits");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(delegate->windows().size(), 2u);

    // A web view that is not a child window is ignored.
    opener->simulateClose();
    // The opener's close reaches this delegate too, but the opener is not in the list, so both
    // children stay.
    EXPECT_EQ(delegate->windows().size(), 2u);
    EXPECT_TRUE(presenter().dismissedViews().empty());

    // The page's own close call; the child has the same delegate.
    std::dynamic_pointer_cast<sim::SimWebView>(child)->simulateClose();
    // Only the closed child leaves the list, so `second` moves from index 1 to index 0.
    ASSERT_EQ(delegate->windows().size(), 1u);
    EXPECT_EQ(delegate->windows()[0], second);
    ASSERT_EQ(presenter().dismissedViews().size(), 1u);
    EXPECT_EQ(presenter().dismissedViews()[0].view, child);
    EXPECT_TRUE(presenter().dismissedViews()[0].animated);
    // The presenter lists the views still on screen: two were presented and one dismissed, which
    // leaves one.
    ASSERT_EQ(presenter().presentedViews().size(), 1u);
    EXPECT_EQ(presenter().presentedViews()[0].view, second);
}

}  // namespace
}  // namespace pendra
