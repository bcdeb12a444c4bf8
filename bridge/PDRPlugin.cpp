/*
 * Gives plug-ins their common base: notification handling, action lookup, access to the web view
 * and resources from a bundle named after the plug-in. Construction subscribes to application, URL
 * and reset notifications and routes them to member functions. The engine is held weakly, so
 * webView has to look it up on each call.
 */
#include "bridge/PDRPlugin.h"

#include "bridge/PDRNotifications.h"
#include "bridge/PDRWebViewEngineProtocol.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/Bundle.h"
#include "platform/Resources.h"

namespace pendra {

// The pointer leads into the table itself, so it is good only as long as the table; null means
// there is no such action.
const ActionTable::Action* ActionTable::find(std::string_view actionName) const {
    auto it = actions_.find(std::string(actionName));
    return it == actions_.end() ? nullptr : &it->second;
}

std::vector<std::string> ActionTable::names() const {
    std::vector<std::string> out;
    out.reserve(actions_.size());
    for (const auto& entry : actions_) out.push_back(entry.first);
    return out;
}

// The callbacks capture a bare `this`, so the registrations kept in observations_ must not outlive
// the plug-in.
PDRPlugin::PDRPlugin(const std::shared_ptr<PDRWebViewEngineProtocol>& engine) {
    auto& center = NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(UIApplicationWillTerminateNotification, nullptr,
                                               [this](const Notification&) { onAppTerminate(); }));
    observations_.push_back(center.addObserver(UIApplicationDidReceiveMemoryWarningNotification,
                                               nullptr,
                                               [this](const Notification&) { onMemoryWarning(); }));
    observations_.push_back(center.addObserver(
        PDRPluginHandleOpenURLNotification, nullptr,
        [this](const Notification& notification) { handleOpenURL(notification); }));
    observations_.push_back(center.addObserver(
        PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
        [this](const Notification& notification) {
            handleOpenURLWithApplicationSourceAndAnnotation(notification);
        }));
    // Resets concern only this plug-in's own web view. Without an engine there is no web view
    // to match, so no reset reaches the plug-in.
    if (auto view = engine ? engine->engineWebView() : nullptr) {
        observations_.push_back(center.addObserver(PDRPluginResetNotification, view.get(),
                                                   [this](const Notification&) { onReset(); }));
    }
    webViewEngine_ = engine;
}

PDRPlugin::~PDRPlugin() = default;

// Drops the controller and the delegate but leaves the engine and the observations, so
// notifications are not stopped by this call.
void PDRPlugin::dispose() {
    viewController_.reset();
    commandDelegate_.reset();
}

const ActionTable& PDRPlugin::actionTable() {
    // The base has no actions of its own; a function-local static gives derived tables a parent
    // that exists whenever they are built.
    static const ActionTable none;
    return none;
}

std::shared_ptr<platform::View> PDRPlugin::webView() const {
    auto engine = webViewEngine_.lock();
    // Null once the engine is gone, so callers must check the result.
    return engine ? engine->engineWebView() : nullptr;
}

namespace {
// Atomic, so the pointer can be set and read on different threads. It does not own the delegate,
// whose lifetime is up to whoever sets it.
std::atomic<platform::ApplicationDelegate*> currentAppDelegate{nullptr};
}  // namespace

platform::ApplicationDelegate* PDRPlugin::appDelegate() { return currentAppDelegate; }

void PDRPlugin::setAppDelegate(platform::ApplicationDelegate* delegate) {
    currentAppDelegate = delegate;
}

// Nullopt means that the plug-in has no name or no bundle folder; a key looked up in an existing
// bundle goes on to localizedStringInBundle.
std::optional<std::string> PDRPlugin::pluginLocalizedString(const std::string& key) const {
    if (className_.empty()) return std::nullopt;
    const platform::Bundle& main = platform::Bundle::main();
    const std::filesystem::path folder = main.bundlePath() / (className_ + ".bundle");
    std::error_code ec;
    // The containment test keeps a class name with path parts such as ".." from leading outside
    // the main bundle. With the error code, a folder that cannot be examined counts as absent
    // instead of throwing.
    if (!main.contains(folder) || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return platform::localizedStringInBundle(className_ + ".bundle", key, "");
}

std::optional<std::string> PDRPlugin::pluginImageResource(const std::string& name) const {
    if (className_.empty() || name.empty()) return std::nullopt;
    const platform::Bundle& main = platform::Bundle::main();
    const std::string directory = className_ + ".bundle";
    // The name is tried as given, then with the png type: for class "Camera" and name "icon",
    // first "icon" and then "icon" as png, both in "Camera.bundle".
    if (auto path = main.pathForResource(name, "", directory)) return path;
    return main.pathForResource(name, "png", directory);
}

}  // namespace pendra
