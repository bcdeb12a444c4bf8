/*
 * Shows a small GTK window that asks for stars and stores the answer in SQLite. A request goes
 * from requestReview through two reads and an insert, run by withDatabase on the one kept
 * connection, before a Prompt window is built. The new row's id travels in the Prompt, and
 * promptClosed uses it to write the stars into that row. The review and its Prompt point at each
 * other, so whichever ends first clears the link, and the Prompt is freed when its window is
 * destroyed. Store trouble comes back as an empty result, which ends the request without a prompt.
 */
#include "platform/desktop/DesktopAppReview.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/AppReview.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopSQLite.h"
#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogLabel = "App review";
// onKey spells out the keys 1 to 5 by name, so a different count here needs those ranges changed
// as well.
constexpr int kStars = 5;

// One row a prompt shown; `stars` and `rated` stay empty until the user rates in it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prompts (id INTEGER PRIMARY KEY, shown REAL NOT NULL, "
    "stars INTEGER, rated REAL)";

// Runs one statement: `bind` sets its parameters, `row` reads each row it gives.
template <class Bind, class Row>
int runStatement(sqlite3* db, const char* sql, Bind&& bind, Row&& row) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (code == SQLITE_OK) bind(statement);
    // The loop goes on while code is SQLITE_OK: a row resets it so that the next step is taken,
    // and SQLITE_DONE or an error ends it. With two rows the steps give ROW, ROW, DONE, so row is
    // called twice and the result is SQLITE_OK.
    while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
        code = SQLITE_OK;
        row(statement);
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

void noRows(sqlite3_stmt*) {}

const char* starText(bool filled) { return filled ? "★" : "☆"; }

}  // namespace

struct DesktopAppReview::native {
    sqlite3* db = nullptr;
    bool readOnly = false;

    ~native() { sqlite3_close_v2(db); }

    // Creates the table on first use, so later statements can count on it. On failure the text
    // comes from the connection if there is one, else from the code alone.
    int open(const fs::path& file, std::string& error) {
        int code = sqlite::openReadWrite(file, db);
        if (code == SQLITE_OK) code = sqlite::exec(db, kSchema);
        if (code != SQLITE_OK) error = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        return code;
    }

    // The schema cannot be created on a read-only connection, so the count serves as a check: it
    // fails when the table is missing.
    int openReadOnly(const fs::path& file, std::string& error) {
        readOnly = true;
        return sqlite::openReadOnly(
            file, db,
            [](sqlite3* connection) {
                return sqlite::exec(connection, "SELECT count(*) FROM prompts");
            },
            error);
    }
};

// The prompt's window; it goes with the window.
struct DesktopAppReview::Prompt {
    // Cleared once the answer has been passed on, or when the owner goes first; null means nobody
    // is to be told any more.
    DesktopAppReview* owner = nullptr;
    long long row = 0;
    GtkWidget* window = nullptr;
    std::array<GtkWidget*, kStars> stars{};
    GtkWidget* submit = nullptr;
    // 0 until a star is chosen, then 1 to kStars.
    int chosen = 0;

    // Clamping lets the arrow keys pass chosen plus or minus one unchecked: 5 + 1 stays 5, and 0 -
    // 1 becomes 1, so Left with nothing chosen gives one star. Choosing 3 fills the buttons at
    // index 0 to 2.
    void choose(int count) {
        chosen = std::clamp(count, 1, kStars);
        for (int i = 0; i < kStars; ++i) {
            gtk_button_set_label(GTK_BUTTON(stars[i]), starText(i < chosen));
        }
        gtk_widget_set_sensitive(submit, TRUE);
    }

    // Answers once: the stars given, or none for Not Now.
    void finish(std::optional<int> given) {
        if (!owner) return;
        // The owner is cleared before the window is destroyed, so onDestroy does not report a
        // second time. Destroying the window leads to the deletion of this object, so nothing here
        // may be used afterwards.
        std::exchange(owner, nullptr)->promptClosed(given);
        gtk_window_destroy(GTK_WINDOW(window));
    }

    // Also when the game's window takes it along, unanswered.
    static void onDestroy(gpointer data) {
        auto* prompt = static_cast<Prompt*>(data);
        if (prompt->owner) prompt->owner->promptClosed({});
        delete prompt;
    }

    static void onStar(GtkButton* button, gpointer data) {
        auto* prompt = static_cast<Prompt*>(data);
        prompt->choose(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "pendra-stars")));
    }

    static void onSubmit(GtkButton*, gpointer data) {
        auto* prompt = static_cast<Prompt*>(data);
        if (prompt->chosen > 0) prompt->finish(prompt->chosen);
    }

    static void onNotNow(GtkButton*, gpointer data) { static_cast<Prompt*>(data)->finish({}); }

    static gboolean onCloseRequest(GtkWindow*, gpointer data) {
        static_cast<Prompt*>(data)->finish({});
        // TRUE stops GTK's own closing, as finish has already destroyed the window.
        return TRUE;
    }

    // Taken before the focused button sees the key, so arrows choose instead of moving focus.
    static gboolean onKey(GtkEventControllerKey*, guint key, guint, GdkModifierType state,
                          gpointer data) {
        auto* prompt = static_cast<Prompt*>(data);
        if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) return FALSE;
        if (key >= GDK_KEY_1 && key <= GDK_KEY_5) {
            prompt->choose(int(key - GDK_KEY_0));
        } else if (key >= GDK_KEY_KP_1 && key <= GDK_KEY_KP_5) {
            prompt->choose(int(key - GDK_KEY_KP_0));
        } else if (key == GDK_KEY_Right || key == GDK_KEY_Up || key == GDK_KEY_KP_Right ||
                   key == GDK_KEY_KP_Up) {
            prompt->choose(prompt->chosen + 1);
        } else if (key == GDK_KEY_Left || key == GDK_KEY_Down || key == GDK_KEY_KP_Left ||
                   key == GDK_KEY_KP_Down) {
            prompt->choose(prompt->chosen - 1);
        } else if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
            // Before a star is chosen, Enter is the focused button's.
            if (prompt->chosen == 0) return FALSE;
            prompt->finish(prompt->chosen);
        } else if (key == GDK_KEY_Escape) {
            prompt->finish({});
        } else {
            return FALSE;
        }
        return TRUE;
    }

    void build(const std::string& title, const std::string& appName) {
        window = gtk_window_new();
        g_signal_connect_swapped(window, "destroy", G_CALLBACK(&Prompt::onDestroy), this);
        gtk_window_set_title(GTK_WINDOW(window), title.c_str());
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        // With a key window the prompt is modal above it and destroyed with it; with none it
        // stands alone.
        if (auto* main = DesktopWindow::keyWindow()) {
            gtk_window_set_transient_for(GTK_WINDOW(window), main->gtkWindow());
            gtk_window_set_modal(GTK_WINDOW(window), TRUE);
            gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
        }

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_top(box, 18);
        gtk_widget_set_margin_bottom(box, 18);
        gtk_widget_set_margin_start(box, 24);
        gtk_widget_set_margin_end(box, 24);
        gtk_window_set_child(GTK_WINDOW(window), box);
        GtkWidget* heading = gtk_label_new(("Enjoying " + appName + "?").c_str());
        gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
        gtk_widget_add_css_class(heading, "title-3");
        gtk_box_append(GTK_BOX(box), heading);
        gtk_box_append(GTK_BOX(box), gtk_label_new("Tap a star to rate it."));

        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(box), row);
        for (int i = 0; i < kStars; ++i) {
            GtkWidget* star = gtk_button_new_with_label(starText(false));
            const std::string name = std::to_string(i + 1) + (i == 0 ? " star" : " stars");
            gtk_widget_set_tooltip_text(star, name.c_str());
            gtk_accessible_update_property(GTK_ACCESSIBLE(star), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           name.c_str(), -1);
            gtk_widget_add_css_class(star, "flat");
            gtk_widget_add_css_class(star, "title-2");
            g_object_set_data(G_OBJECT(star), "pendra-stars", GINT_TO_POINTER(i + 1));
            g_signal_connect(star, "clicked", G_CALLBACK(&Prompt::onStar), this);
            gtk_box_append(GTK_BOX(row), star);
            stars[i] = star;
        }

        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        gtk_box_append(GTK_BOX(box), buttons);
        GtkWidget* notNow = gtk_button_new_with_label("Not Now");
        g_signal_connect(notNow, "clicked", G_CALLBACK(&Prompt::onNotNow), this);
        gtk_box_append(GTK_BOX(buttons), notNow);
        submit = gtk_button_new_with_label("Submit");
        gtk_widget_add_css_class(submit, "suggested-action");
        gtk_widget_set_sensitive(submit, FALSE);
        g_signal_connect(submit, "clicked", G_CALLBACK(&Prompt::onSubmit), this);
        gtk_box_append(GTK_BOX(buttons), submit);

        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed", G_CALLBACK(&Prompt::onKey), this);
        gtk_widget_add_controller(window, keys);
        g_signal_connect(window, "close-request", G_CALLBACK(&Prompt::onCloseRequest), this);

        gtk_window_present(GTK_WINDOW(window));
        // With the first star focused and none chosen, Enter presses that star, which chooses 1; a
        // second Enter then reaches finish with 1.
        gtk_widget_grab_focus(stars[0]);
    }
};

DesktopAppReview::DesktopAppReview(fs::path directory, std::string appName, Clock clock)
    : directory_(std::move(directory)), appName_(std::move(appName)), clock_(std::move(clock)) {}

DesktopAppReview::~DesktopAppReview() {
    // An open prompt goes unanswered: nobody is left to keep its answer.
    if (prompt_) {
        // Clearing the owner keeps onDestroy from calling back into an object that is being
        // destroyed; the Prompt is then freed by its window.
        Prompt* prompt = std::exchange(prompt_, nullptr);
        prompt->owner = nullptr;
        gtk_window_destroy(GTK_WINDOW(prompt->window));
    }
}

DesktopAppReview::native* DesktopAppReview::database() {
    return sqlite::keptConnection(native_, kLogLabel, directory_, file(), reportedUnavailable_);
}

// Runs body once on the kept connection and passes its SQLite code back. Failures are logged here,
// so callers need just the code. Dropping an unreadable file does not run body again: the current
// call still fails.
template <class Body>
int DesktopAppReview::withDatabase(Body&& body) {
    native* db = database();
    if (!db) return SQLITE_CANTOPEN;
    int code = body(*db);
    if (code == SQLITE_OK) return code;
    // recordPrompt and recordRating return SQLITE_READONLY themselves, without calling SQLite, so
    // sqlite3_errmsg would describe some other call. Its text belongs to the connection, so it is
    // copied before native_ is handed on.
    const std::string error = code == SQLITE_READONLY && db->readOnly
                                  ? std::string("the folder cannot be written")
                                  : std::string(sqlite3_errmsg(db->db));
    if (sqlite::isUnreadableDatabase(code)) {
        // The next request starts a fresh store.
        sqlite::dropUnreadable(native_, kLogLabel, file(), error, reportedUnavailable_);
    } else if (!std::exchange(reportedUnavailable_, true)) {
        // Once: a folder that cannot be written says so at every request otherwise.
        platform::systemLog().write(std::string(kLogLabel) + ": cannot use " + file().string() +
                                    ": " + error);
    }
    return code;
}

// None stands both for no rating and for an unreadable store; requestReview needs to tell them
// apart and so calls readRating.
std::optional<int> DesktopAppReview::rating() {
    std::optional<int> stars;
    return readRating(stars) ? stars : std::nullopt;
}

// Rows without stars are prompts left unanswered; the latest rating wins if there are several.
// Finding no row is still a success, with stars empty.
bool DesktopAppReview::readRating(std::optional<int>& stars) {
    stars.reset();
    int code = withDatabase([&](native& db) {
        return runStatement(
            db.db, "SELECT stars FROM prompts WHERE stars IS NOT NULL ORDER BY rated DESC LIMIT 1",
            noRows, [&](sqlite3_stmt* s) { stars = sqlite3_column_int(s, 0); });
    });
    return code == SQLITE_OK;
}

// The bound is exclusive. count(*) gives one row even for an empty table, so 0 means that none
// were shown and an empty result means that the store failed.
std::optional<int> DesktopAppReview::promptsShownAfter(double since) {
    int count = 0;
    int code = withDatabase([&](native& db) {
        return runStatement(
            db.db, "SELECT count(*) FROM prompts WHERE shown > ?1",
            [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, since); },
            [&](sqlite3_stmt* s) { count = sqlite3_column_int(s, 0); });
    });
    return code == SQLITE_OK ? std::optional<int>(count) : std::nullopt;
}

std::optional<long long> DesktopAppReview::recordPrompt() {
    const double now = clock_();
    int code = withDatabase([&](native& db) {
        if (db.readOnly) return SQLITE_READONLY;
        return runStatement(
            db.db, "INSERT INTO prompts (shown) VALUES (?1)",
            [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, now); }, noRows);
    });
    if (code != SQLITE_OK) return std::nullopt;
    // id is the INTEGER PRIMARY KEY and therefore the rowid. A successful withDatabase leaves
    // native_ in place, so this asks the connection that did the insert.
    return static_cast<long long>(sqlite3_last_insert_rowid(native_->db));
}

// The result is dropped, as the window is closing and nobody waits for it. If the update fails,
// the row keeps its empty stars and still counts as a prompt shown.
void DesktopAppReview::recordRating(long long prompt, int stars) {
    const double now = clock_();
    (void)withDatabase([&](native& db) {
        if (db.readOnly) return SQLITE_READONLY;
        return runStatement(
            db.db, "UPDATE prompts SET stars = ?1, rated = ?2 WHERE id = ?3",
            [&](sqlite3_stmt* s) {
                sqlite3_bind_int(s, 1, stars);
                sqlite3_bind_double(s, 2, now);
                sqlite3_bind_int64(s, 3, prompt);
            },
            noRows);
    });
}

bool DesktopAppReview::requestReview() {
    if (prompt_) return false;
    // Asked of the store each time: another run of the app may have prompted meanwhile.
    const std::optional<int> recent = promptsShownAfter(clock_() - kYearSeconds);
    // With kMaxPromptsPerYear at 3, prompts shown 10, 100 and 300 days ago give 3 and refuse; had
    // the oldest been 366 days ago, the count would be 2 and the request would go on.
    if (!recent || *recent >= kMaxPromptsPerYear) return false;
    // A rating that cannot be read may be there: better not to ask again.
    std::optional<int> stars;
    if (!readRating(stars) || stars) return false;
    const std::optional<long long> row = recordPrompt();
    if (!row) return false;
    // Owned by its window once build has connected the destroy signal, so there is no delete here.
    auto* prompt = new Prompt;
    prompt->owner = this;
    prompt->row = *row;
    // Set before build, so that a request or a close arriving while the window comes up finds the
    // prompt.
    prompt_ = prompt;
    prompt->build(promptTitle(), appName_);
    return true;
}

// Called by finish and by onDestroy while the Prompt still exists, so its row can be read.
// Clearing prompt_ lets a later request through the first check again.
void DesktopAppReview::promptClosed(std::optional<int> stars) {
    Prompt* prompt = std::exchange(prompt_, nullptr);
    if (prompt && stars) recordRating(prompt->row, *stars);
}

// Made at the first call. The clock turns microseconds into seconds and keeps the fraction:
// 1,500,000 becomes 1.5.
DesktopAppReview& DesktopAppReview::shared() {
    // Never destroyed: an open prompt is the toolkit's to take down at exit.
    static auto* review =
        new DesktopAppReview(appDataDirectory(), desktopOptions().displayName,
                             [] { return double(g_get_real_time()) / G_USEC_PER_SEC; });
    return *review;
}

}  // namespace pendra::desktop

namespace pendra::platform {

void requestReview() { (void)desktop::DesktopAppReview::shared().requestReview(); }

}  // namespace pendra::platform
