#pragma once

#include <memory>
#include <string>

#include "platform/WebView.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace pendra::desktop {

// One WebKit web context and its network session: web views made with the same pool share
// their web processes. Every persistent pool uses the one shared network session, as every
// process pool on the phone uses the default data store: cookies and website data are the
// same for all of them. The WebKit objects are made on first use, so a pool
// may be created on any thread and before the desktop options are set; they are used on the
// main thread only.
class DesktopProcessPool : public platform::ProcessPool {
public:
    // Persistent: uses the shared network session.
    DesktopProcessPool();
    ~DesktopProcessPool() override;

    DesktopProcessPool(const DesktopProcessPool&) = delete;
    DesktopProcessPool& operator=(const DesktopProcessPool&) = delete;

    // For configurations that name no desktop pool: one process-wide pool that keeps nothing on
    // disk, so it never competes with the shared pool for the data directory.
    static const std::shared_ptr<DesktopProcessPool>& ephemeralPool();

    // The persistent session of every pool but the ephemeral one: website data and cookies
    // below the data directory of the desktop options (in memory only when it is empty). Made
    // on first use, on the main thread; kept for the rest of the run.
    [[nodiscard]] static WebKitNetworkSession* sharedNetworkSession();

    [[nodiscard]] WebKitWebContext* context();
    [[nodiscard]] WebKitNetworkSession* networkSession();

    // Sends requests of the scheme to the scheme handler of the web view that makes them.
    // Once per pool and scheme; the scheme is secure and CORS-enabled, so fetch and XHR work.
    void registerURLScheme(const std::string& scheme);

    // Lets the script engine of web processes started from now on offer SharedArrayBuffer.
    // WebKitGTK isolates no custom-scheme page itself, so pages the app isolates with their
    // headers would otherwise go without it. Process-wide and for good.
    static void allowSharedMemory();

private:
    struct Native;
    explicit DesktopProcessPool(bool ephemeral);
    Native& native();

    std::unique_ptr<Native> native_;
};

}  // namespace pendra::desktop
