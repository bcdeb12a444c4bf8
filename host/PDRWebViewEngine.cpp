/*
 * Runs the main web view. A placeholder view is created first, and pluginInitialize replaces it
 * with one built from the settings; later calls act on whichever view engineWebView_ holds. The
 * scheme setting picks one of two modes, recorded in pdrIsFileScheme_ and PDR_ASSETS_URL_: pages
 * load straight from file URLs, or file URLs are rewritten to app-scheme URLs that a scheme
 * handler serves. Script messages become commands on the host's queue, and navigations are put to
 * the plug-ins before a default policy decides. A failed load leads to the host's error page, and
 * a return to the foreground reloads a view that has lost its page.
 */
#include "host/PDRWebViewEngine.h"

#include <utility>
#include <vector>

#include "bridge/HtmlText.h"
#include "bridge/JSONSerialize.h"
#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPreferences.h"
#include "host/PDRAppInfo.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "host/PDRURLSchemeHandler.h"
#include "host/PDRWebViewProcessPoolFactory.h"
#include "host/PDRWebViewUIDelegate.h"
#include "host/PDRWebViewWeakScriptMessageHandler.h"
#include "js/PendraScript.h"
#include "navigation/PDRURL.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "value/Utf.h"

namespace pendra {

namespace {

// Serves both as the registry key of this engine and as the name the error page shows when the
// plug-in has no class name.
constexpr const char* kEngineClassName = "PDRWebViewEngine";
// Stands in when the configured scheme is malformed or is one the web view already handles itself.
constexpr const char* kFallbackAppScheme = "app";
constexpr const char* kDefaultHostname = "localhost";

// Plain range checks do not depend on the locale, and they accept negative char values such as
// UTF-8 bytes, for which isalpha is undefined.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isURLScheme(const std::string& scheme) {
    // The empty check must come first because scheme[0] is read next. The first character has a
    // stricter rule than the rest: "app2" passes, "2app" does not.
    if (scheme.empty() || !isAsciiLetter(scheme[0])) return false;
    for (char c : scheme) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// A plain host name: letters, digits, '-' and '.'.
bool isHostName(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        // A colon is refused, so a value with a port such as "localhost:8080" fails as a whole.
        // Quotes are refused too, which the script built in pluginInitialize relies on.
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-' && c != '.') return false;
    }
    return true;
}

bool isFileURL(const PDRURL& url) {
    return url.scheme() && utf::toLowerAscii(*url.scheme()) == "file";
}

// A URL of the scheme the app is served from; assetsURL is "scheme://host" in that mode.
bool isAppSchemeURL(const std::string& url, const std::optional<std::string>& assetsURL) {
    // In file mode there is no assets URL, so no URL qualifies. In the other mode only the schemes
    // are compared; the host plays no part.
    if (!assetsURL) return false;
    auto base = PDRURL::parse(*assetsURL);
    auto parsed = PDRURL::parse(url);
    return base && parsed && base->scheme() && parsed->scheme() &&
           utf::toLowerAscii(*base->scheme()) == utf::toLowerAscii(*parsed->scheme());
}

std::string mediaTypesMessage() {
    return "Invalid \"MediaTypesRequiringUserActionForPlayback\" was detected. Fallback to "
           "default value of \"all\" types.";
}

// The script runtime in every page of the main web view before the page's own scripts, so a
// page needs no copy of pendra.js; a copy it still includes finds the runtime and stops. The
// services the app maps go first: the runtime reads them once and removes the global.
void addScriptRuntime(platform::UserContentController& controller,
                      const std::optional<std::vector<std::string>>& services) {
    // No list leaves the global unset, while an empty list sets it to an empty array, so the
    // runtime can tell the two apart.
    if (services) {
        Array names;
        for (const auto& name : *services) names.emplace_back(name);
        controller.addUserScript(platform::UserScript{
            "window.__pendraServices = " + pdr_JSONString(names).value_or("[]") + ";", true,
            true});
    }
    controller.addUserScript(platform::UserScript{std::string(pendraScript()), true, true});
}

}  // namespace

std::shared_ptr<PDRWebViewEngine> PDRWebViewEngine::create(const platform::Rect& frame) {
    // The engine must be owned by a shared_ptr from the start, because pluginInitialize calls
    // shared_from_this.
    auto engine = std::make_shared<PDRWebViewEngine>();
    engine->initWithFrame(frame);
    return engine->engineWebView_ ? engine : nullptr;
}

void registerHostEngineClasses(PDRPluginRegistry& registry) {
    registry.registerEngineClass(kEngineClassName,
                                 [](const platform::Rect& frame) -> std::shared_ptr<PDRPlugin> {
                                     return PDRWebViewEngine::create(frame);
                                 });
}

void PDRWebViewEngine::initWithFrame(const platform::Rect& frame) {
    // The settings are not consulted yet, so this view gets a default configuration. A web view's
    // configuration is fixed once the view exists, which is why pluginInitialize makes a second
    // view and takes over only the frame of this one.
    engineWebView_ = platform::createWebView(frame, platform::WebViewConfiguration{});
}

const ActionTable& PDRWebViewEngine::actionTable() {
    // Built on the first call and shared by all instances.
    static const ActionTable table = ActionTable::of<PDRWebViewEngine>(
        {{"allowsBackForwardNavigationGestures",
          &PDRWebViewEngine::allowsBackForwardNavigationGestures}},
        &PDRPlugin::actionTable());
    return table;
}

void PDRWebViewEngine::allowsBackForwardNavigationGestures(const PDRInvokedUrlCommand& command) {
    if (!engineWebView_) return;
    const Value first = command.argumentAtIndex(0);
    // An argument that is not a number turns the gestures off, just as 0 does; 1 turns them on.
    engineWebView_->setAllowsBackForwardNavigationGestures(first.isNumber() &&
                                                           first.numberValue() != 0);
}

// Set-up ----------------------------------------------------------------------------------------

void PDRWebViewEngine::pluginInitialize() {
    auto host = viewController();
    auto delegate = commandDelegate();
    const Dictionary settings = delegate ? delegate->settings()
                                : host   ? host->settings()
                                         : Dictionary();

    auto scheme = pendraStringSettingForKey(settings, "scheme");
    // A missing scheme means file mode too. In that mode appScheme and PDR_ASSETS_URL_ stay empty,
    // and the steps below test those to skip the scheme handler and the assets script.
    pdrIsFileScheme_ = !scheme || *scheme == "file";
    std::optional<std::string> appScheme;
    if (!pdrIsFileScheme_) {
        // Both values end up in a URL and in a script: only well-formed ones are used.
        if (!isURLScheme(*scheme)) {
            logLine("The \"scheme\" preference \"" + *scheme +
                    "\" is not a valid URL scheme; using \"" + kFallbackAppScheme + "\".");
            appScheme = kFallbackAppScheme;
        } else if (platform::webViewHandlesURLScheme(*scheme)) {
            appScheme = kFallbackAppScheme;
        } else {
            appScheme = *scheme;
        }
        // The host gets the scheme in use after any fallback, not the raw preference.
        if (host) host->setAppScheme(appScheme);
        std::string hostname =
            pendraStringSettingForKey(settings, "hostname").value_or(kDefaultHostname);
        if (!isHostName(hostname)) {
            logLine("The \"hostname\" preference \"" + hostname +
                    "\" is not a valid host name; using \"" + kDefaultHostname + "\".");
            hostname = kDefaultHostname;
        }
        PDR_ASSETS_URL_ = *appScheme + "://" + hostname;
    }

    // The web view holds its delegates weakly, so this member is what keeps the UI delegate alive.
    uiDelegate_ =
        std::make_shared<PDRWebViewUIDelegate>(mainInfoPlist().bundleDisplayName().value_or(""));
    uiDelegate_->setAllowNewWindows(pendraBoolSettingForKey(settings, "AllowNewWindows", false));

    auto self = std::static_pointer_cast<PDRWebViewEngine>(shared_from_this());
    auto contentController = std::make_shared<platform::UserContentController>();
    // The weak wrapper breaks an ownership loop: the engine holds the view, the view its content
    // controller, and the controller its handlers. Registering the engine directly would keep all
    // of them alive.
    contentController->addScriptMessageHandler(
        std::make_shared<PDRWebViewWeakScriptMessageHandler>(
            std::weak_ptr<platform::ScriptMessageHandler>(self)),
        kScriptMessageHandlerName);
    if (PDR_ASSETS_URL_) {
        // The value goes between single quotes without escaping, which works because the scheme
        // and host checks above let no quote or backslash through. It is added ahead of the
        // runtime script so that the global is already set when that script runs.
        contentController->addUserScript(platform::UserScript{
            "window.PDR_ASSETS_URL = '" + *PDR_ASSETS_URL_ + "';", true, true});
    }
    addScriptRuntime(*contentController, host ? host->serviceNames() : std::nullopt);

    // The content controller and the scheme handler have to be in the configuration before
    // createWebView is called; they cannot be added to it for an existing view.
    platform::WebViewConfiguration configuration = createConfigurationFromSettings(settings);
    configuration.userContentController = contentController;
    if (appScheme) {
        schemeHandler_ = std::make_shared<PDRURLSchemeHandler>(host);
        configuration.setURLSchemeHandler(schemeHandler_, *appScheme);
    }

    const platform::Rect frame = engineWebView_ ? engineWebView_->frame : platform::Rect{};
    auto webView = platform::createWebView(frame, configuration);
    // On failure the placeholder stays in engineWebView_, without delegates from here and without
    // the foreground observer.
    if (!webView) {
        logLine("ERROR: The web view could not be created.");
        return;
    }
    webView->setUIDelegate(uiDelegate_);
    if (auto userAgent = pendraStringSettingForKey(settings, "OverrideUserAgent")) {
        webView->setCustomUserAgent(*userAgent);
    }
    // From here on the placeholder is replaced. A pointer taken from engineWebView() earlier still
    // refers to the old view.
    engineWebView_ = webView;

    // The host's UI delegate, when there is one, takes the place of the engine's own, which was
    // set above as the default.
    if (auto hostUIDelegate = host ? host->webViewUIDelegate() : nullptr) {
        webView->setUIDelegate(hostUIDelegate);
    }
    auto hostNavigationDelegate = host ? host->webViewNavigationDelegate() : nullptr;
    // With a navigation delegate from the host, the view no longer calls the engine's navigation
    // methods. The plug-in votes, page notifications and error page then happen only if the host's
    // delegate passes the calls on.
    webView->setNavigationDelegate(hostNavigationDelegate
                                       ? hostNavigationDelegate
                                       : std::shared_ptr<platform::NavigationDelegate>(self));

    // This acts on engineWebView_, so it must follow the assignment above or it would change the
    // placeholder.
    updateSettings(settings);

    logLine("PDRWebViewEngine will reload WKWebView if required on resume");
    // The callback captures a bare this, so the observation must not outlive the engine; its token
    // is kept in foregroundObservation_.
    foregroundObservation_ = NotificationCenter::defaultCenter().addObserver(
        UIApplicationWillEnterForegroundNotification, nullptr,
        [this](const Notification&) { onAppWillEnterForeground(); });
    logLine("Using WKWebView");
}

// Covers only what must be decided before the view exists. It changes no member, and it leaves the
// content controller and scheme handler to pluginInitialize.
platform::WebViewConfiguration PDRWebViewEngine::createConfigurationFromSettings(
    const Dictionary& settings) const {
    platform::WebViewConfiguration configuration;
    configuration.processPool = PDRWebViewProcessPoolFactory::sharedFactory().sharedProcessPool();
    // The seam leaves the name empty; a new configuration on the phone carries this one.
    configuration.applicationNameForUserAgent = kDefaultApplicationNameForUserAgent;

    configuration.allowsInlineMediaPlayback =
        pendraBoolSettingForKey(settings, "AllowInlineMediaPlayback", false);

    auto mediaTypes =
        pendraStringSettingForKey(settings, "MediaTypesRequiringUserActionForPlayback");
    // Comparing an empty optional with a string gives false, so a missing setting falls through to
    // the last branch. The match is case-sensitive: "Audio" also ends up as All.
    if (mediaTypes == "none") {
        configuration.mediaTypesRequiringUserActionForPlayback = platform::MediaTypes::None;
    } else if (mediaTypes == "audio") {
        configuration.mediaTypesRequiringUserActionForPlayback = platform::MediaTypes::Audio;
    } else if (mediaTypes == "video") {
        configuration.mediaTypesRequiringUserActionForPlayback = platform::MediaTypes::Video;
    } else if (mediaTypes == "all") {
        configuration.mediaTypesRequiringUserActionForPlayback = platform::MediaTypes::All;
    } else {
        logLine(mediaTypesMessage());
        configuration.mediaTypesRequiringUserActionForPlayback = platform::MediaTypes::All;
    }

    configuration.suppressesIncrementalRendering =
        pendraBoolSettingForKey(settings, "SuppressesIncrementalRendering", false);

    bool airPlay = pendraBoolSettingForKey(settings, "MediaPlaybackAllowsAirPlay", true);
    // When both keys are present this one wins: false under the first and true here gives true.
    // The first key counts only when this one is absent.
    if (pendraSettingForKey(settings, "AllowsAirPlayForMediaPlayback")) {
        airPlay = pendraBoolSettingForKey(settings, "AllowsAirPlayForMediaPlayback", true);
    }
    configuration.allowsAirPlayForMediaPlayback = airPlay;

    // A custom user agent replaces the whole string, so nothing is appended when one is set.
    // Otherwise "MyApp/2" gives "Mobile/15E148 MyApp/2".
    if (!pendraSettingForKey(settings, "OverrideUserAgent")) {
        if (auto append = pendraStringSettingForKey(settings, "AppendUserAgent")) {
            configuration.applicationNameForUserAgent =
                configuration.applicationNameForUserAgent + " " + *append;
        }
    }

    // A missing or different value leaves the platform's own default mode in place.
    auto contentMode = pendraStringSettingForKey(settings, "PreferredContentMode");
    if (contentMode == "mobile") {
        configuration.preferredContentMode = platform::ContentMode::Mobile;
    } else if (contentMode == "desktop") {
        configuration.preferredContentMode = platform::ContentMode::Desktop;
    }
    return configuration;
}

// Applies the settings that can change on a live view, both at set-up and when a plug-in sends
// preferences. Keys missing from the dictionary mostly go back to their defaults: one holding only
// MinimumFontSize also turns the back/forward gestures off, even if a page turned them on through
// the action.
void PDRWebViewEngine::updateSettings(const Dictionary& settings) {
    if (!engineWebView_) return;
    platform::WebView& webView = *engineWebView_;
    webView.setMinimumFontSize(pendraFloatSettingForKey(settings, "MinimumFontSize", 0.0));
    if (platform::ScrollView* scrollView = webView.scrollView()) {
        // Without this setting, bounces keeps whatever value it has.
        if (pendraBoolSettingForKey(settings, "DisallowOverscroll", false)) {
            scrollView->bounces = false;
        }
        scrollView->decelerationRate =
            pendraStringSettingForKey(settings, "WKWebViewDecelerationSpeed") == "fast"
                ? platform::ScrollView::kDecelerationRateFast
                : platform::ScrollView::kDecelerationRateNormal;
    }
    webView.setAllowsBackForwardNavigationGestures(
        pendraBoolSettingForKey(settings, "AllowBackForwardNavigationGestures", false));
    webView.setAllowsLinkPreview(
        pendraBoolSettingForKey(settings, "Allow3DTouchLinkPreview", true));
}

// Translates the dictionary into the typed form and hands it on. A refused key does not stop the
// rest: preferences in the same dictionary still apply, unless their value is not itself a
// dictionary.
void PDRWebViewEngine::updateWithInfo(const Dictionary& info) {
    UpdateInfo typed;
    // Handlers and delegates are objects, which a Value cannot hold: they come through the
    // typed form. Say so instead of dropping them without a word.
    for (const char* key : {kPDRWebViewEngineScriptMessageHandlers,
                            kPDRWebViewEngineWKNavigationDelegate, kPDRWebViewEngineWKUIDelegate}) {
        if (info.find(key)) {
            logLine(std::string("ERROR: updateWithInfo: '") + key +
                    "' takes objects, which a dictionary cannot carry; it was ignored. Pass "
                    "them through PDRWebViewEngine::UpdateInfo.");
        }
    }
    const Value* preferences = info.find(kPDRWebViewEngineWebViewPreferences);
    if (preferences && preferences->isDictionary()) {
        typed.webViewPreferences = preferences->asDictionary();
    }
    updateWithInfo(typed);
}

// An empty field means "leave as it is", so one delegate can be replaced without touching the
// other, but none can be cleared this way. Installing a navigation delegate takes navigation
// callbacks away from the engine.
void PDRWebViewEngine::updateWithInfo(const UpdateInfo& info) {
    if (!engineWebView_) return;
    for (const auto& [name, handler] : info.scriptMessageHandlers) {
        if (handler) engineWebView_->userContentController().addScriptMessageHandler(handler, name);
    }
    if (info.navigationDelegate) engineWebView_->setNavigationDelegate(info.navigationDelegate);
    if (info.uiDelegate) engineWebView_->setUIDelegate(info.uiDelegate);
    if (info.webViewPreferences) updateSettings(*info.webViewPreferences);
}

// Loading -------------------------------------------------------------------------------------

bool PDRWebViewEngine::canLoadRequest(const platform::URLRequest& request) {
    auto url = PDRURL::parse(request.url);
    // URLs that do not parse count as loadable and are left for the web view to judge; only file
    // URLs are held to conditions here.
    if (!url || !isFileURL(*url)) return true;
    // A file loads with read access to its folder, which needs a web view and a usable path.
    return engineWebView_ && url->path() && !url->path()->empty();
}

// Takes one of three routes: other URLs go to the view unchanged, file URLs in file mode load with
// access to their folder, and file URLs in custom-scheme mode are rewritten first. The result is 0
// when the request itself was not started, even if an error text is shown in its place.
NavigationId PDRWebViewEngine::loadRequest(const platform::URLRequest& request) {
    if (!engineWebView_) return 0;
    if (!canLoadRequest(request)) {
        const std::string className =
            pluginClassName().empty() ? std::string(kEngineClassName) : pluginClassName();
        // The URL comes from outside; it is shown as text, never as markup.
        engineWebView_->loadHTMLString(
            "<!doctype html><title>Error</title><div style='font-size:2em'>   <p>The WebView "
            "engine '" +
                escapeHtml(className) +
                "' is unable to load the request: " + escapeHtml(request.url) +
                "</p>   <p>Most likely the cause of the error is that the loading of file urls "
                "is not supported in iOS " +
                escapeHtml(platform::currentDevice().systemVersion) + ".</p></div>",
            "");
        return 0;
    }
    auto url = PDRURL::parse(request.url);
    if (!url || !isFileURL(*url)) return engineWebView_->loadRequest(request);
    if (pdrIsFileScheme_) {
        auto folder = PDRURL::resolve(request.url, ".");
        return engineWebView_->loadFileURL(request.url, folder.value_or(request.url));
    }
    return engineWebView_->loadRequest(platform::URLRequest(appURLForFileURL(request.url)));
}

std::string PDRWebViewEngine::appURLForFileURL(const std::string& fileURL) const {
    auto url = PDRURL::parse(fileURL);
    const std::string base = PDR_ASSETS_URL_.value_or("");
    const std::string path = url && url->path() ? *url->path() : std::string();

    std::optional<std::string> startPage;
    std::optional<std::string> startFile;
    auto host = viewController();
    auto delegate = commandDelegate();
    // The delegate is needed below to find the start page's file, so the start page is read only
    // when both objects exist. Otherwise the file takes the absolute-path form.
    if (host && delegate) startPage = host->startPage();
    if (startPage) {
        auto parsed = PDRURL::parse(*startPage);
        // Only the path is looked up, because a start page such as "index.html?tab=2" carries a
        // query that is not part of the file name.
        if (parsed && parsed->path()) startFile = delegate->pathForResource(*parsed->path());
    }

    // Files other than the start page are addressed by their absolute path behind the prefix
    // the scheme handler serves absolute paths from.
    std::string target =
        startFile && path == *startFile
            ? base + "/" + *startPage
            : base + "/_app_file_" + PDRURL::percentEncode(path, PDRURL::Allowed::Path);
    // The query must be applied before the fragment: resolving a "?" reference drops an existing
    // fragment, while resolving a "#" reference keeps the query. A query on the file URL also
    // replaces the start page's own: "index.html?tab=2" loaded with "?tab=3" ends in "?tab=3".
    if (url && url->query()) target = PDRURL::resolve(target, "?" + *url->query()).value_or(target);
    if (url && url->fragment()) {
        target = PDRURL::resolve(target, "#" + *url->fragment()).value_or(target);
    }
    return target;
}

NavigationId PDRWebViewEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    return engineWebView_ ? engineWebView_->loadHTMLString(html, baseURL) : 0;
}

void PDRWebViewEngine::evaluateJavaScript(const std::string& script,
                                          EvaluationCompletion completion) {
    if (engineWebView_) {
        engineWebView_->evaluateJavaScript(script, std::move(completion));
        return;
    }
    if (!completion) return;
    // The failure is reported from a later turn of the main run loop, not from inside this call,
    // so the caller's code after the call runs first. The completion is moved into the task, which
    // does not depend on the engine.
    platform::mainRunLoop().dispatchMain([completion = std::move(completion)] {
        completion(Value(), std::string("There is no web view to evaluate the script in."));
    });
}

std::string PDRWebViewEngine::URL() const {
    return engineWebView_ ? engineWebView_->URL() : std::string();
}

// Bridge messages -----------------------------------------------------------------------------

void PDRWebViewEngine::didReceiveScriptMessage(const std::string& name, const Value& body) {
    if (name != kScriptMessageHandlerName) return;
    std::string error;
    auto command = PDRInvokedUrlCommand::commandFromJson(body, &error);
    if (!command) {
        logLine("ERROR: A bridge message was refused: " + error +
                " (expected [callbackId, service, action, arguments]).");
        return;
    }
    auto host = viewController();
    auto queue = host ? host->commandQueue() : nullptr;
    if (queue) queue->execute(*command);
}

// Navigation ----------------------------------------------------------------------------------

bool PDRWebViewEngine::defaultResourcePolicyForURL(const std::string& url) {
    auto parsed = PDRURL::parse(url);
    return parsed && (isFileURL(*parsed) || parsed->isAboutBlankOrSrcdoc());
}

// Each path through this method calls decisionHandler exactly once, as WebKit requires. The
// plug-ins vote first, and one refusal settles the matter; the default policy applies only when
// none of them answers.
void PDRWebViewEngine::decidePolicyForNavigationAction(
    platform::WebView& webView, const platform::NavigationAction& action,
    std::function<void(bool allow)> decisionHandler) {
    (void)webView;
    // A plug-in may register others while deciding; the registry is walked as it was.
    PDRViewControllerProtocol::PluginObjects plugins;
    if (auto host = viewController()) plugins = host->pluginObjects();
    const int navigationType = static_cast<int>(action.navigationType);
    bool anyAnswered = false;
    for (const auto& [className, plugin] : plugins) {
        if (!plugin) continue;
        std::optional<bool> answer;
        try {
            answer = plugin->shouldOverrideLoadWithRequest(action.request, navigationType);
        } catch (...) {
            logLine("ERROR: Plugin '" + className +
                    "' failed while deciding on a navigation; the navigation is cancelled.");
            answer = false;
        }
        // No answer is an abstention, not a yes. Answers of none, true, false cancel the
        // navigation; none, true allows it without consulting the default policy.
        if (!answer) continue;
        anyAnswered = true;
        // A refusal ends the walk, so later plug-ins are not asked. An approval does not, since a
        // later plug-in may still refuse.
        if (!*answer) {
            decisionHandler(false);
            return;
        }
    }
    if (anyAnswered) {
        decisionHandler(true);
        return;
    }
    const std::string& url = action.request.url;
    // The app's own scheme URLs are as much the app's as its file URLs.
    if (defaultResourcePolicyForURL(url) || isAppSchemeURL(url, PDR_ASSETS_URL_)) {
        decisionHandler(true);
        return;
    }
    // A URL from outside the app, such as an https link, does not open in this view. It is
    // announced to observers, who may act on it, and the navigation is cancelled.
    NotificationCenter::defaultCenter().post(PDRPluginHandleOpenURLNotification, nullptr,
                                             Value(url));
    decisionHandler(false);
}

void PDRWebViewEngine::didStartProvisionalNavigation(platform::WebView& webView,
                                                     platform::NavigationId navigation) {
    (void)navigation;
    // The sender is passed as its View base, the type engineWebView() also gives out, so that
    // observers can compare the two pointers.
    NotificationCenter::defaultCenter().post(PDRPluginResetNotification,
                                             static_cast<const platform::View*>(&webView));
}

void PDRWebViewEngine::didFinishNavigation(platform::WebView& webView,
                                           platform::NavigationId navigation) {
    (void)navigation;
    NotificationCenter::defaultCenter().post(PDRPageDidLoadNotification,
                                             static_cast<const platform::View*>(&webView));
}

// Failures before any content arrives are treated like later ones, so both share the error page
// and its loop guard.
void PDRWebViewEngine::didFailProvisionalNavigation(platform::WebView& webView,
                                                    platform::NavigationId navigation,
                                                    const platform::NavigationError& error) {
    didFailNavigation(webView, navigation, error);
}

void PDRWebViewEngine::didFailNavigation(platform::WebView& webView,
                                         platform::NavigationId navigation,
                                         const platform::NavigationError& error) {
    const std::string message = "Failed to load webpage with error: " + error.localizedDescription;
    logLine(message);
    // An error page that cannot load either would otherwise be loaded again and again.
    if (navigation != 0 && navigation == errorPageNavigation_) {
        errorPageNavigation_ = 0;
        logLine("The error page failed to load as well; it is not loaded again.");
        return;
    }
    auto host = viewController();
    auto errorURL = host ? host->errorURL() : std::nullopt;
    // Without an error URL from the host, the failure is only logged.
    if (!errorURL) return;
    // The message travels in the query, with its spaces as "%20". Resolving a "?" reference
    // replaces any query or fragment the error URL already had.
    auto target = PDRURL::resolve(
        *errorURL, "?error=" + PDRURL::percentEncode(message, PDRURL::Allowed::Fragment));
    if (!target) return;
    logLine(*target);
    errorPageNavigation_ = webView.loadRequest(platform::URLRequest(*target));
}

void PDRWebViewEngine::webContentProcessDidTerminate(platform::WebView& webView) {
    // The view is left blank once its content process has ended. Reloading brings the page back,
    // but its script state is lost.
    webView.reload();
}

// Return to the foreground --------------------------------------------------------------------

void PDRWebViewEngine::onAppWillEnterForeground() {
    // A true result also proves that engineWebView_ is set, which the reload below depends on.
    if (!shouldReloadWebView()) return;
    logLine("PDRWebViewEngine reloading!");
    engineWebView_->reload();
}

bool PDRWebViewEngine::shouldReloadWebView() const {
    return engineWebView_ && shouldReloadWebView(engineWebView_->URL(), engineWebView_->title());
}

bool PDRWebViewEngine::shouldReloadWebView(const std::string& url,
                                           const std::optional<std::string>& title) {
    // WebKit reports no title once a page's content process is gone, which can happen while the
    // app is in the background. A missing title is not the same as an empty one: a live page
    // titled "" is left alone.
    return !title || url == "about:blank";
}

}  // namespace pendra
