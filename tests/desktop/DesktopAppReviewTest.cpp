#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopAppReview.h"
#include "tests/desktop/DisplayTest.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop {
namespace {

constexpr double kDay = 24 * 60 * 60;

class DesktopAppReviewOnADisplay : public test::DisplayTest {
  protected:
    std::unique_ptr<DesktopAppReview> open() { return openIn(directory()); }

    std::unique_ptr<DesktopAppReview> openIn(const std::filesystem::path& store) {
        return std::make_unique<DesktopAppReview>(store, "Star Game", [this] { return now; });
    }

    // The prompt's window on screen, or null.
    static GtkWidget* promptWindow() {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(window);
            const char* title = gtk_window_get_title(window);
            if (title && std::string(title) == "Rate Star Game" &&
                gtk_widget_get_visible(GTK_WIDGET(window))) {
                return GTK_WIDGET(window);
            }
        }
        return nullptr;
    }

    static std::vector<GtkWidget*> buttonsLabelled(const std::vector<std::string>& labels) {
        std::vector<GtkWidget*> found;
        for (GtkWidget* button : test::widgetsOfType(promptWindow(), GTK_TYPE_BUTTON)) {
            const char* label = gtk_button_get_label(GTK_BUTTON(button));
            for (const auto& wanted : labels) {
                if (label && wanted == label) found.push_back(button);
            }
        }
        return found;
    }

    static GtkWidget* button(const std::string& label) {
        auto found = buttonsLabelled({label});
        return found.size() == 1 ? found[0] : nullptr;
    }

    // The star buttons in order, as they show now ("☆☆★" ...).
    static std::string starRow() {
        std::string row;
        for (GtkWidget* star : buttonsLabelled({"☆", "★"}))
            row += gtk_button_get_label(GTK_BUTTON(star));
        return row;
    }

    // Gives the prompt's window the keyboard and types `keys` (xdotool's names) into it.
    static bool pressKeys(const std::string& keys) {
        const std::string command =
            "xdotool search --sync --onlyvisible --name '^Rate Star Game$' windowfocus --sync "
            "key --delay 20 " +
            keys;
        return std::system(command.c_str()) == 0;
    }

    static void click(GtkWidget* widget) {
        ASSERT_NE(widget, nullptr);
        g_signal_emit_by_name(widget, "clicked");
    }

    // Shows the prompt and closes it with Not Now; false when it is not shown.
    bool promptAndDecline(DesktopAppReview& review) {
        if (!review.requestReview()) return false;
        EXPECT_TRUE(test::turnUntil([] { return promptWindow() != nullptr; }));
        click(button("Not Now"));
        EXPECT_TRUE(test::turnUntil([] { return promptWindow() == nullptr; }));
        return !review.isPromptOpen();
    }

    std::filesystem::path directory() const { return folder.path() / "data"; }

    test::TemporaryFolder folder;
    double now = 1'800'000'000;
};

TEST_F(DesktopAppReviewOnADisplay, ShowsTheAppsNameAndFiveEmptyStarsUntilOneIsChosen) {
    auto review = open();
    ASSERT_TRUE(review->requestReview());
    ASSERT_TRUE(test::turnUntil([] { return promptWindow() != nullptr; }));
    EXPECT_NE(test::labelWithText(promptWindow(), "Enjoying Star Game?"), nullptr);
    EXPECT_NE(test::labelWithText(promptWindow(), "Tap a star to rate it."), nullptr);
    EXPECT_EQ(starRow(), "☆☆☆☆☆");
    ASSERT_NE(button("Submit"), nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(button("Submit")));
    // Asked again while it is open: the same prompt stays, alone.
    EXPECT_FALSE(review->requestReview());
    click(buttonsLabelled({"☆"})[2]);
    EXPECT_EQ(starRow(), "★★★☆☆");
    EXPECT_TRUE(gtk_widget_get_sensitive(button("Submit")));
    click(buttonsLabelled({"☆", "★"})[1]);
    EXPECT_EQ(starRow(), "★★☆☆☆");
}

TEST_F(DesktopAppReviewOnADisplay, AChosenStarSubmittedIsKeptAndNoPromptFollows) {
    {
        auto review = open();
        ASSERT_TRUE(review->requestReview());
        ASSERT_TRUE(test::turnUntil([] { return promptWindow() != nullptr; }));
        click(buttonsLabelled({"☆"})[3]);
        click(button("Submit"));
        EXPECT_TRUE(test::turnUntil([] { return promptWindow() == nullptr; }));
        EXPECT_FALSE(review->isPromptOpen());
        EXPECT_EQ(review->rating(), 4);
    }
    // A later run reads it from the store, and a user who rated is never asked again.
    auto later = open();
    EXPECT_EQ(later->rating(), 4);
    now += 10 * 365 * kDay;
    EXPECT_FALSE(later->requestReview());
    EXPECT_EQ(promptWindow(), nullptr);
}

TEST_F(DesktopAppReviewOnADisplay, AtMostThreePromptsInAny365Days) {
    auto review = open();
    const double first = now;
    EXPECT_TRUE(promptAndDecline(*review));
    now += 100 * kDay;
    EXPECT_TRUE(promptAndDecline(*review));
    now += 100 * kDay;
    EXPECT_TRUE(promptAndDecline(*review));
    EXPECT_EQ(review->rating(), std::nullopt);
    // Declining keeps no rating, but three in the last year are enough; a new run counts them.
    now = first + 365 * kDay - 1;
    EXPECT_FALSE(review->requestReview());
    EXPECT_FALSE(open()->requestReview());
    EXPECT_EQ(promptWindow(), nullptr);
    // The first one is a year old: one more may show, and then the window is full again.
    now = first + 365 * kDay;
    EXPECT_TRUE(promptAndDecline(*review));
    EXPECT_FALSE(review->requestReview());
}

TEST_F(DesktopAppReviewOnADisplay, ClosingTheWindowIsNotNowAndKeepsNoStars) {
    auto review = open();
    ASSERT_TRUE(review->requestReview());
    ASSERT_TRUE(test::turnUntil([] { return promptWindow() != nullptr; }));
    click(buttonsLabelled({"☆"})[4]);
    gtk_window_close(GTK_WINDOW(promptWindow()));
    EXPECT_TRUE(test::turnUntil([] { return promptWindow() == nullptr; }));
    EXPECT_FALSE(review->isPromptOpen());
    EXPECT_EQ(review->rating(), std::nullopt);
}

// Real key presses through the display (xdotool), so a key the prompt leaves goes on to the
// focused button as the toolkit routes it.
TEST_F(DesktopAppReviewOnADisplay, KeysChooseStarsSubmitAndDecline) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    struct Case {
        const char* keys;         // as xdotool names them
        const char* row;          // the stars shown after them; null when they close the prompt
        std::optional<int> kept;  // the rating kept
    };
    const Case cases[] = {
        {"1", "★☆☆☆☆", {}},
        {"5", "★★★★★", {}},
        {"KP_3", "★★★☆☆", {}},
        {"2 Right Up", "★★★★☆", {}},
        {"4 Left Down", "★★☆☆☆", {}},
        {"5 Right", "★★★★★", {}},
        {"1 Left Down", "★☆☆☆☆", {}},
        {"Right", "★☆☆☆☆", {}},
        {"Left", "★☆☆☆☆", {}},
        {"Return", "★☆☆☆☆", {}},
        {"3 Return", nullptr, 3},
        {"KP_2 KP_Enter", nullptr, 2},
        {"4 Escape", nullptr, std::nullopt},
    };
    int store = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto review = openIn(folder.path() / std::to_string(++store));
        ASSERT_TRUE(review->requestReview());
        ASSERT_TRUE(test::turnUntil([] { return promptWindow() != nullptr; }));
        ASSERT_TRUE(pressKeys(c.keys));
        if (c.row) {
            EXPECT_TRUE(test::turnUntil([&] { return starRow() == c.row; })) << starRow();
            test::turnFor(std::chrono::milliseconds(50));
            EXPECT_EQ(starRow(), c.row);
            EXPECT_TRUE(review->isPromptOpen());
        } else {
            EXPECT_TRUE(test::turnUntil([] { return promptWindow() == nullptr; }));
            EXPECT_FALSE(review->isPromptOpen());
        }
        EXPECT_EQ(review->rating(), c.kept);
    }
}

TEST_F(DesktopAppReviewOnADisplay, AStoreThatCannotKeepThePromptShowsNone) {
    EXPECT_TRUE(promptAndDecline(*open()));
    now += 1;
    ASSERT_EQ(::chmod(directory().c_str(), 0500), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);  // so the child can reach it
    int status = test::inProcessThatCannotWrite(directory(), [this] {
        // Read, but the prompt could not be counted.
        return open()->requestReview() ? 1 : 0;
    });
    ::chmod(directory().c_str(), 0700);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pendra::desktop
