/*
 * Brings the app up and relays platform events as notifications through the default
 * NotificationCenter. didFinishLaunching makes the delegate known to the plug-ins, installs the
 * controller and status bar observers, builds the window, then drives the view controller's
 * callbacks itself. The later lifecycle methods post the matching notification. The plug-ins'
 * pointer to the delegate is cleared at termination and again in the destructor, but not when it
 * already names another delegate.
 */
#include "host/PDRAppDelegate.h"

#include "bridge/NotificationCenter.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPlugin.h"
#include "host/PDRAppInfo.h"
#include "platform/GameControllers.h"
#include "platform/StatusBar.h"

namespace pendra {

namespace {

// Game controller events as framework notifications; a plug-in created later catches up from
// the connected controllers, so nothing is held back here.
class ControllerNotifier : public platform::GameControllerObserver {
public:
    void controllerDidConnect(platform::GameController& controller) override {
        NotificationCenter::defaultCenter().post(GCControllerDidConnectNotification, nullptr,
                                                 Value(controller.identifier()));
    }
    void controllerDidDisconnect(platform::GameController& controller) override {
        NotificationCenter::defaultCenter().post(GCControllerDidDisconnectNotification, nullptr,
                                                 Value(controller.identifier()));
    }
};

// Status bar frame changes as the application notification.
class StatusBarNotifier : public platform::StatusBarObserver {
public:
    void statusBarFrameDidChange() override {
        NotificationCenter::defaultCenter().post(UIApplicationDidChangeStatusBarFrameNotification);
    }
};

}  // namespace

// It outlives every delegate.
platform::GameControllerObserver& PDRAppDelegate::controllerObserver() {
    static ControllerNotifier notifier;
    return notifier;
}

PDRAppDelegate::~PDRAppDelegate() {
    // Plug-ins must never reach a delegate that is gone.
    if (PDRPlugin::appDelegate() == this) PDRPlugin::setAppDelegate(nullptr);
}

bool PDRAppDelegate::didFinishLaunching(const Dictionary&) {
    // Set before the controller's callbacks run, so code reached from them already finds the
    // delegate.
    PDRPlugin::setAppDelegate(this);
    platform::setGameControllerObserver(&controllerObserver());
    // One notifier serves the whole process: a second launch call passes the same observer again
    // instead of a new one.
    static const auto statusBarNotifier = std::make_shared<StatusBarNotifier>();
    auto& statusBar = platform::statusBar();
    statusBar.addObserver(statusBarNotifier);
    const PDRInfoPlist& info = mainInfoPlist();
    statusBar.setViewControllerBasedAppearance(info.viewControllerBasedStatusBarAppearance());
    // A missing or false entry leaves the status bar as it is.
    if (info.statusBarHidden()) statusBar.setHidden(true);
    window_ = platform::createWindow(platform::mainScreenBounds());
    // A controller handed over earlier through setViewController is kept; the default one is made
    // when there is none.
    if (!viewController_) viewController_ = PDRViewController::create();
    viewController_->view()->autoresizingMask = platform::AutoresizingFlexibleSize;
    window_->setRootView(viewController_->view());
    window_->makeKeyAndVisible();
    // Showing the window loads the controller's view.
    viewController_->viewDidLoad();
    // These callbacks follow viewDidLoad in a fixed order, appearance around layout, and come
    // before the status bar asks the screen for its look.
    viewController_->viewWillAppear();
    viewController_->viewWillLayoutSubviews();
    viewController_->viewDidLayoutSubviews();
    viewController_->viewDidAppear();
    // The app's screen now decides how the status bar looks.
    statusBar.setRootScreen(viewController_);
    viewController_->setNeedsStatusBarAppearanceUpdate();
    window_->setNeedsDisplay();
    return true;
}

// Without a URL nothing is posted and the answer is false. Otherwise two notifications go out: the
// first carries the bare URL text, the second a dictionary with "url" and, when the options hold
// them, "sourceApplication" and "annotation". The result is true whether or not an observer acted
// on the URL.
bool PDRAppDelegate::openURL(const std::optional<std::string>& url, const Dictionary& options) {
    if (!url) return false;
    Dictionary info{{"url", *url}};
    if (const Value* source = options.find("sourceApplication")) info.set("sourceApplication", *source);
    if (const Value* annotation = options.find("annotation")) info.set("annotation", *annotation);
    auto& center = NotificationCenter::defaultCenter();
    center.post(PDRPluginHandleOpenURLNotification, nullptr, Value(*url));
    center.post(PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                Value(std::move(info)));
    return true;
}

void PDRAppDelegate::willResignActive() {
    NotificationCenter::defaultCenter().post(UIApplicationWillResignActiveNotification);
}

void PDRAppDelegate::didEnterBackground() {
    NotificationCenter::defaultCenter().post(UIApplicationDidEnterBackgroundNotification);
}

void PDRAppDelegate::willEnterForeground() {
    NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
}

void PDRAppDelegate::didBecomeActive() {
    NotificationCenter::defaultCenter().post(UIApplicationDidBecomeActiveNotification);
}

void PDRAppDelegate::willTerminate() {
    // Posted before the pointer is cleared, so an observer called during the post can still reach
    // the delegate.
    NotificationCenter::defaultCenter().post(UIApplicationWillTerminateNotification);
    if (PDRPlugin::appDelegate() == this) PDRPlugin::setAppDelegate(nullptr);
}

void PDRAppDelegate::didReceiveMemoryWarning() {
    NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification);
    // The controller can be null here if the warning arrives before launch has made one.
    if (viewController_) viewController_->didReceiveMemoryWarning();
}

}  // namespace pendra
