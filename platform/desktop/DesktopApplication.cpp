/*
 * Runs the app as a single GtkApplication and turns what GTK reports about its window into life
 * cycle calls on a delegate. applicationMain builds one DesktopApplication; run registers it and
 * either hands the URL to an instance already running or enters the main loop, and release then
 * removes sources and handlers. state_ decides which delegate calls may follow, and quitting_
 * keeps window events from changing it once quitting has begun. The rest serves the platform
 * layer: choosing a web renderer, opening URLs with the desktop's handler, and providing the
 * temporary and documents folders.
 */
#include "platform/desktop/DesktopApplication.h"

#include <dirent.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopIconBadge.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopStatusBar.h"
#include "platform/desktop/DesktopWindow.h"

namespace pendra::desktop {

namespace {

// After the quit events the loop runs on a little, so the page receives them and what it
// does in answer (log lines, stored state) gets through before the web view goes away.
constexpr guint kQuitGraceMilliseconds = 500;

void writeLog(const std::string& line) { platform::systemLog().write(line); }

// The application's state as the phone's application object has it. The window drives it:
// focus gives active and inactive, minimising gives background, quitting gives terminated.
enum class State { NotRunning, Active, Inactive, Background, Terminated };

// The GtkApplication and the life cycle it drives, for one run of applicationMain.
class DesktopApplication {
public:
    explicit DesktopApplication(std::shared_ptr<platform::ApplicationDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    ~DesktopApplication() { unwatch(); }
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    [[nodiscard]] GtkApplication* gtk() const { return gtk_; }

    int run(char* program) {
        const auto& options = desktopOptions();
        create(G_APPLICATION_HANDLES_OPEN);
        GError* error = nullptr;
        // Registered here, ahead of g_application_run, because the arguments below depend on
        // whether another instance already holds the application id.
        if (!g_application_register(G_APPLICATION(gtk_), nullptr, &error)) {
            writeLog("Could not register " + options.applicationId + " on the session bus (" +
                     error->message + "); running as a separate instance.");
            g_clear_error(&error);
            // The object that failed to register is given up; the new one, with NON_UNIQUE, does
            // not look for other instances and so launches on its own.
            g_object_unref(gtk_);
            create(static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                  G_APPLICATION_NON_UNIQUE));
        }
        std::vector<char*> arguments{program};
        std::string url = options.launchURL.value_or("");
        if (g_application_get_is_remote(G_APPLICATION(gtk_))) {
            // Another instance of this app runs: it gets the URL (or is brought to the front).
            if (!url.empty()) arguments.push_back(url.data());
            int status = g_application_run(G_APPLICATION(gtk_), static_cast<int>(arguments.size()),
                                           arguments.data());
            writeLog(url.empty() ? "The app is already running; brought its window to the front."
                                 : "The app is already running; handed the URL to it.");
            return status;
        }
        // The URL is left out here, as launch takes it from the options; passed as an argument
        // too, it would reach openURL twice, once from launch and once from onOpen.
        int status = g_application_run(G_APPLICATION(gtk_), 1, arguments.data());
        return status != 0 ? status : status_;
    }

    // Called once the loop has ended, while the object still exists, because the sources and
    // handlers removed here hold its address. Ids and pointers are reset on the way, so the
    // destructor's second unwatch finds nothing to do.
    void release() {
        unwatch();
        for (guint* source : {&interruptSource_, &terminateSource_, &exitSource_, &graceSource_}) {
            if (*source) g_source_remove(*source);
            *source = 0;
        }
        if (memory_) {
            g_signal_handlers_disconnect_by_data(memory_, this);
            g_object_unref(memory_);
            memory_ = nullptr;
        }
        if (gtk_) g_object_unref(gtk_);
        gtk_ = nullptr;
    }

private:
    void create(GApplicationFlags flags) {
        gtk_ = gtk_application_new(desktopOptions().applicationId.c_str(), flags);
        g_signal_connect(gtk_, "activate", G_CALLBACK(&DesktopApplication::onActivate), this);
        g_signal_connect(gtk_, "open", G_CALLBACK(&DesktopApplication::onOpen), this);
        g_signal_connect(gtk_, "shutdown", G_CALLBACK(&DesktopApplication::onShutdown), this);
    }

    // Comes at the first start and again when a second launch brings no URL; launch does its work
    // the first time, and later calls just bring the window forward.
    static void onActivate(GApplication*, gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        self->launch();
        self->presentWindow();
    }

    static void onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        self->launch();
        // A delegate call can end the application, and URLs that come in during the quit grace
        // period are dropped, hence the check before each one.
        for (gint i = 0; i < count && self->state_ != State::Terminated; ++i) {
            gchar* uri = g_file_get_uri(files[i]);
            self->delegate_->openURL(std::string(uri), Dictionary());
            g_free(uri);
        }
        self->presentWindow();
    }

    // Covers a loop that ends without beginQuit; after beginQuit the state is already Terminated
    // and terminate does nothing.
    static void onShutdown(GApplication*, gpointer data) {
        static_cast<DesktopApplication*>(data)->terminate();
    }

    void launch() {
        if (state_ != State::NotRunning) return;
        const auto& options = desktopOptions();
        Dictionary launchOptions;
        if (options.launchURL) launchOptions.set("url", *options.launchURL);
        // Changed before the delegate is called, so an activation arriving during those calls does
        // not launch again.
        state_ = State::Inactive;
        iconBadge().announceStoredNumber();
        delegate_->didFinishLaunching(launchOptions);
        if (options.launchURL) delegate_->openURL(*options.launchURL, Dictionary());
        // Looked up after didFinishLaunching, so a window the delegate makes there is found.
        // Without one, focus, minimising and closing are not followed.
        if (auto* window = DesktopWindow::keyWindow()) watch(window->gtkWindow());
        // A launched app is in front and active, whether or not the desktop focuses the
        // window (without a window manager it may never be focused); focus changes follow.
        becomeActive();

        memory_ = g_memory_monitor_dup_default();
        if (memory_) {
            g_signal_connect(memory_, "low-memory-warning",
                             G_CALLBACK(&DesktopApplication::onLowMemory), this);
        }
        // Until here the signals keep the action they had before. The handlers run from the main
        // loop, not in signal context, so they may call the delegate.
        interruptSource_ = g_unix_signal_add(SIGINT, &DesktopApplication::onQuitSignal, this);
        terminateSource_ = g_unix_signal_add(SIGTERM, &DesktopApplication::onQuitSignal, this);
        if (options.exitAfterSeconds) {
            // 2.5 seconds become 2500 milliseconds. A value beyond guint is capped, since
            // converting it would be undefined behaviour.
            double milliseconds = *options.exitAfterSeconds * 1000.0;
            exitSource_ = g_timeout_add(
                milliseconds < G_MAXUINT ? static_cast<guint>(milliseconds) : G_MAXUINT,
                &DesktopApplication::onExitAfter, this);
        }
    }

    void presentWindow() {
        if (watched_ && state_ != State::Terminated) gtk_window_present(watched_);
    }

    // The reference keeps the pointer valid until unwatch, even if GTK destroys the window first.
    // Minimising is reported by the surface, which exists once the window is realized; hence the
    // two paths.
    void watch(GtkWindow* window) {
        watched_ = GTK_WINDOW(g_object_ref(window));
        g_signal_connect(window, "notify::is-active",
                         G_CALLBACK(&DesktopApplication::onActiveChanged), this);
        g_signal_connect(window, "close-request", G_CALLBACK(&DesktopApplication::onCloseRequest),
                         this);
        if (gtk_widget_get_realized(GTK_WIDGET(window))) {
            watchSurface();
        } else {
            g_signal_connect_swapped(window, "realize", G_CALLBACK(&DesktopApplication::onRealize),
                                     this);
        }
    }

    void watchSurface() {
        if (surface_ || !watched_) return;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(watched_));
        if (!surface) return;
        surface_ = GDK_SURFACE(g_object_ref(surface));
        g_signal_connect(surface_, "notify::state", G_CALLBACK(&DesktopApplication::onSurfaceState),
                         this);
    }

    // Handlers go before the references are dropped, as the window or surface may live on and
    // would otherwise call back with a pointer to this object. Calling it again does nothing.
    void unwatch() {
        if (surface_) {
            g_signal_handlers_disconnect_by_data(surface_, this);
            g_object_unref(surface_);
            surface_ = nullptr;
        }
        if (watched_) {
            g_signal_handlers_disconnect_by_data(watched_, this);
            g_object_unref(watched_);
            watched_ = nullptr;
        }
    }

    static void onRealize(gpointer data) { static_cast<DesktopApplication*>(data)->watchSurface(); }

    static void onActiveChanged(GtkWindow* window, GParamSpec*, gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        // terminate passes through Inactive on its way, and a focus change at that moment could
        // otherwise make the application active again.
        if (self->quitting_) return;
        if (gtk_window_is_active(window)) {
            self->becomeActive();
        } else {
            self->resignActive();
        }
    }

    static void onSurfaceState(GdkSurface* surface, GParamSpec*, gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        if (self->quitting_) return;
        bool minimized =
            gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED;
        // Other changes of the surface's state come here too, so this can repeat while minimised;
        // enterBackground does nothing when already in the background.
        if (minimized) {
            self->enterBackground();
        } else if (self->state_ == State::Background) {
            self->state_ = State::Inactive;
            self->delegate_->willEnterForeground();
            // The window may have become active while the state was still Background, when
            // becomeActive ignores it; no further focus change might follow, so it is checked
            // here.
            if (self->watched_ && gtk_window_is_active(self->watched_)) self->becomeActive();
        }
    }

    static gboolean onCloseRequest(GtkWindow*, gpointer data) {
        static_cast<DesktopApplication*>(data)->beginQuit();
        return TRUE;  // the window goes when the application quits
    }

    static gboolean onQuitSignal(gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        // A second request while the quit events are delivered ends the run at once.
        if (self->quitting_) {
            g_application_quit(G_APPLICATION(self->gtk_));
        } else {
            self->beginQuit();
        }
        // The source stays, so a second signal still arrives; release removes it.
        return G_SOURCE_CONTINUE;
    }

    static void onLowMemory(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        if (self->state_ == State::NotRunning || self->state_ == State::Terminated) return;
        self->delegate_->didReceiveMemoryWarning();
    }

    static gboolean onExitAfter(gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first; release
        // would otherwise try to remove an id that no longer exists.
        self->exitSource_ = 0;
        const auto& file = desktopOptions().screenshotFile;
        auto* window = DesktopWindow::keyWindow();
        if (!file) {
            self->beginQuit();
        } else if (!window) {
            writeLog("Could not save the screenshot " + *file + ": there is no window.");
            self->status_ = 1;
            self->beginQuit();
        } else {
            // Quitting waits for the callback, so the web view is still there while the picture is
            // taken. The path is copied, as the callback may run after this function has returned.
            window->saveScreenshot(*file, [self, path = *file](const std::string& error) {
                if (error.empty()) {
                    writeLog("Saved the screenshot " + path + ".");
                } else {
                    writeLog("Could not save the screenshot " + path + ": " + error + ".");
                    self->status_ = 1;
                }
                self->beginQuit();
            });
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean onQuitGraceOver(gpointer data) {
        auto* self = static_cast<DesktopApplication*>(data);
        self->graceSource_ = 0;
        g_application_quit(G_APPLICATION(self->gtk_));
        return G_SOURCE_REMOVE;
    }

    // Accepts Inactive alone: focus reported in the background or after termination changes
    // nothing. As in the methods below, the state is set before the delegate is told, so a nested
    // call sees the new one.
    void becomeActive() {
        if (state_ != State::Inactive) return;
        state_ = State::Active;
        delegate_->didBecomeActive();
    }

    void resignActive() {
        if (state_ != State::Active) return;
        state_ = State::Inactive;
        delegate_->willResignActive();
    }

    // Goes through resignActive, so an active app gets willResignActive before didEnterBackground,
    // and one that is already Inactive gets just the second.
    void enterBackground() {
        resignActive();
        if (state_ != State::Inactive) return;
        state_ = State::Background;
        delegate_->didEnterBackground();
    }

    // For an active app the delegate gets willResignActive, didEnterBackground and willTerminate
    // at once, and the loop ends 500 ms later; a minimised one gets just willTerminate. quitting_
    // is set first, so that window events during those calls change nothing.
    void beginQuit() {
        if (quitting_) return;
        quitting_ = true;
        terminate();
        graceSource_ =
            g_timeout_add(kQuitGraceMilliseconds, &DesktopApplication::onQuitGraceOver, this);
    }

    void terminate() {
        if (state_ == State::NotRunning || state_ == State::Terminated) return;
        enterBackground();
        state_ = State::Terminated;
        delegate_->willTerminate();
    }

    std::shared_ptr<platform::ApplicationDelegate> delegate_;
    GtkApplication* gtk_ = nullptr;
    State state_ = State::NotRunning;
    bool quitting_ = false;
    int status_ = 0;
    GtkWindow* watched_ = nullptr;
    GdkSurface* surface_ = nullptr;
    GMemoryMonitor* memory_ = nullptr;
    guint interruptSource_ = 0;
    guint terminateSource_ = 0;
    guint exitSource_ = 0;
    guint graceSource_ = 0;
};

// Points at applicationMain's local object while that runs; null before and after, which
// gtkApplication passes on.
DesktopApplication* running = nullptr;

// WebKit's DMA-BUF renderer needs a GPU render node; without one (virtual displays such as
// Xvfb, most containers) the web view would stay blank, so the shared-memory path is asked
// for. Set before the first web view is made; a value the user set wins.
void preferWorkingWebRenderer() {
    if (g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
    bool renderNode = false;
    if (DIR* devices = opendir("/dev/dri")) {
        while (dirent* entry = readdir(devices)) {
            std::string name = entry->d_name;
            // A node such as renderD128 counts if this user may read and write it; one that is
            // merely present does not.
            if (name.rfind("renderD", 0) == 0 &&
                access(("/dev/dri/" + name).c_str(), R_OK | W_OK) == 0) {
                renderNode = true;
                break;
            }
        }
        closedir(devices);
    }
    if (!renderNode) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// lstat does not follow links, so a symbolic link fails the test even if it points to a folder
// this user owns.
bool ownedFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

// A private folder made in place of one that cannot be used; it is this run's alone, so it
// goes when the program ends.
struct FallbackFolder {
    std::string path;
    ~FallbackFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The folder, created when missing. A folder this user does not own (or its parent, as in a
// shared /tmp) could be read or swapped by others; then a fresh private folder is used.
std::string privateFolder(const std::string& path) {
    static std::mutex mutex;
    static FallbackFolder fallback;
    std::string& replacement = fallback.path;
    // The lock covers both the check and the making, so two threads cannot each make a
    // replacement.
    std::lock_guard lock(mutex);
    if (g_mkdir_with_parents(path.c_str(), 0700) == 0 && ownedFolder(path)) {
        gchar* parent = g_path_get_dirname(path.c_str());
        // For /tmp/name the parent normally belongs to root, so an ordinary user gets the
        // replacement; for /tmp/mine/name it is enough that the user owns both /tmp/mine and the
        // folder itself. The root folder is accepted as a parent whoever owns it.
        bool safe = ownedFolder(parent) || std::string(parent) == "/";
        g_free(parent);
        if (safe) return path;
    }
    // Made once per run: later calls whose path is refused get this same folder, whatever path
    // they asked for.
    if (replacement.empty()) {
        GError* error = nullptr;
        gchar* made = g_dir_make_tmp("pendra-XXXXXX", &error);
        if (!made) {
            writeLog("Cannot use the folder " + path +
                     ", nor make a private one: " + error->message);
            g_error_free(error);
            return path;
        }
        replacement = made;
        g_free(made);
        writeLog("Cannot use the folder " + path + " (missing, or not this user's); using " +
                 replacement + " instead.");
    }
    return replacement;
}

struct LaunchContext {
    std::string scheme;
};

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back what launchDefaultFor let go of, so the context is freed on success and failure
    // alike.
    std::unique_ptr<LaunchContext> context(static_cast<LaunchContext*>(data));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        // The URL itself is not logged: it may carry tokens.
        writeLog("Could not open a URL with the scheme '" + context->scheme +
                 "': " + error->message);
        g_error_free(error);
    }
}

// Main thread: the scheme's default handler opens the URL; how that went is logged.
void launchDefaultFor(const std::string& url, const std::string& scheme) {
    auto* context = new LaunchContext{scheme};
    GAppLaunchContext* launch = nullptr;
    if (GdkDisplay* display = gdk_display_get_default()) {
        launch = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), launch, nullptr, &onLaunched, context);
    if (launch) g_object_unref(launch);
}

}  // namespace

GtkApplication* gtkApplication() { return running ? running->gtk() : nullptr; }

}  // namespace pendra::desktop

namespace pendra::platform {

int applicationMain(int argc, char** argv, const std::shared_ptr<ApplicationDelegate>& delegate) {
    // Comes first, since changing the environment is not thread-safe and WebKit must find the
    // value when it starts.
    desktop::preferWorkingWebRenderer();
    desktop::DesktopApplication application(delegate);
    desktop::running = &application;
    char fallbackName[] = "pendra";
    int status = application.run(argc > 0 && argv[0] ? argv[0] : fallbackName);
    application.release();
    desktop::running = nullptr;
    return status;
}

// The game window's content: the command line's screen until the window is shown, then its
// size as the user resizes it.
Rect mainScreenBounds() {
    const Size screen = desktop::desktopStatusBar().screenSize();
    return Rect{0, 0, screen.width, screen.height};
}

bool openURL(const std::string& url) {
    // Null for text without a scheme; that ends in the refusal below, with an empty scheme in the
    // log.
    const char* scheme = g_uri_peek_scheme(url.c_str());
    // Refused when nothing on this desktop opens the scheme; the launch itself is reported
    // later, in the log.
    GAppInfo* handler = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    if (!handler) {
        // The URL itself is not logged: it may carry tokens.
        systemLog().write(std::string("Could not open a URL with the scheme '") +
                          (scheme ? scheme : "") + "': nothing on this desktop opens it.");
        return false;
    }
    g_object_unref(handler);
    auto& loop = mainRunLoop();
    if (loop.isMainThread()) {
        desktop::launchDefaultFor(url, scheme);
    } else {
        // Both strings are copied, since the caller's url may be gone by the time the main thread
        // gets to it. True is returned without waiting for the launch.
        loop.dispatchMain([url, scheme = std::string(scheme)] {
            desktop::launchDefaultFor(url, scheme);
        });
    }
    return true;
}

// The result can differ from the configured path, as privateFolder may put a folder of its own in
// place; callers must ask here and not read the option.
std::string temporaryDirectory() {
    const auto& options = desktop::desktopOptions();
    return desktop::privateFolder(options.temporaryDirectory.empty()
                                      ? desktop::defaultTemporaryDirectory(options.applicationId)
                                      : options.temporaryDirectory);
}

std::string documentsDirectory() {
    std::string documents = desktop::appDataDirectory() + "/Documents";
    // A folder that already exists counts as success. On failure the path is returned all the
    // same, so callers have to expect that using it can fail.
    if (g_mkdir_with_parents(documents.c_str(), 0700) != 0) {
        desktop::writeLog("Cannot create the documents folder " + documents + ".");
    }
    return documents;
}

}  // namespace pendra::platform
