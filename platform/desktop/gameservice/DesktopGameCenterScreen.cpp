/*
 * Builds a GTK screen with a page of leaderboard cards and a page of achievement cards under one
 * header, and shows it through the platform presenter. present() makes the widgets at the first
 * showing, then load() reads the store in a task on the service's thread and hands a plain Content
 * value back to the main loop, where fill() replaces the cards. The screen holds a reference to
 * itself from present() to dismiss(), while its GTK callbacks hold weak ones. Done and Escape just
 * tell the delegate, which has to call dismiss() for the screen to go.
 */
#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Presenter.h"
#include "platform/RunLoop.h"
#include "platform/View.h"
#include "platform/desktop/DesktopNativeView.h"
#include "platform/desktop/gameservice/DesktopGameService.h"

namespace pendra::desktop {

namespace {

using ViewState = platform::GameCenterViewController::ViewState;

// Scores shown for a chosen leaderboard, and for each leaderboard when none is chosen.
constexpr std::size_t kChosenBoardRows = 100;
constexpr std::size_t kBoardRows = 10;

// Each selector starts at the root's class, because the provider is added for the whole display
// and would otherwise restyle the application's other widgets.
constexpr const char* kStyle = R"(
.pendra-game-center { background-color: #f2f2f7; color: #1c1c1e; }
.pendra-game-center .gc-header { background-color: #ffffff; border-bottom: 1px solid #d1d1d6; }
.pendra-game-center .gc-title { font-weight: bold; font-size: 20px; }
.pendra-game-center .gc-subtitle { color: #6e6e73; }
.pendra-game-center .gc-card { background-color: #ffffff; border-radius: 12px; }
.pendra-game-center .gc-card-title { font-weight: bold; font-size: 16px; }
.pendra-game-center .gc-rank { font-weight: bold; color: #8e8e93; }
.pendra-game-center .gc-score { font-weight: bold; font-size: 16px; }
.pendra-game-center .gc-dim { color: #8e8e93; }
.pendra-game-center .gc-done { font-weight: bold; }
.pendra-game-center progressbar trough { min-height: 8px; border-radius: 4px; }
.pendra-game-center progressbar progress { min-height: 8px; border-radius: 4px;
  background-color: #34c759; }
)";

// Adds the style once per process. The flag is set after the display is found, so a call made
// without a display leaves the work to a later one.
void installStyle() {
    static bool installed = false;
    GdkDisplay* display = gdk_display_get_default();
    if (installed || !display) return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider by now, so this one can go.
    g_object_unref(css);
}

// Text too long for its place ends in an ellipsis instead of widening the window; leaderboard
// identifiers can be long. `xalign` places the text within the label: 0 at the start, 0.5 in the
// middle, 1 at the end.
GtkWidget* label(const std::string& text, const char* cssClass = nullptr, float xalign = 0) {
    GtkWidget* widget = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(widget), xalign);
    gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
    if (cssClass) gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

void margins(GtkWidget* widget, int vertical, int horizontal) {
    gtk_widget_set_margin_top(widget, vertical);
    gtk_widget_set_margin_bottom(widget, vertical);
    gtk_widget_set_margin_start(widget, horizontal);
    gtk_widget_set_margin_end(widget, horizontal);
}

// The day in local time, with the fraction of a second dropped. GLib gives no date for a time
// outside its range, and the text is then empty.
std::string dateText(double secondsSince1970) {
    GDateTime* date = g_date_time_new_from_unix_local(static_cast<gint64>(secondsSince1970));
    if (!date) return "";
    gchar* text = g_date_time_format(date, "%Y-%m-%d");
    g_date_time_unref(date);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Rounded down, so that 99.9 reads "99%" and "100%" appears for a full 100 and not before.
std::string percentText(double percent) {
    return std::to_string(static_cast<int>(std::floor(percent))) + "%";
}

// A scrolled column of cards, filling its page.
GtkWidget* scrolledColumn(GtkWidget*& column) {
    GtkWidget* scroller = gtk_scrolled_window_new();
    // No sideways scrolling: the column has to fit the window's width, which the ellipsized labels
    // allow.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    margins(column, 16, 16);
    // The caller gets both widgets: the scroller to place in the page, and through `column` the
    // box that cards are added to. The column belongs to the scroller from here on.
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
    return scroller;
}

// The card has no inner spacing of its own. A widget's margins lie outside its background, so
// callers put a second box with margins inside the card to keep the text off its edges.
GtkWidget* card() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_add_css_class(box, "gc-card");
    return box;
}

// Takes the first child afresh each time, since removing one changes the list. The box's reference
// goes with the removal, which frees a card nobody else holds.
void clear(GtkWidget* box) {
    while (GtkWidget* child = gtk_widget_get_first_child(box)) gtk_box_remove(GTK_BOX(box), child);
}

// What the screen shows, read on the service's thread.
struct Content {
    // `boards` gives the order of the cards. `scores` and `counts` need an entry for each board in
    // it, because fill() reads them with at(), which throws for a missing key.
    std::string playerID;
    std::vector<std::string> boards;
    std::map<std::string, std::vector<DesktopGameStore::Score>> scores;
    // The store's count for the board, kept apart from the rows because those are limited: a board
    // counting 250 scores shows 10 rows under "250 scores" when no board was chosen.
    std::map<std::string, std::size_t> counts;
    std::vector<platform::GameAchievement> achievements;
};

// The screen's widget as a view of the window's tree.
class ScreenView final : public platform::View, public DesktopNativeView {
public:
    // A new widget's reference is floating, and sinking it makes this view an owner. Otherwise the
    // first parent would be the sole owner, and taking the widget out of the window would free it
    // while the screen still means to show it again.
    explicit ScreenView(GtkWidget* widget) : widget_(GTK_WIDGET(g_object_ref_sink(widget))) {}
    ~ScreenView() override { g_object_unref(widget_); }
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;
    GtkWidget* nativeWidget() override { return widget_; }

private:
    GtkWidget* widget_;
};

// Has to be owned by a shared_ptr before present() is called: the callbacks and the self-reference
// come from weak_from_this() and shared_from_this(), and the latter throws without an owner.
class DesktopGameCenterScreen final : public platform::GameCenterViewController,
                                      public std::enable_shared_from_this<DesktopGameCenterScreen> {
public:
    explicit DesktopGameCenterScreen(DesktopGameService& service) : service_(service) {}

    void setGameCenterDelegate(
        std::weak_ptr<platform::GameCenterControllerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    // Narrows the screen to one board with up to 100 rows. load() reads it, so a change made while
    // the screen is shown appears at the next present().
    void setLeaderboardIdentifier(std::string identifier) override {
        leaderboard_ = std::move(identifier);
    }
    // Before the first present() there is no stack to switch, so the state is just kept and
    // present() applies it.
    void setViewState(ViewState state) override {
        state_ = state;
        if (stack_) showPage();
    }

    // Does nothing while the screen is already shown. The widgets are kept between showings but
    // the store is read at each one, so a reopened screen has its earlier cards until the new
    // content arrives.
    void present(bool animated) override {
        if (presented_) return;
        if (!view_) build();
        showPage();
        presented_ = true;
        // Kept while shown: the page holds no reference to the screen it opened.
        keepAlive_ = shared_from_this();
        platform::presenter().presentView(view_, animated);
        load();
    }

    // The flag is cleared first, so a call that comes back in while the view is being dismissed
    // returns at once. Dropping the self-reference comes last because it may destroy this object;
    // no member may be used after it.
    void dismiss(bool animated) override {
        if (!presented_) return;
        presented_ = false;
        platform::presenter().dismissView(view_, animated);
        keepAlive_.reset();
    }

private:
    using Weak = std::weak_ptr<DesktopGameCenterScreen>;

    void build() {
        installStyle();
        GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_add_css_class(root, "pendra-game-center");
        // Takes the keyboard when shown, so Escape closes it as Done does.
        gtk_widget_set_focusable(root, TRUE);

        // Title and Done on one line, the two pages' switcher below: narrow enough for a
        // phone-sized window.
        GtkWidget* header = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_widget_add_css_class(header, "gc-header");
        GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        margins(top, 0, 16);
        // Has to follow margins(), which has just set the top margin to 0.
        gtk_widget_set_margin_top(top, 12);
        GtkWidget* titles = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_hexpand(titles, TRUE);
        gtk_box_append(GTK_BOX(titles), label("Game Center", "gc-title"));
        gtk_box_append(GTK_BOX(titles), label(service_.localPlayer().displayName(), "gc-subtitle"));
        gtk_box_append(GTK_BOX(top), titles);

        GtkWidget* done = gtk_button_new_with_label("Done");
        gtk_widget_add_css_class(done, "gc-done");
        gtk_widget_set_valign(done, GTK_ALIGN_CENTER);
        // The signal handler owns the heap-allocated weak pointer, and GLib calls freeWeak when
        // the handler goes away. A strong pointer here would make a ring (screen, view, button,
        // handler, screen) that is never freed.
        g_signal_connect_data(done, "clicked", G_CALLBACK(&DesktopGameCenterScreen::onDone),
                              new Weak(weak_from_this()), &DesktopGameCenterScreen::freeWeak,
                              GConnectFlags(0));
        gtk_box_append(GTK_BOX(top), done);
        gtk_box_append(GTK_BOX(header), top);

        stack_ = gtk_stack_new();
        gtk_stack_set_transition_type(GTK_STACK(stack_), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
        GtkWidget* switcher = gtk_stack_switcher_new();
        gtk_stack_switcher_set_stack(GTK_STACK_SWITCHER(switcher), GTK_STACK(stack_));
        gtk_widget_set_halign(switcher, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_bottom(switcher, 10);
        gtk_box_append(GTK_BOX(header), switcher);
        gtk_box_append(GTK_BOX(root), header);

        // scrolledColumn() also sets boards_ and achievements_, the columns fill() writes to. The
        // page names have to match those in showPage().
        gtk_stack_add_titled(GTK_STACK(stack_), scrolledColumn(boards_), "leaderboards",
                             "Leaderboards");
        gtk_stack_add_titled(GTK_STACK(stack_), scrolledColumn(achievements_), "achievements",
                             "Achievements");
        gtk_widget_set_vexpand(stack_, TRUE);
        gtk_box_append(GTK_BOX(root), stack_);
        // Stands in both pages until the first fill() clears them.
        gtk_box_append(GTK_BOX(boards_), label("Loading…", "gc-dim", 0.5F));
        gtk_box_append(GTK_BOX(achievements_), label("Loading…", "gc-dim", 0.5F));

        // A shortcut controller works by default while the focus is on its widget or inside it,
        // which is why the root is focusable. The shortcut takes over the trigger and the action,
        // the controller the shortcut, and the root the controller, so none of them is released
        // here.
        GtkEventController* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                             gtk_callback_action_new(&DesktopGameCenterScreen::onEscape,
                                                     new Weak(weak_from_this()),
                                                     &DesktopGameCenterScreen::freeWeak)));
        gtk_widget_add_controller(root, keys);

        // The view becomes the widget tree's owner. stack_, boards_ and achievements_ point into
        // that tree without references of their own and hold good as long as view_ does.
        view_ = std::make_shared<ScreenView>(root);
    }

    // Needs the stack, so it may run only after build().
    void showPage() {
        gtk_stack_set_visible_child_name(
            GTK_STACK(stack_), state_ == ViewState::Achievements ? "achievements" : "leaderboards");
    }

    // Reads the store on the service's thread and fills the pages on the main thread.
    void load() {
        // The task holds the screen, so a dismissal during the read does not destroy it before
        // fill() has run; the cards are then filled unseen. The chosen board is copied for the
        // task, since the setter may change the member on another thread meanwhile.
        auto self = shared_from_this();
        DesktopGameService& service = service_;
        std::optional<std::string> chosen = leaderboard_;
        // Goes through the service's queue, so scores reported before this call are dealt with
        // before they are read here.
        service.post([self, &service, chosen] {
            auto& store = service.store();
            Content content;
            content.playerID = service.localPlayer().playerID();
            // A chosen board gets its card even without scores, with "No scores yet." inside it.
            // The message in place of all cards can therefore appear only when no board was
            // chosen.
            content.boards = chosen ? std::vector<std::string>{*chosen} : store.leaderboards();
            const std::size_t rows = chosen ? kChosenBoardRows : kBoardRows;
            for (const auto& board : content.boards) {
                content.scores[board] = store.scores(board, rows);
                content.counts[board] = store.scoreCount(board);
            }
            // A list the store cannot give is shown like an empty one, as "No achievements yet."
            content.achievements =
                store.achievements().value_or(std::vector<platform::GameAchievement>{});
            platform::mainRunLoop().dispatchMain(
                [self, content = std::move(content)] { self->fill(content); });
        });
    }

    void fill(const Content& content) {
        clear(boards_);
        if (content.boards.empty()) {
            gtk_box_append(GTK_BOX(boards_), label("No scores yet.", "gc-dim", 0.5F));
        }
        // Scores carry player ids. The row whose id matches the local player shows the display
        // name instead, and other rows show the id as it is.
        const std::string me = service_.localPlayer().displayName();
        for (const auto& board : content.boards) {
            GtkWidget* box = card();
            margins(box, 0, 0);
            GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
            margins(inner, 12, 14);
            gtk_box_append(GTK_BOX(box), inner);
            gtk_box_append(GTK_BOX(inner), label(board, "gc-card-title"));
            const auto count = content.counts.at(board);
            gtk_box_append(
                GTK_BOX(inner),
                label(count == 1 ? "1 score" : std::to_string(count) + " scores", "gc-dim"));
            const auto& scores = content.scores.at(board);
            if (scores.empty()) gtk_box_append(GTK_BOX(inner), label("No scores yet.", "gc-dim"));
            // The rank is the row's position in the order the store returned, so equal scores get
            // different ranks: 500, 500, 300 are shown as 1, 2, 3.
            int rank = 0;
            for (const auto& score : scores) {
                GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
                GtkWidget* place = label(std::to_string(++rank), "gc-rank");
                // A minimum width for the rank, as for the score below, keeps the columns in line
                // from row to row; the name takes the space left over.
                gtk_widget_set_size_request(place, 32, -1);
                gtk_box_append(GTK_BOX(row), place);
                GtkWidget* who = label(score.playerID == content.playerID ? me : score.playerID);
                gtk_widget_set_hexpand(who, TRUE);
                gtk_box_append(GTK_BOX(row), who);
                gtk_box_append(GTK_BOX(row), label(dateText(score.date), "gc-dim", 1));
                GtkWidget* value = label(std::to_string(score.value), "gc-score", 1);
                gtk_widget_set_size_request(value, 96, -1);
                gtk_box_append(GTK_BOX(row), value);
                gtk_box_append(GTK_BOX(inner), row);
            }
            gtk_box_append(GTK_BOX(boards_), box);
        }

        clear(achievements_);
        if (content.achievements.empty()) {
            gtk_box_append(GTK_BOX(achievements_), label("No achievements yet.", "gc-dim", 0.5F));
        }
        for (const auto& achievement : content.achievements) {
            GtkWidget* box = card();
            GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
            margins(inner, 12, 14);
            gtk_box_append(GTK_BOX(box), inner);
            GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
            GtkWidget* name = label(achievement.identifier, "gc-card-title");
            gtk_widget_set_hexpand(name, TRUE);
            gtk_box_append(GTK_BOX(top), name);
            gtk_box_append(GTK_BOX(top),
                           label(percentText(achievement.percentComplete), "gc-score", 1));
            gtk_box_append(GTK_BOX(inner), top);
            GtkWidget* bar = gtk_progress_bar_new();
            // GTK wants a fraction from 0 to 1, so 45 percent becomes 0.45.
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), achievement.percentComplete / 100);
            gtk_box_append(GTK_BOX(inner), bar);
            const std::string status = achievement.completed() ? "Completed" : "In progress";
            gtk_box_append(
                GTK_BOX(inner),
                label(status + " · " + dateText(achievement.lastReportedDate), "gc-dim"));
            gtk_box_append(GTK_BOX(achievements_), box);
        }
    }

    // The user closed the screen; the delegate decides when it goes.
    void close() {
        // Leaves presented_ set, and without a living delegate the screen stays up. The delegate
        // may call dismiss() from inside this call; the callbacks hold a shared pointer across it,
        // so the object lasts until they return.
        if (!presented_) return;
        if (auto delegate = delegate_.lock()) delegate->gameCenterViewControllerDidFinish(*this);
    }

    // Two forms because GLib uses two signatures: a signal handler's notifier is also given the
    // closure, a shortcut action's destroy function only the data.
    static void freeWeak(gpointer data, GClosure*) { delete static_cast<Weak*>(data); }
    static void freeWeak(gpointer data) { delete static_cast<Weak*>(data); }

    static void onDone(GtkButton*, gpointer data) {
        if (auto self = static_cast<Weak*>(data)->lock()) self->close();
    }

    // FALSE leaves the key to other handlers when the screen is gone or not shown; TRUE uses it
    // up.
    static gboolean onEscape(GtkWidget*, GVariant*, gpointer data) {
        auto self = static_cast<Weak*>(data)->lock();
        if (!self || !self->presented_) return FALSE;
        self->close();
        return TRUE;
    }

    // Not owned: the service has to outlive the screen and its queued reads.
    DesktopGameService& service_;
    std::weak_ptr<platform::GameCenterControllerDelegate> delegate_;
    std::optional<std::string> leaderboard_;
    ViewState state_ = ViewState::Leaderboards;
    bool presented_ = false;
    // A deliberate ring to itself that dismiss() breaks; a screen presented and not dismissed
    // stays in memory.
    std::shared_ptr<DesktopGameCenterScreen> keepAlive_;
    std::shared_ptr<ScreenView> view_;
    // Null until build(), which is how setViewState() tells whether there are pages to switch.
    GtkWidget* stack_ = nullptr;
    GtkWidget* boards_ = nullptr;
    GtkWidget* achievements_ = nullptr;
};

}  // namespace

std::shared_ptr<platform::GameCenterViewController> makeDesktopGameCenterScreen(
    DesktopGameService& service) {
    // Without a display there is nothing to show the screen on.
    if (!gdk_display_get_default()) return nullptr;
    return std::make_shared<DesktopGameCenterScreen>(service);
}

}  // namespace pendra::desktop
