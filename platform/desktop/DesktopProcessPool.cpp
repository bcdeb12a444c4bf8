/*
 * Makes and owns the WebKit context and network session behind each pool, and routes custom-scheme
 * requests back to the web view that issued them. Constructing a pool only records whether it is
 * ephemeral; the first call of context, networkSession or registerURLScheme builds the WebKit
 * objects through native(). The context gets its sandbox folders and file-page limits at that
 * moment, before a caller can start a web process with it. Persistent pools hold references to one
 * shared session.
 */
#include "platform/desktop/DesktopProcessPool.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopWebView.h"

namespace pendra::desktop {

namespace {

constexpr std::string_view kRefusedRoots[] = {"/proc", "/sys", "/dev"};

// Registered without user data, since the view is found from the request itself. A request without
// a known view is finished with an error so that its load ends rather than waits.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    DesktopWebView* view =
        DesktopWebView::fromWebKitView(webkit_uri_scheme_request_get_web_view(request));
    if (view) {
        view->startURLSchemeRequest(request);
        return;
    }
    GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED,
                                        "The request comes from no web view of this program.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The web process's sandbox shows it system folders only, yet a file-mode page's media player
// reads the app's files there itself: the bundle and the app's own folders are shown to it,
// read-only. WebKit refuses (and ends the program for) relative paths, the root and the
// kernel's folders.
void showAppFoldersToSandbox(WebKitWebContext* context) {
    for (const std::string& root : {platform::Bundle::main().bundlePath().string(),
                                    platform::documentsDirectory(),
                                    platform::temporaryDirectory()}) {
        std::error_code error;
        if (root.empty()) continue;
        // canonical resolves symbolic links, so the refusal below tests the real place, and it
        // fails for a folder that does not exist. A folder must therefore exist before the pool's
        // first use to be shown.
        const std::filesystem::path folder = std::filesystem::canonical(root, error);
        if (error || !std::filesystem::is_directory(folder, error)) continue;
        const std::string path = folder.string();
        // A refused root matches whole folder names only: "/dev" and "/dev/shm" are refused, but
        // "/devel" is kept because the character after the matched "/dev" is "e".
        const bool refused = path == "/" || std::any_of(std::begin(kRefusedRoots),
                                                        std::end(kRefusedRoots),
                                                        [&path](std::string_view refusedRoot) {
            return path.starts_with(refusedRoot) &&
                   (path.size() == refusedRoot.size() || path[refusedRoot.size()] == '/');
        });
        if (!refused) webkit_web_context_add_path_to_sandbox(context, path.c_str(), TRUE);
    }
}

// File pages may read files (an app in file mode reads its own), and WebKitGTK then lets them
// read any: the shell's web process extension refuses file URLs outside the app's folders.
void confineFilePages(WebKitWebContext* context) {
#ifdef PENDRA_WEB_EXTENSIONS_DIR
    const std::filesystem::path folder = PENDRA_WEB_EXTENSIONS_DIR;
    std::error_code error;
    if (!std::filesystem::exists(folder / "pendra-web-extension.so", error)) {
        platform::systemLog().write("File pages are not confined to the app's folders: no web "
                                    "process extension in " + folder.string() + ".");
        return;
    }
    GVariantBuilder folders;
    g_variant_builder_init(&folders, G_VARIANT_TYPE("as"));
    for (const std::string& root : {platform::Bundle::main().bundlePath().string(),
                                    platform::documentsDirectory(),
                                    platform::temporaryDirectory()}) {
        // Unlike canonical, weakly_canonical accepts a folder that does not exist yet, so one made
        // later is still in the list. The root is left out since it would cover every file.
        const std::filesystem::path path = std::filesystem::weakly_canonical(root, error);
        if (root.empty() || error || !path.is_absolute() || path == "/") continue;
        g_variant_builder_add(&folders, "s", path.c_str());
    }
    webkit_web_context_set_web_process_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_builder_end(&folders));
#else
    (void)context;
#endif
}

}  // namespace

struct DesktopProcessPool::Native {
    bool ephemeral = false;
    std::once_flag made;
    WebKitWebContext* context = nullptr;
    WebKitNetworkSession* session = nullptr;
    std::set<std::string> schemes;

    void make() {
        context = webkit_web_context_new();
        showAppFoldersToSandbox(context);
        confineFilePages(context);
        // Both branches leave the pool with a reference of its own: a new session comes with one,
        // the shared session gets an extra one. The destructor can thus release either kind in the
        // same way.
        session = ephemeral ? webkit_network_session_new_ephemeral()
                            : WEBKIT_NETWORK_SESSION(g_object_ref(sharedNetworkSession()));
    }
};

WebKitNetworkSession* DesktopProcessPool::sharedNetworkSession() {
    // The options are read once, on the first call; an empty folder found then keeps the session
    // in memory for the whole run. The static reference is not released, so the session outlives
    // the pools that use it.
    static WebKitNetworkSession* const session = [] {
        const std::string& data = desktopOptions().dataDirectory;
        if (data.empty()) return webkit_network_session_new_ephemeral();
        const std::filesystem::path root = std::filesystem::path(data) / "WebKit";
        const std::string dataDirectory = (root / "Data").string();
        const std::string cacheDirectory = (root / "Cache").string();
        WebKitNetworkSession* made =
            webkit_network_session_new(dataDirectory.c_str(), cacheDirectory.c_str());
        // Cookies are kept in memory unless asked otherwise; the phone keeps them.
        std::error_code error;
        // With "/d" as the data folder, cookies go to "/d/WebKit/Data/cookies.sqlite". SQLite
        // creates the file but not its folder, so the folder is made first.
        std::filesystem::create_directories(dataDirectory, error);
        const std::string cookies = (root / "Data" / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(
            webkit_network_session_get_cookie_manager(made), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        return made;
    }();
    return session;
}

DesktopProcessPool::DesktopProcessPool() : DesktopProcessPool(false) {}

DesktopProcessPool::DesktopProcessPool(bool ephemeral) : native_(std::make_unique<Native>()) {
    native_->ephemeral = ephemeral;
}

DesktopProcessPool::~DesktopProcessPool() {
    // Both pointers are still null when the pool was never used.
    if (native_->session) g_object_unref(native_->session);
    if (native_->context) g_object_unref(native_->context);
}

const std::shared_ptr<DesktopProcessPool>& DesktopProcessPool::ephemeralPool() {
    // The constructor taken here is private, so make_shared could not call it.
    static const std::shared_ptr<DesktopProcessPool> pool(new DesktopProcessPool(true));
    return pool;
}

DesktopProcessPool::Native& DesktopProcessPool::native() {
    std::call_once(native_->made, [this] { native_->make(); });
    return *native_;
}

WebKitWebContext* DesktopProcessPool::context() { return native().context; }

WebKitNetworkSession* DesktopProcessPool::networkSession() { return native().session; }

void DesktopProcessPool::allowSharedMemory() {
    // Web processes take the script engine's options from their environment.
    g_setenv("JSC_useSharedArrayBuffer", "true", TRUE);
}

void DesktopProcessPool::registerURLScheme(const std::string& scheme) {
    Native& pool = native();
    // A repeat for the same pool ends here, as WebKit accepts a scheme only once per context.
    if (!pool.schemes.insert(scheme).second) return;
    webkit_web_context_register_uri_scheme(pool.context, scheme.c_str(), onSchemeRequest, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(pool.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace pendra::desktop
