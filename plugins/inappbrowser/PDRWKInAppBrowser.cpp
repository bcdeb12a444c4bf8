/*
 * Carries out the web application's browser actions and turns the window's navigation callbacks
 * into events for the callback of the latest open. An open resolves its URL, picks a target and,
 * for the in-app case, builds or reuses one window, lays it out, starts the load and then shows
 * it. Closing is a round trip: closeBrowser asks the window to go, and browserExit, called once it
 * has disappeared, does the teardown. previousStatusBarStyle_ doubles as the shown flag, with -1
 * for not shown, while beforeload_ and waitForBeforeload_ carry the hold on page loads between
 * calls.
 */
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"

#include <re2/re2.h>

#include <utility>

#include "bridge/Log.h"
#include "bridge/NotificationCenter.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRPreferences.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "host/PDRViewController.h"
#include "navigation/PDRURL.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/StatusBar.h"
#include "platform/WebsiteDataStore.h"
#include "plugins/inappbrowser/PDRInAppBrowserNavigationController.h"
#include "plugins/inappbrowser/PDRInAppBrowserOptions.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"
#include "value/Utf.h"

namespace pendra {

namespace {

// Held weakly, so this global never keeps a plug-in alive; once the last one initialised is
// destroyed, getInstance returns null.
std::weak_ptr<PDRWKInAppBrowser>& lastInstance() {
    static std::weak_ptr<PDRWKInAppBrowser> instance;
    return instance;
}

// Compared in lower case, so "PageSheet" works like "pagesheet". An absent or unknown word means
// full screen.
platform::ModalPresentationStyle presentationStyle(const std::optional<std::string>& option) {
    const std::string word = option ? utf::toLowerAscii(*option) : std::string();
    if (word == "pagesheet") return platform::ModalPresentationStyle::PageSheet;
    if (word == "formsheet") return platform::ModalPresentationStyle::FormSheet;
    return platform::ModalPresentationStyle::FullScreen;
}

// Same reading as presentationStyle; an absent or unknown word means the cover-vertical
// transition.
platform::ModalTransitionStyle transitionStyle(const std::optional<std::string>& option) {
    const std::string word = option ? utf::toLowerAscii(*option) : std::string();
    if (word == "fliphorizontal") return platform::ModalTransitionStyle::FlipHorizontal;
    if (word == "crossdissolve") return platform::ModalTransitionStyle::CrossDissolve;
    return platform::ModalTransitionStyle::CoverVertical;
}

// The close button's place among the toolbar items the window lays out for these options.
int closeButtonIndex(const PDRInAppBrowserOptions& options) {
    // Must match the item lists built in the window's createViews. With lefttoright the button is
    // last: item 1 of {space, close}, or item 4 of {back, space, forward, space, close}. Otherwise
    // it is first, at 0.
    if (!options.lefttoright) return 0;
    return options.hidenavigationbuttons ? 1 : 4;
}

}  // namespace

PDRWKInAppBrowser::PDRWKInAppBrowser(const std::shared_ptr<PDRWebViewEngineProtocol>& engine)
    : PDRPlugin(engine) {}

// Defined here and not in the header because callbackIdPattern_ is a unique_ptr to RE2, which the
// header only declares; deleting it needs the full type.
PDRWKInAppBrowser::~PDRWKInAppBrowser() = default;

const ActionTable& PDRWKInAppBrowser::actionTable() {
    using Self = PDRWKInAppBrowser;
    // Built once, on first use, and linked to the base class's table. show is overloaded, and the
    // table's entry type selects the overload that takes a command reference.
    static const ActionTable table = ActionTable::of<Self>(
        {
            {"open", &Self::open},
            {"close", &Self::close},
            {"show", &Self::show},
            {"hide", &Self::hide},
            {"loadAfterBeforeload", &Self::loadAfterBeforeload},
            {"injectScriptCode", &Self::injectScriptCode},
            {"injectScriptFile", &Self::injectScriptFile},
            {"injectStyleCode", &Self::injectStyleCode},
            {"injectStyleFile", &Self::injectStyleFile},
        },
        &PDRPlugin::actionTable());
    return table;
}

std::shared_ptr<PDRWKInAppBrowser> PDRWKInAppBrowser::getInstance() {
    return lastInstance().lock();
}

// Puts the state back to "nothing shown, no hold on loads" and makes this the instance that
// getInstance finds. If no shared_ptr owns the plug-in, the lock gives null and getInstance finds
// none.
void PDRWKInAppBrowser::pluginInitialize() {
    previousStatusBarStyle_ = -1;
    callbackIdPattern_.reset();
    beforeload_.clear();
    waitForBeforeload_ = false;
    lastInstance() = std::static_pointer_cast<PDRWKInAppBrowser>(weak_from_this().lock());
}

void PDRWKInAppBrowser::onReset() { closeBrowser(); }

// Without a command delegate the result is dropped silently.
void PDRWKInAppBrowser::sendResult(const PDRPluginResult& result,
                                   const std::optional<std::string>& callbackId) {
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, callbackId);
}

// Goes to the callback of the latest open. keepCallback must stay true while more events can
// follow; the "exit" event passes false because it ends the series.
void PDRWKInAppBrowser::sendEvent(Dictionary event, unsigned status, bool keepCallback) {
    auto result = PDRPluginResult::resultWithStatusMessageAsDictionary(status, std::move(event));
    result.setKeepCallbackAsBool(keepCallback);
    sendResult(result, callbackId_);
}

std::optional<std::string> PDRWKInAppBrowser::resolveURL(const std::string& text) const {
    const auto url = PDRURL::parse(text);
    if (!url) return std::nullopt;
    // An absolute URL is returned exactly as written. Anything else, such as "help/index.html", is
    // resolved against the address of the page in the main web view.
    if (url->scheme()) return text;
    auto engine = webViewEngine();
    const std::string base = engine ? engine->URL() : std::string();
    return PDRURL::resolve(base, text);
}

bool PDRWKInAppBrowser::isSystemUrl(const std::string& url) const {
    auto delegate = commandDelegate();
    const std::string appStoreHost =
        delegate ? pendraAppStoreHost(delegate->settings()) : kDefaultAppStoreHost;
    const auto parsed = PDRURL::parse(url);
    return parsed && parsed->host() && *parsed->host() == appStoreHost;
}

void PDRWKInAppBrowser::open(const PDRInvokedUrlCommand& command) {
    const Value url = command.argumentAtIndex(0, Value(), ArgumentKind::String);
    std::string target =
        command.argumentAtIndex(1, Value("_self"), ArgumentKind::String).asString();
    const std::string options =
        command.argumentAtIndex(2, Value(""), ArgumentKind::String).asString();
    // Stored before the arguments are checked, so from here on events go to this call's callback,
    // even when a window from an earlier open is still up.
    callbackId_ = command.callbackId();

    // A missing or non-string URL is answered with an error and nothing is opened.
    if (!url.isString()) {
        auto result = PDRPluginResult::resultWithStatusMessageAsString(
            PDRCommandStatus_ERROR, "incorrect number of arguments");
        result.setKeepCallbackAsBool(true);
        sendResult(result, command.callbackId());
        return;
    }

    if (const auto absolute = resolveURL(url.asString())) {
        // An app store address overrides the target the caller asked for, so even "_self" goes to
        // the system.
        if (isSystemUrl(*absolute)) target = "_system";
        if (target == "_self") {
            openInPendraWebView(*absolute, options);
        } else if (target == "_system") {
            openInSystem(*absolute);
        } else {
            // Every target other than "_self" and "_system" lands here, "_blank" and made-up names
            // included.
            openInInAppBrowser(*absolute, options);
        }
    } else {
        logLine("IAB.open() called with '" + logExcerpt(url.asString()) +
                "', which is not a URL; nothing is loaded.");
    }

    // OK means the call was handled, not that a page loaded: it is also sent when the text was not
    // a URL. The callback is kept because the browser's events use it later.
    auto result = PDRPluginResult::resultWithStatus(PDRCommandStatus_OK);
    result.setKeepCallbackAsBool(true);
    sendResult(result, command.callbackId());
}

// The options have no effect here; they describe the separate window. Without an engine nothing is
// loaded.
void PDRWKInAppBrowser::openInPendraWebView(const std::string& url, const std::string& options) {
    (void)options;
    if (auto engine = webViewEngine()) engine->loadRequest(platform::URLRequest(url));
}

void PDRWKInAppBrowser::openInSystem(const std::string& url) {
    // The notification is posted only when the system did not take the URL. After its observers
    // have run, the URL is tried once more and that result is not looked at.
    if (platform::openURL(url)) return;
    NotificationCenter::defaultCenter().post(PDRPluginHandleOpenURLNotification, nullptr,
                                             Value(url));
    platform::openURL(url);
}

void PDRWKInAppBrowser::openInInAppBrowser(const std::string& url, const std::string& options) {
    const PDRInAppBrowserOptions browserOptions = PDRInAppBrowserOptions::parseOptions(options);
    auto& dataStore = platform::defaultWebsiteDataStore();

    if (browserOptions.cleardata) {
        // The removal reports back through a callback, by which time the plug-in or the window may
        // be gone, hence the weak pointer and the checks. A window that still exists gets a new
        // process pool in its configuration.
        std::weak_ptr<PDRWKInAppBrowser> weak =
            std::static_pointer_cast<PDRWKInAppBrowser>(shared_from_this());
        dataStore.removeAllDataModifiedSince(0, [weak] {
            logLine("Removed all WKWebView data");
            auto self = weak.lock();
            if (!self || !self->inAppBrowserViewController_) return;
            if (const auto& configuration = self->inAppBrowserViewController_->configuration()) {
                configuration->processPool = platform::createProcessPool();
            }
        });
    }
    // Both options delete cookies. clearcache wins when both are set: sessionOnly is then false
    // and every cookie goes, while clearsessioncache alone spares the persistent ones.
    if (browserOptions.clearcache || browserOptions.clearsessioncache) {
        const bool sessionOnly = !browserOptions.clearcache;
        dataStore.getAllCookies([sessionOnly](std::vector<platform::HTTPCookie> cookies) {
            auto& store = platform::defaultWebsiteDataStore();
            for (const auto& cookie : cookies) {
                if (!sessionOnly || cookie.isSessionOnly()) store.deleteCookie(cookie, {});
            }
        });
    }

    // A window lives until browserExit drops it, so an open in the meantime reuses it. What
    // createViews took from the first options, such as toolbarcolor, then stays; only the calls
    // below apply the new ones.
    if (!inAppBrowserViewController_) {
        auto delegate = commandDelegate();
        inAppBrowserViewController_ = PDRWKInAppBrowserViewController::create(
            browserOptions, delegate ? delegate->settings() : Dictionary());
        inAppBrowserViewController_->setNavigationDelegate(
            std::static_pointer_cast<PDRWKInAppBrowser>(shared_from_this()));
        // The app's own view controller decides about rotation if it can; otherwise the window
        // falls back to its own defaults.
        if (auto orientation =
                std::dynamic_pointer_cast<PDRScreenOrientationDelegate>(viewController())) {
            inAppBrowserViewController_->setOrientationDelegate(orientation);
        }
    }
    auto& window = *inAppBrowserViewController_;

    // Each call returns at once when its bar is already in the wanted state. Otherwise it sizes
    // the web view by whether the other bar is visible, so the two calls together end with the
    // right height.
    window.showLocationBar(browserOptions.location);
    window.showToolBar(browserOptions.toolbar, browserOptions.toolbarposition);
    // Either option alone rebuilds the button: a colour without a caption gives the standard
    // "done" item in that colour.
    if (browserOptions.closebuttoncaption || browserOptions.closebuttoncolor) {
        window.setCloseButtonTitle(browserOptions.closebuttoncaption,
                                   browserOptions.closebuttoncolor,
                                   closeButtonIndex(browserOptions));
    }
    // Set before show, which copies both styles to the navigation controller it presents.
    window.modalPresentationStyle = presentationStyle(browserOptions.presentationstyle);
    window.modalTransitionStyle = transitionStyle(browserOptions.transitionstyle);

    if (browserOptions.disallowoverscroll && window.webView()) {
        if (auto* scrollView = window.webView()->scrollView()) scrollView->bounces = false;
    }

    // An absent value means "yes" and an empty one means off. Both fields must be set before
    // navigateTo, because the decision on that first load already reads them: with "yes", even the
    // opening URL is held and reported as "beforeload".
    beforeload_ = browserOptions.beforeload.value_or("yes");
    waitForBeforeload_ = !beforeload_.empty();

    window.navigateTo(url);
    // A hidden browser still loads its page; a later "show" action presents it.
    if (!browserOptions.hidden) show(nullptr, false);
}

void PDRWKInAppBrowser::show(const PDRInvokedUrlCommand& command) { show(&command, false); }

void PDRWKInAppBrowser::show(const PDRInvokedUrlCommand* command, bool noAnimate) {
    (void)command;
    if (!inAppBrowserViewController_) {
        logLine("Tried to show IAB after it was closed.");
        return;
    }
    // Any value but -1 means the browser is shown or about to be.
    if (previousStatusBarStyle_ != -1) {
        logLine("Tried to show IAB while already shown");
        return;
    }

    // Saved before the presentation is queued, so a second show that arrives before the queued
    // step runs is refused.
    previousStatusBarStyle_ = platform::statusBar().style();
    auto window = inAppBrowserViewController_;
    // The navigation controller is what gets presented, with the window as its root, so the
    // presentation settings are copied onto it. The window becomes the presentation delegate so
    // that it learns of a sheet the user swipes away.
    auto navigation = std::make_shared<PDRInAppBrowserNavigationController>();
    navigation->setRootViewController(window);
    navigation->setOrientationDelegate(window);
    navigation->navigationBarHidden = true;
    navigation->modalPresentationStyle = window->modalPresentationStyle;
    navigation->modalTransitionStyle = window->modalTransitionStyle;
    navigation->setPresentationControllerDelegate(window);

    std::weak_ptr<PDRWKInAppBrowser> weak =
        std::static_pointer_cast<PDRWKInAppBrowser>(shared_from_this());
    const bool animated = !noAnimate;
    // The block holds the navigation controller strongly, since nothing else owns it until it is
    // presented. The browser may have been closed before the block runs, so that is checked again.
    platform::mainRunLoop().dispatchMain([weak, navigation, animated] {
        auto self = weak.lock();
        if (!self || !self->inAppBrowserViewController_) return;
        if (!self->tmpWindow_) {
            self->tmpWindow_ = platform::createWindow(platform::mainScreenBounds());
        }
        // A new, empty root controller in a window of its own presents the browser, which leaves
        // the app's controllers alone. The window is made visible first, because a controller can
        // only present from a window on screen.
        auto root = std::make_shared<platform::ViewController>();
        self->tmpWindow_->setRootViewController(root);
        self->tmpWindow_->setWindowLevel(platform::Window::kWindowLevelNormal);
        self->tmpWindow_->makeKeyAndVisible();
        root->presentViewController(navigation, animated);
    });
}

void PDRWKInAppBrowser::hide(const PDRInvokedUrlCommand& command) {
    (void)command;
    // The separate window goes in every case, so touches reach the main web view again. Its
    // root controller presents the browser and must outlive the dismissal below.
    std::shared_ptr<platform::ViewController> presenting;
    if (tmpWindow_) {
        presenting = tmpWindow_->rootViewController();
        tmpWindow_->setHidden(true);
        tmpWindow_.reset();
    }
    if (!inAppBrowserViewController_) {
        logLine("Tried to hide IAB after it was closed.");
        return;
    }
    if (previousStatusBarStyle_ == -1) {
        logLine("Tried to hide IAB while already hidden");
        return;
    }

    std::weak_ptr<PDRWKInAppBrowser> weak =
        std::static_pointer_cast<PDRWKInAppBrowser>(shared_from_this());
    platform::mainRunLoop().dispatchMain([weak, presenting] {
        auto self = weak.lock();
        if (!self || !self->inAppBrowserViewController_) return;
        // Allows show again. No exit is marked here, so unless a close came before, the window and
        // its page survive the dismissal.
        self->previousStatusBarStyle_ = -1;
        if (auto presenter = self->inAppBrowserViewController_->presentingViewController()) {
            // Held until the dismissal has ended, which tells the browser it has disappeared.
            presenter->dismissViewControllerAnimated(true, [presenting] {});
        }
    });
}

void PDRWKInAppBrowser::close(const PDRInvokedUrlCommand& command) {
    (void)command;
    closeBrowser();
}

void PDRWKInAppBrowser::closeBrowser() {
    if (!inAppBrowserViewController_) {
        logLine("IAB.close() called but it was already closed.");
        return;
    }
    // Only starts the closing. inAppBrowserViewController_ stays set until the window has
    // disappeared and calls browserExit.
    inAppBrowserViewController_->close();
}

// The end of every close. "exit" is sent first, while callbackId_ still exists; clearing it then
// silences didFinishNavigation and didFailNavigation for anything that arrives during the
// teardown.
void PDRWKInAppBrowser::browserExit() {
    if (callbackId_) {
        sendEvent(Dictionary{{"type", "exit"}}, PDRCommandStatus_OK, false);
        callbackId_.reset();
    }

    // The member is emptied before the teardown, so code called back from it sees no browser,
    // while the local pointer keeps the window alive to the end of the block.
    if (auto window = std::exchange(inAppBrowserViewController_, nullptr)) {
        if (const auto& configuration = window->configuration()) {
            configuration->userContentController->removeScriptMessageHandler(
                PDRWKInAppBrowserViewController::kMessageHandlerName);
        }
        window->setConfiguration(nullptr);
        // Loading stops before the view and its delegates are detached. With the web view set to
        // null afterwards, the window's navigation methods do nothing.
        if (const auto& webView = window->webView()) {
            webView->stopLoading();
            webView->removeFromSuperview();
            webView->setUIDelegate({});
            webView->setNavigationDelegate({});
        }
        window->setWebView(nullptr);
        window->setNavigationDelegate({});
    }

    if (tmpWindow_) {
        tmpWindow_->setHidden(true);
        tmpWindow_.reset();
    }

    // The saved style is put back only if the browser was shown; -1 is a marker and never a style
    // to apply.
    if (platform::featureVersionAtLeast(platform::currentDevice(), 7.0) &&
        previousStatusBarStyle_ != -1) {
        platform::statusBar().setStyle(previousStatusBarStyle_);
    }
    previousStatusBarStyle_ = -1;
}

void PDRWKInAppBrowser::loadAfterBeforeload(const PDRInvokedUrlCommand& command) {
    // Only logged: the call still goes on and loads the URL.
    if (beforeload_.empty()) {
        logLine("unexpected loadAfterBeforeload called without feature beforeload=get|post");
    }
    if (!inAppBrowserViewController_) {
        logLine("Tried to invoke loadAfterBeforeload on IAB after it was closed.");
        return;
    }
    const Value url = command.argumentAtIndex(0, Value(), ArgumentKind::String);
    if (!url.isString()) {
        logLine("loadAfterBeforeload called with nil argument, ignoring.");
        return;
    }
    const auto parsed = PDRURL::parse(url.asString());
    // The URL must be absolute here; unlike in open, a relative one is not resolved but ignored.
    if (!parsed || !parsed->scheme()) {
        logLine("loadAfterBeforeload called with '" + logExcerpt(url.asString()) +
                "', which is not a URL; ignoring.");
        return;
    }
    // Lowered before navigateTo so that the load it starts passes the check in
    // decidePolicyForNavigationAction, which then raises the flag again. One answer therefore
    // releases one load.
    waitForBeforeload_ = false;
    inAppBrowserViewController_->navigateTo(url.asString());
}

// Decides each load and calls decisionHandler exactly once on every path. With beforeload "yes", a
// tapped link is refused and reported as "beforeload"; the application answers with
// loadAfterBeforeload, and the same URL comes through a second time, is reported as "loadstart"
// and is allowed.
void PDRWKInAppBrowser::decidePolicyForNavigationAction(
    platform::WebView& webView, const platform::NavigationAction& action,
    std::function<void(bool allow)> decisionHandler) {
    const std::string& url = action.request.url;
    // A load inside a frame has a URL different from the main document's, so it is neither held
    // for beforeload nor reported as "loadstart".
    const bool isTopLevelNavigation = url == action.mainDocumentURL;
    bool shouldStart = true;
    bool useBeforeLoad = false;

    // "post" yields an error event, after which the load is treated as if beforeload were off.
    // "yes" holds top-level loads of any method, "get" only those made with GET.
    if (beforeload_ == "post") {
        logLine("beforeload doesn't yet support POST requests");
        sendEvent(Dictionary{{"type", "loaderror"},
                             {"url", url},
                             {"code", "-1"},
                             {"message", "beforeload doesn't yet support POST requests"}},
                  PDRCommandStatus_ERROR, true);
    } else if (isTopLevelNavigation &&
               (beforeload_ == "yes" ||
                (beforeload_ == "get" && action.request.httpMethod == "GET"))) {
        useBeforeLoad = true;
    }

    if (useBeforeLoad && waitForBeforeload_) {
        sendEvent(Dictionary{{"type", "beforeload"}, {"url", url}}, PDRCommandStatus_OK, true);
        decisionHandler(false);
        return;
    }

    const auto parsed = PDRURL::parse(url);
    const auto& scheme = parsed ? parsed->scheme() : std::nullopt;
    // Store links are handed to the system and refused here, without a "loadstart" event.
    if (scheme && (*scheme == "itms-appss" || *scheme == "itms-apps")) {
        webView.stopLoading();
        openInSystem(url);
        shouldStart = false;
    } else if (callbackId_ && isTopLevelNavigation) {
        sendEvent(Dictionary{{"type", "loadstart"}, {"url", url}}, PDRCommandStatus_OK, true);
    }

    // Raised again after the released load, so the next top-level navigation is held in its turn.
    if (useBeforeLoad) waitForBeforeload_ = true;

    if (!shouldStart) {
        decisionHandler(false);
    } else if (!action.hasTargetFrame) {
        // A link that asks for a new window has no target frame. The request is loaded in this
        // same web view and the original navigation is refused.
        webView.loadRequest(action.request);
        decisionHandler(false);
    } else {
        decisionHandler(true);
    }
}

void PDRWKInAppBrowser::didStartProvisionalNavigation(platform::WebView& webView) {
    (void)webView;
    logLine("didStartProvisionalNavigation");
}

// The web view may have no address yet, for instance when its first load failed; the URL the
// window last recorded is used then.
std::string PDRWKInAppBrowser::pageURL(platform::WebView& webView) const {
    std::string url = webView.URL();
    if (url.empty() && inAppBrowserViewController_) {
        url = inAppBrowserViewController_->currentURL().value_or(std::string());
    }
    return url;
}

void PDRWKInAppBrowser::didFinishNavigation(platform::WebView& webView) {
    if (!callbackId_) return;
    sendEvent(Dictionary{{"type", "loadstop"}, {"url", pageURL(webView)}}, PDRCommandStatus_OK,
              true);
}

// Sent with an error status but with the callback kept, because the browser stays open and later
// loads are still reported.
void PDRWKInAppBrowser::didFailNavigation(platform::WebView& webView,
                                          const platform::NavigationError& error) {
    if (!callbackId_) return;
    sendEvent(Dictionary{{"type", "loaderror"},
                         {"url", pageURL(webView)},
                         {"code", error.code},
                         {"message", error.localizedDescription}},
              PDRCommandStatus_ERROR, true);
}

void registerInappbrowserPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PDRWKInAppBrowser>("PDRWKInAppBrowser");
}

}  // namespace pendra
