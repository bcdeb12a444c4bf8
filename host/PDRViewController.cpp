/*
 * Brings a web application up from its configuration, runs it through the app's life cycle and
 * takes it down. After init, viewDidLoad reads the settings, builds the launch view and the
 * engine, creates the start-up plug-ins and loads the first page, each step relying on the ones
 * before. Two tables serve plug-in lookups: pluginsMap_ leads from a lower-case service name to a
 * class name, and pluginObjects_ from a class name to its instance, the engine included.
 * Notifications observed in init drive the on... handlers until teardown drops the observers.
 */
#include "host/PDRViewController.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bridge/HtmlText.h"
#include "bridge/Log.h"
#include "bridge/PDRCommandDelegateImpl.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPreferences.h"
#include "bridge/PDRTimer.h"
#include "bridge/PDRVersion.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "host/PDRAppInfo.h"
#include "host/PDRConfigParser.h"
#include "bridge/PDRXMLParser.h"
#include "navigation/PDRURL.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Resources.h"
#include "value/Utf.h"

namespace pendra {

namespace {

constexpr double kStartPageTimeout = 20.0;
constexpr const char* kDefaultEngineName = "PDRWebViewEngine";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

PDRViewController::PDRViewController() : view_(std::make_shared<platform::View>()) {
    view_->frame = platform::mainScreenBounds();
}

PDRViewController::~PDRViewController() { teardown(); }

// Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
// object, and because virtual calls made in a constructor would not reach a subclass's
// newCommandQueue or newCommandDelegate. A second call returns at once, so observers are not
// registered twice.
void PDRViewController::init() {
    if (initialized_) return;
    // The queue comes first: the delegate takes the controller's queue when it is made.
    commandQueue_ = newCommandQueue();
    commandDelegate_ = newCommandDelegate();

    auto& center = NotificationCenter::defaultCenter();
    // Each observer captures a bare this, so the registration does not keep the controller alive.
    // That makes the tokens in observations_ essential: teardown must drop them before the object
    // goes away.
    auto observe = [&](const char* name, void (PDRViewController::*handler)()) {
        observations_.push_back(
            center.addObserver(name, nullptr, [this, handler](const Notification&) {
                (this->*handler)();
            }));
    };
    observe(UIApplicationWillTerminateNotification, &PDRViewController::onAppWillTerminate);
    observe(UIApplicationWillResignActiveNotification, &PDRViewController::onAppWillResignActive);
    observe(UIApplicationDidBecomeActiveNotification, &PDRViewController::onAppDidBecomeActive);
    observe(UIApplicationWillEnterForegroundNotification,
            &PDRViewController::onAppWillEnterForeground);
    observe(UIApplicationDidEnterBackgroundNotification,
            &PDRViewController::onAppDidEnterBackground);
    observe(PDRPageDidLoadNotification, &PDRViewController::onWebViewPageDidLoad);

    const PDRInfoPlist& info = mainInfoPlist();
    supportedOrientations_ = parseInterfaceOrientations(info.supportedInterfaceOrientations());

    logLine(formatString("Tovani Pendra native platform version %s is starting.",
                         pendraVersionText().c_str()));
    bool deviceMultitasking = platform::currentDevice().multitaskingSupported;
    logLine(std::string("Multi-tasking -> Device: ") + (deviceMultitasking ? "YES" : "NO") +
            ", App: " + (info.applicationExitsOnSuspend() ? "NO" : "YES"));
    initialized_ = true;
}

std::shared_ptr<PDRCommandQueue> PDRViewController::newCommandQueue() {
    return std::make_shared<PDRCommandQueue>(shared_from_this());
}

std::shared_ptr<PDRCommandDelegateImpl> PDRViewController::newCommandDelegate() {
    return std::make_shared<PDRCommandDelegateImpl>(shared_from_this());
}

std::shared_ptr<PDRCommandDelegate> PDRViewController::commandDelegate() const {
    return commandDelegate_;
}

std::shared_ptr<platform::View> PDRViewController::webView() const {
    // Null until an engine has been set and again after teardown, so callers test the result.
    return webViewEngine_ ? webViewEngine_->engineWebView() : nullptr;
}

// A linear search by exact class name, case included; only service names are matched without
// regard to case, in getCommandInstance.
std::shared_ptr<PDRPlugin> PDRViewController::pluginObject(const std::string& className) const {
    for (const auto& [name, plugin] : pluginObjects_) {
        if (name == className) return plugin;
    }
    return nullptr;
}

// Configuration -------------------------------------------------------------------------------

std::optional<std::string> PDRViewController::configFilePath() const {
    // An absolute path is used as it stands, but only if it names a regular file; anything else is
    // looked up in the main bundle with its extension still in the name. The error_code overload
    // turns a file system failure into "no file" instead of an exception.
    std::string file = configFile_.value_or("config.xml");
    std::error_code ec;
    if (std::filesystem::path(file).is_absolute()) {
        if (std::filesystem::is_regular_file(file, ec)) return file;
        return std::nullopt;
    }
    return platform::Bundle::main().pathForResource(file, "", "");
}

void PDRViewController::parseSettingsWithParser(
    const std::shared_ptr<PDRXMLParserDelegate>& delegate) {
    // When no parser can be made, the delegate receives no events and configParser_ keeps its
    // earlier value. The caller is not told of the failure except through the log.
    auto path = configFilePath();
    auto parser = path ? PDRXMLParser::initWithContentsOfURL(*path) : nullptr;
    if (!parser) {
        logLine("Failed to initialize XML parser.");
        return;
    }
    // The member keeps the parser alive after this call. loadSettings takes the delegate's results
    // as soon as this function returns.
    configParser_ = parser;
    parser->setDelegate(delegate);
    parser->parse();
}

void PDRViewController::loadSettings() {
    auto delegate = std::make_shared<PDRConfigParser>();
    // If the file cannot be read, the delegate still holds its initial values and these are moved
    // in, so start-up goes on with the fallbacks below.
    parseSettingsWithParser(delegate);
    pluginsMap_ = std::move(delegate->pluginsDict);
    startupPluginNames_ = std::move(delegate->startupPluginNames);
    settings_ = std::move(delegate->settings);
    // Values set through the setters before loading win over the configuration. With
    // setStartPage("a.html") and a configured "b.html", "a.html" stays; with neither, "index.html"
    // is used.
    if (!wwwFolderName_) wwwFolderName_ = "www";
    if (delegate->startPage && !startPage_) startPage_ = delegate->startPage;
    if (!startPage_) startPage_ = "index.html";
    // Drops the registered instances without calling dispose on them, and the plug-in map was
    // replaced above. Plug-ins registered by hand therefore have to be registered after this call
    // to remain.
    pluginObjects_.clear();
    pluginObjects_.reserve(20);
}

// Start-up ------------------------------------------------------------------------------------

void PDRViewController::viewDidLoad() {
    loadSettings();

    // A missing or non-string value becomes "cloud"; any string from the configuration is left
    // alone. This is done before the engine is created, so it finds the final value in the
    // settings.
    const Value* backup = pendraSettingForKey(settings_, "BackupWebStorage");
    if (!backup || !backup->isString()) setPendraSetting(settings_, "cloud", "BackupWebStorage");

    if (!launchView_) createLaunchView();
    // An engine supplied earlier through setWebViewEngine and already having a view is kept.
    // Otherwise one is created now, because createPlugin hands webViewEngine_ to each plug-in made
    // below.
    if (!webView()) createGapView();

    if (!startupPluginNames_.empty()) {
        PDRTimer::start("TotalPluginStartup");
        for (const std::string& name : startupPluginNames_) {
            PDRTimer::start(name);
            // The instance is not needed here: creating it registers and initializes it. A name
            // that is not mapped, or whose class cannot be created, gives null and does not stop
            // the remaining ones.
            getCommandInstance(name);
            PDRTimer::stop(name);
        }
        PDRTimer::stop("TotalPluginStartup");
    }

    // The page is loaded after the start-up plug-ins exist, so they are already registered when
    // its first requests and commands arrive.
    if (auto url = appUrl()) {
        loadStartPageRequest(*url);
    } else {
        std::string message = "ERROR: Start Page at '" + wwwFolderName() + "/" +
                              startPage_.value_or("") + "' was not found.";
        logLine(message);
        auto error = errorURL();
        // The message travels as the query of the configured error page, percent-encoded because
        // it contains spaces, quotes and the start page name. Without an error page, or if the URL
        // cannot be resolved, the message is shown as a small HTML page instead.
        auto target = error ? PDRURL::resolve(
                                  *error, "?error=" + PDRURL::percentEncode(
                                                          message, PDRURL::Allowed::Path))
                            : std::nullopt;
        if (target) {
            logLine(*target);
            if (webViewEngine_) webViewEngine_->loadRequest(platform::URLRequest{*target});
        } else if (webViewEngine_) {
            // The start page name comes from the bundle; it is shown as text, never as markup.
            webViewEngine_->loadHTMLString("<html><body> " + escapeHtml(message) + " </body></html>",
                                           "");
        }
    }

    auto background = platform::namedColor("BackgroundColor").value_or(platform::Color::white());
    if (launchView_) launchView_->backgroundColor = background;
    if (auto web = webView()) web->backgroundColor = background;
}

void PDRViewController::loadStartPageRequest(const std::string& url) {
    if (!webViewEngine_) return;
    platform::URLRequest request{url};
    // Applies to start page loads only; the error page above is requested with the request's
    // default timeout.
    request.timeoutInterval = kStartPageTimeout;
    webViewEngine_->loadRequest(request);
}

std::shared_ptr<platform::View> PDRViewController::newPendraViewWithFrame(
    const platform::Rect& frame) {
    // Names are settled in steps: PendraWebViewEngine, else PendraDefaultWebViewEngine, else the
    // built-in name. With neither setting, both variables hold "PDRWebViewEngine".
    std::string defaultName = pendraStringSettingForKey(settings_, "PendraDefaultWebViewEngine")
                                  .value_or(kDefaultEngineName);
    std::string requestedName =
        pendraStringSettingForKey(settings_, "PendraWebViewEngine").value_or(defaultName);

    auto& registry = PDRPluginRegistry::shared();
    std::shared_ptr<PDRPlugin> engine = registry.createEngine(requestedName, frame);
    auto protocol = std::dynamic_pointer_cast<PDRWebViewEngineProtocol>(engine);
    bool usable = false;
    // The requested engine has to implement the engine protocol and also accept the start URL.
    // When the start page cannot be found it is asked about an empty URL.
    if (protocol) {
        auto start = appUrl();
        usable = protocol->canLoadRequest(platform::URLRequest{start.value_or("")});
    }
    // The fallback is not asked whether it can load the start URL. A configured default that
    // cannot be created gives way to the built-in engine; one that is created but lacks the
    // protocol does not, and ends in the error below.
    if (!usable) {
        engine = registry.createEngine(defaultName, frame);
        if (!engine && defaultName != kDefaultEngineName) {
            engine = registry.createEngine(kDefaultEngineName, frame);
        }
        protocol = std::dynamic_pointer_cast<PDRWebViewEngineProtocol>(engine);
    }
    webViewEngine_ = protocol;
    if (!protocol) {
        logLine("ERROR: No web view engine could be created.");
        return nullptr;
    }
    // The engine is also a plug-in and gets the same set-up as the others. Its entry carries the
    // requested name even if the fallback engine was created, so a lookup by the configured class
    // name still finds the engine in use. webViewEngine_ is set beforehand, so pluginInitialize
    // can already reach it through the controller.
    registerPluginWithClassName(engine, requestedName);
    return protocol->engineWebView();
}

void PDRViewController::createGapView() {
    auto web = newPendraViewWithFrame(view_->bounds());
    if (!web) return;
    // Stays hidden until onWebViewPageDidLoad, so an unfinished page is not seen. It goes to the
    // back because the launch view, usually added earlier, has to lie above it.
    web->hidden = true;
    web->autoresizingMask = platform::AutoresizingFlexibleSize;
    view_->addSubview(web);
    view_->sendSubviewToBack(web);
}

std::optional<std::string> PDRViewController::appUrl() const {
    // Tried in order: a start page that is a full URL, a www folder that is a URL, a www folder
    // inside an embedded bundle or framework, and last a file found through the command delegate.
    // An empty result means the page does not exist or its URL cannot be parsed.
    std::string start = startPage_.value_or("index.html");
    std::string www = wwwFolderName();
    if (contains(start, "://")) {
        auto url = PDRURL::parse(start);
        return url ? std::optional(url->absoluteString()) : std::nullopt;
    }
    if (contains(www, "://")) {
        auto url = PDRURL::parse(www + "/" + start);
        return url ? std::optional(url->absoluteString()) : std::nullopt;
    }
    if (contains(www, ".bundle") || contains(www, ".framework")) {
        platform::Bundle folder(platform::Bundle::main().bundlePath() / www);
        auto path = folder.pathForResource(start, "");
        return path ? std::optional(PDRURL::fileURLWithPath(*path)) : std::nullopt;
    }
    // Only the path is looked up, since a query or fragment is not part of a file name. For
    // "index.html?x=1#top" the lookup uses "index.html", and "?x=1#top" is resolved against the
    // resulting file URL afterwards.
    auto parsed = PDRURL::parse(start);
    if (!parsed || !parsed->path() || !commandDelegate_) return std::nullopt;
    auto path = commandDelegate_->pathForResource(*parsed->path());
    if (!path) return std::nullopt;
    std::string fileURL = PDRURL::fileURLWithPath(*path);
    auto suffix = start.find_first_of("?#");
    if (suffix == std::string::npos) return fileURL;
    return PDRURL::resolve(fileURL, start.substr(suffix));
}

std::optional<std::string> PDRViewController::errorURL() const {
    auto setting = pendraStringSettingForKey(settings_, "ErrorUrl");
    if (!setting) return std::nullopt;
    auto parsed = PDRURL::parse(*setting);
    if (!parsed) return std::nullopt;
    // A full URL is returned without checking that it can be reached; a relative setting must name
    // a file the command delegate can find, otherwise there is no error page.
    if (contains(*setting, "://")) return parsed->absoluteString();
    if (!parsed->path() || !commandDelegate_) return std::nullopt;
    auto path = commandDelegate_->pathForResource(*parsed->path());
    return path ? std::optional(PDRURL::fileURLWithPath(*path)) : std::nullopt;
}

std::optional<std::string> PDRViewController::appURLScheme() const {
    return mainInfoPlist().firstURLScheme();
}

// Plug-ins ------------------------------------------------------------------------------------

std::shared_ptr<PDRPlugin> PDRViewController::createPlugin(const std::string& className) {
    auto& registry = PDRPluginRegistry::shared();
    // The bare class name is tried before the module-qualified one, so a class registered under
    // both is taken from the bare entry.
    if (auto plugin = registry.create(className, webViewEngine_)) return plugin;
    // Classes of the app's own module are registered under "<executable>.<class>".
    if (auto executable = mainInfoPlist().bundleExecutable()) {
        return registry.create(*executable + "." + className, webViewEngine_);
    }
    return nullptr;
}

std::optional<std::vector<std::string>> PDRViewController::serviceNames() const {
    return pluginsMap_.keys();
}

std::shared_ptr<PDRPlugin> PDRViewController::getCommandInstance(const std::string& pluginName) {
    // Keys are in lower case, so "Camera" and "camera" reach the same entry. A service that is not
    // mapped returns null without a log line, while a mapped class that cannot be created is
    // logged.
    const Value* mapped = pluginsMap_.find(utf::toLowerAscii(pluginName));
    if (!mapped || !mapped->isString()) return nullptr;
    const std::string& className = mapped->asString();
    // Instances are kept per class, not per service: two service names mapped to one class share a
    // single plug-in.
    if (auto existing = pluginObject(className)) return existing;
    if (auto plugin = createPlugin(className)) {
        registerPluginWithClassName(plugin, className);
        return plugin;
    }
    logLine("PDRPlugin class " + className + " (pluginName: " + pluginName + ") does not exist.");
    return nullptr;
}

void PDRViewController::registerPluginWithClassName(const std::shared_ptr<PDRPlugin>& plugin,
                                                    const std::string& className) {
    if (!plugin) return;
    plugin->setViewController(shared_from_this());
    plugin->setCommandDelegate(commandDelegate_);
    // Registering a class name again replaces the instance in place and keeps its position; the
    // old instance is released from the list without dispose.
    auto it = std::find_if(pluginObjects_.begin(), pluginObjects_.end(),
                           [&](const auto& entry) { return entry.first == className; });
    if (it != pluginObjects_.end()) {
        it->second = plugin;
    } else {
        pluginObjects_.emplace_back(className, plugin);
    }
    // Last, because the plug-in may use its controller and delegate here, and a lookup of its own
    // class then finds this instance instead of creating a second one.
    plugin->pluginInitialize();
}

void PDRViewController::registerPluginWithPluginName(const std::shared_ptr<PDRPlugin>& plugin,
                                                     const std::string& pluginName) {
    if (!plugin) return;
    // A plug-in made by hand, not through the registry, has no class name: the given name
    // stands in, so that the service finds it.
    if (plugin->pluginClassName().empty()) plugin->setPluginClassName(pluginName);
    std::string className = plugin->pluginClassName();
    // The map entry makes later getCommandInstance calls for this name find the instance, since it
    // is stored under the same class name on the next line. An existing mapping for the service is
    // overwritten.
    pluginsMap_.set(utf::toLowerAscii(pluginName), className);
    registerPluginWithClassName(plugin, className);
}

void PDRViewController::didReceiveMemoryWarning() {
    bool pending = false;
    // The loop does not stop at the first hit, so the log names each plug-in that holds the purge
    // back.
    for (const auto& [className, plugin] : pluginObjects_) {
        if (plugin->hasPendingOperation()) {
            logLine("Plugin '" + className +
                    "' has a pending operation, memory purge is delayed for "
                    "didReceiveMemoryWarning.");
            pending = true;
        }
    }
    if (!pending) platformDidReceiveMemoryWarning();
}

void PDRViewController::teardown() {
    // May be called explicitly and then again by the destructor; the flag turns the second run
    // into nothing.
    if (tornDown_) return;
    tornDown_ = true;
    // Observers go first so that no notification reaches a handler while the rest is being taken
    // apart. Cancelling the pending hides also matters for lifetime, as their closures hold a
    // shared_ptr to this controller.
    observations_.clear();
    auto& loop = platform::mainRunLoop();
    for (auto id : pendingHides_) loop.cancelDelayed(id);
    pendingHides_.clear();
    if (commandQueue_) commandQueue_->dispose();
    // Plug-ins are disposed while the engine still exists. The engine is itself in this list, so
    // webViewEngine_ is what keeps it alive after the list is cleared.
    for (const auto& entry : pluginObjects_) entry.second->dispose();
    if (webViewEngine_) webViewEngine_->loadHTMLString("about:blank", "");
    pluginObjects_.clear();
    // Has to come before the reset below, because webView() gets the view from the engine.
    if (auto web = webView()) web->removeFromSuperview();
    webViewEngine_.reset();
}

// View events ---------------------------------------------------------------------------------

void PDRViewController::viewWillAppear() {
    NotificationCenter::defaultCenter().post(PDRViewWillAppearNotification);
}
void PDRViewController::viewDidAppear() {
    NotificationCenter::defaultCenter().post(PDRViewDidAppearNotification);
}
void PDRViewController::viewWillDisappear() {
    NotificationCenter::defaultCenter().post(PDRViewWillDisappearNotification);
}
void PDRViewController::viewDidDisappear() {
    NotificationCenter::defaultCenter().post(PDRViewDidDisappearNotification);
}
void PDRViewController::viewWillLayoutSubviews() {
    NotificationCenter::defaultCenter().post(PDRViewWillLayoutSubviewsNotification);
}
void PDRViewController::viewDidLayoutSubviews() {
    NotificationCenter::defaultCenter().post(PDRViewDidLayoutSubviewsNotification);
}
void PDRViewController::viewWillTransitionToSize(const platform::Size& size) {
    // Carries the new size as a dictionary with "width" and "height", as observers otherwise could
    // not know it before the change takes place.
    NotificationCenter::defaultCenter().post(
        PDRViewWillTransitionToSizeNotification, nullptr,
        Value(Dictionary{{"width", size.width}, {"height", size.height}}));
}

// Life cycle ----------------------------------------------------------------------------------

void PDRViewController::onAppWillResignActive() {
    // Each of the four activity handlers first makes sure that a page is loaded or being loaded,
    // then fires its document event.
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pendra.fireDocumentEvent('resign');", false);
}

void PDRViewController::onAppDidEnterBackground() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pendra.fireDocumentEvent('pause', null, true);", false);
}

void PDRViewController::onAppWillEnterForeground() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pendra.fireDocumentEvent('resume');");
}

void PDRViewController::onAppDidBecomeActive() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pendra.fireDocumentEvent('active');");
}

void PDRViewController::onAppWillTerminate() {
    namespace fs = std::filesystem;
    fs::path temporary = platform::temporaryDirectory();
    std::error_code ec;
    // Without this test an empty or missing directory would be iterated. Only the contents are
    // deleted, the directory itself stays.
    if (temporary.empty() || !fs::is_directory(temporary, ec)) return;
    for (const auto& entry : fs::directory_iterator(temporary, ec)) {
        // Each entry has its own error code, so one that cannot be deleted is logged and the
        // others are still removed.
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        if (removeError) {
            logLine("Failed to delete: " + entry.path().string() +
                    " (error: " + removeError.message() + ")");
        }
    }
}

void PDRViewController::onWebViewPageDidLoad() {
    // Runs for each page load notification, not just the first. The web view is shown even when
    // AutoHideSplashScreen is off; that preference only concerns the launch view.
    if (auto web = webView()) web->hidden = false;
    if (!pendraBoolSettingForKey(settings_, "AutoHideSplashScreen", true)) return;
    // In milliseconds, converted for the run loop: 3000 hides the launch view after 3.0 seconds.
    // The default of 0 starts the fade at once.
    double delay = pendraFloatSettingForKey(settings_, "SplashScreenDelay", 0);
    if (delay == 0) {
        showLaunchScreen(false);
        return;
    }
    // The timer keeps the controller until it fires.
    auto self = shared_from_this();
    pendingHides_.push_back(platform::mainRunLoop().dispatchMainAfter(
        delay / 1000.0, [self] { self->showLaunchScreen(false); }));
}

void PDRViewController::checkAndReinitViewUrl() {
    auto start = appUrl();
    std::optional<std::string> current;
    if (webViewEngine_) current = webViewEngine_->URL();
    // A page that is already showing is left alone, so returning to the app does not lose its
    // state. Only a missing, empty or "about:blank" URL leads to a reload, and only if there is a
    // start page to load.
    if (!isUrlEmpty(current)) return;
    if (isUrlEmpty(start)) return;
    loadStartPageRequest(*start);
}

bool PDRViewController::isUrlEmpty(const std::optional<std::string>& url) {
    return !url || url->empty() || *url == "about:blank";
}

void PDRViewController::createLaunchView() {
    auto launch = std::make_shared<platform::View>();
    launch->frame = view_->bounds();
    // Created fully transparent; showLaunchScreen(true) is what makes it visible.
    launch->alpha = 0.0;
    launch->autoresizingMask = platform::AutoresizingFlexibleSize;
    // Without a launch storyboard, or if it fails to load, the launch view is still created and
    // added, just without content.
    if (auto storyboard = mainInfoPlist().launchStoryboardName()) {
        if (auto screen = platform::loadLaunchScreen(*storyboard)) {
            screen->frame = launch->bounds();
            screen->autoresizingMask = platform::AutoresizingFlexibleSize;
            launch->addSubview(screen);
        }
    }
    launchView_ = launch;
    view_->addSubview(launch);
}

void PDRViewController::showLaunchScreen(bool visible) {
    if (!launchView_) return;
    // The fade lasts at least a quarter of a second: a setting of 0 or 100 is raised to 250, and
    // 500 gives 0.5 seconds.
    double fade = std::max(pendraFloatSettingForKey(settings_, "FadeSplashScreenDuration", 250),
                           250.0) /
                  1000.0;
    launchView_->animateAlpha(visible ? 1.0 : 0.0, fade);
}

// Orientation ---------------------------------------------------------------------------------

std::vector<int> PDRViewController::parseInterfaceOrientations(
    const std::vector<std::string>& orientations) {
    // Order and duplicates are kept and unknown names are skipped. An empty result becomes
    // portrait, so a controller whose init has run supports at least one orientation.
    std::vector<int> result;
    for (const auto& text : orientations) {
        if (text == "UIInterfaceOrientationPortrait") {
            result.push_back(PDRInterfaceOrientationPortrait);
        } else if (text == "UIInterfaceOrientationPortraitUpsideDown") {
            result.push_back(PDRInterfaceOrientationPortraitUpsideDown);
        } else if (text == "UIInterfaceOrientationLandscapeRight") {
            result.push_back(PDRInterfaceOrientationLandscapeRight);
        } else if (text == "UIInterfaceOrientationLandscapeLeft") {
            result.push_back(PDRInterfaceOrientationLandscapeLeft);
        }
    }
    if (result.empty()) result.push_back(PDRInterfaceOrientationPortrait);
    return result;
}

bool PDRViewController::supportsOrientation(int orientation) const {
    return std::find(supportedOrientations_.begin(), supportedOrientations_.end(), orientation) !=
           supportedOrientations_.end();
}

unsigned PDRViewController::supportedInterfaceOrientations() const {
    unsigned mask = 0;
    for (int orientation : {1, 2, 3, 4}) {
        // The bit number is the orientation's own value, so bit 0 stays clear. Portrait alone
        // gives 2; portrait with both landscapes gives 2 + 8 + 16 = 26.
        if (supportsOrientation(orientation)) mask |= 1u << orientation;
    }
    return mask;
}

std::optional<platform::Color> PDRViewController::colorFromColorString(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Accepts #RGB, and six or eight hex digits after "#" or "0x". With eight digits the first two
    // are the alpha. The static keeps the compiled pattern for later calls.
    static const re2::RE2 pattern("(?i)^(#[0-9A-F]{3}|(0x|#)([0-9A-F]{2})?[0-9A-F]{6})$");
    if (!re2::RE2::FullMatch(*text, pattern)) return std::nullopt;
    std::string digits = *text;
    if (digits[0] == '#' && digits.size() == 4) {
        // The short form doubles each digit: "#F80" becomes "#FF8800".
        digits = std::string("#") + digits[1] + digits[1] + digits[2] + digits[2] + digits[3] +
                 digits[3];
    }
    std::string hex;
    for (char c : digits) {
        if (c == '#') {
            hex += "0x";
        } else {
            hex += c;
        }
    }
    // Six digits carry no alpha, so an opaque one is put in front: "0xFF8800" becomes
    // "0xFFFF8800". Eight-digit colours are ten characters long here and keep their own alpha.
    if (hex.rfind("0x", 0) == 0 && hex.size() == 8) hex = "0xFF" + hex.substr(2);
    char* end = nullptr;
    unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    if (!end || *end != '\0') return std::nullopt;
    // Takes one byte of 0xAARRGGBB and scales it to 0..1. For 0xFFFF8800 this gives red 1.0, green
    // 136/255 (about 0.53), blue 0.0 and alpha 1.0; alpha is the top byte but goes last in the
    // result.
    auto component = [&](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    return platform::Color{component(16), component(8), component(0), component(24)};
}

}  // namespace pendra
