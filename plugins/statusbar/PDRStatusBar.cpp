/*
 * Applies status bar commands and configured preferences to the native bar, the background strip
 * behind it and the web view's frame, and reports taps and visibility changes to the page.
 * Initialization builds the strip, applies the preferences and installs the tap catcher; events
 * reach the page once _ready has stored a callback id, and all of them go through sendEvent. Style
 * and visibility changes take one of two routes, the view controller or the application's bar,
 * chosen by a flag read once from the app's property list. The overlay flag decides whether the
 * web view starts below the bar and whether the strip is shown. Frame and view notifications lead
 * back to the same layout methods after a short delay.
 */
#include "plugins/statusbar/PDRStatusBar.h"

#include <string_view>

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRPreferences.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "host/PDRAppInfo.h"
#include "host/PDRHexColor.h"
#include "host/PDRViewController.h"
#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/NamedColors.h"
#include "platform/RunLoop.h"
#include "value/Utf.h"

namespace pendra {

namespace {

using platform::Rect;

constexpr int kOrientationPortraitUpsideDown = 2;

// Climbs to the topmost ancestor; a view without a superview is its own root. The result is a
// reference into the live view tree, so use it at once rather than keeping it.
const platform::View& rootOf(const platform::View& view) {
    const platform::View* root = &view;
    while (root->superview()) root = root->superview();
    return *root;
}

}  // namespace

// The host view holds its own reference to the catcher, so dropping ours would leave it in the
// view tree.
PDRStatusBar::~PDRStatusBar() {
    if (tapCatcher_) tapCatcher_->removeFromSuperview();
}

// The returned pointer is borrowed, and null without a delegate or a value, so callers test it
// before reading.
const Value* PDRStatusBar::settingForKey(const std::string& name) const {
    auto delegate = commandDelegate();
    return delegate ? pendraSettingForKey(delegate->settings(), name) : nullptr;
}

// Null when the controller is of another class; style and visibility changes that go through the
// controller then do nothing.
std::shared_ptr<PDRViewController> PDRStatusBar::host() const {
    return std::dynamic_pointer_cast<PDRViewController>(viewController());
}

std::shared_ptr<platform::View> PDRStatusBar::hostView() const {
    auto controller = viewController();
    return controller ? controller->view() : nullptr;
}

void PDRStatusBar::pluginInitialize() {
    auto& statusBar = platform::statusBar();
    // Must be read before the configured style is applied below, because setStyleForStatusBar
    // picks its route by this flag.
    uiviewControllerBasedStatusBarAppearance_ =
        mainInfoPlist().viewControllerBasedStatusBarAppearance();

    auto self = std::static_pointer_cast<PDRStatusBar>(shared_from_this());
    statusBar.addObserver(std::weak_ptr<platform::StatusBarObserver>(self));
    auto& center = NotificationCenter::defaultCenter();
    // The handlers hold a weak pointer so that the notification centre does not keep the plugin
    // alive; a notification that arrives after its destruction is ignored.
    std::weak_ptr<PDRStatusBar> weak = self;
    notificationTokens_.push_back(center.addObserver(
        UIApplicationDidChangeStatusBarFrameNotification, nullptr, [weak](const Notification& n) {
            if (auto plugin = weak.lock()) plugin->statusBarDidChangeFrame(n);
        }));
    notificationTokens_.push_back(center.addObserver(
        PDRViewWillAppearNotification, nullptr, [weak](const Notification& n) {
            if (auto plugin = weak.lock()) plugin->pendraViewWillAppear(n);
        }));

    statusBarOverlaysWebView_ = true;
    // With the overlay flag true the strip is built but not added to any superview; that happens
    // when overlaying is turned off or the bar is shown again.
    initializeStatusBarBackgroundView();

    auto view = hostView();
    if (view) view->autoresizesSubviews = true;

    if (const Value* color = settingForKey("StatusBarBackgroundColor"); color && color->isString()) {
        _backgroundColorByHexString(color->asString());
    }
    if (const Value* style = settingForKey("StatusBarStyle"); style && style->isString()) {
        const std::string& text = style->asString();
        if (text == "blacktranslucent" || text == "blackopaque") {
            logLine(text + " is deprecated and will be removed in next major release, use lightcontent");
        }
        setStatusBarStyle(text);
    }
    auto web = webView();
    platform::ScrollView* webScroll = web ? web->scrollView() : nullptr;
    if (const Value* scrollToTop = settingForKey("StatusBarDefaultScrollToTop")) {
        if (webScroll) webScroll->scrollsToTop = platformBoolValue(*scrollToTop);
    } else if (webScroll) {
        // Without the preference the web view's own scroll view gives up scrolling to the top,
        // leaving the status bar tap to the catcher.
        webScroll->scrollsToTop = false;
    }

    const Rect screen = platform::mainScreenBounds();
    tapCatcher_ = std::make_shared<platform::ScrollView>();
    tapCatcher_->frame = screen;
    tapCatcher_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(self));
    tapCatcher_->scrollsToTop = true;
    // The content is twice the screen height and scrolled down by one screen, so the catcher is
    // never resting at its top and there is always somewhere to scroll to. On a screen 800 high,
    // the content is 1600 high and the offset 800.
    tapCatcher_->contentSize = platform::Size{screen.width, screen.height * 2};
    tapCatcher_->contentOffset = platform::Point{0, screen.height};
    if (view) {
        view->addSubview(tapCatcher_);
        // At the back, the screen-sized catcher does not cover the web view or take its touches.
        view->sendSubviewToBack(tapCatcher_);
    }

    statusBarVisible_ = !statusBar.isHidden();
}

// The stored id belongs to the page being left; events are dropped until _ready supplies another.
void PDRStatusBar::onReset() { eventsCallbackId_.reset(); }

void PDRStatusBar::sendEvent(PDRPluginResult event) {
    if (!eventsCallbackId_) return;
    auto delegate = commandDelegate();
    if (!delegate) return;
    // One callback id serves a whole stream of events, so the page's callback must survive each
    // result.
    event.setKeepCallbackAsBool(true);
    delegate->sendPluginResult(event, eventsCallbackId_);
}

void PDRStatusBar::fireTappedEvent() {
    sendEvent(PDRPluginResult::resultWithStatusMessageAsDictionary(
        PDRCommandStatus_OK, Dictionary{{"type", Value("tap")}}));
}

void PDRStatusBar::updateIsVisible(bool visible) {
    sendEvent(PDRPluginResult::resultWithStatusMessageAsBool(PDRCommandStatus_OK, visible));
}

bool PDRStatusBar::scrollViewShouldScrollToTop(platform::ScrollView&) {
    fireTappedEvent();
    // Refusing the scroll also keeps the content offset away from the top, ready for the next tap.
    return false;
}

void PDRStatusBar::statusBarHiddenDidChange(bool hidden) { updateIsVisible(!hidden); }

void PDRStatusBar::_ready(const PDRInvokedUrlCommand& command) {
    // A later call replaces the listener. The id has to be stored before the next line, which
    // sends the current visibility as the first event.
    eventsCallbackId_ = command.callbackId();
    updateIsVisible(!platform::statusBar().isHidden());
    if (const Value* overlays = settingForKey("StatusBarOverlaysWebView")) {
        setStatusBarOverlaysWebView(platformBoolValue(*overlays));
        // The setter returns early when the value is unchanged, so a preference that keeps
        // overlaying on needs its layout requested here.
        if (statusBarOverlaysWebView_) resizeWebView();
    }
}

void PDRStatusBar::initializeStatusBarBackgroundView() {
    auto& statusBar = platform::statusBar();
    Rect frame = statusBar.frame();
    if (statusBar.orientation() == kOrientationPortraitUpsideDown) {
        auto view = hostView();
        const Rect window = view ? platform::windowBoundsOf(rootOf(*view)) : Rect{};
        // Upside down, the bar's frame can touch the window's bottom edge: with y 780, height 20
        // and a window 800 high, the sum is 800 and the strip is moved to y 0.
        if (frame.y + frame.height == window.height) frame.y = 0;
    }
    auto background = std::make_shared<platform::View>();
    background->frame = frame;
    background->backgroundColor = statusBarBackgroundColor_;
    background->autoresizingMask =
        platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleBottomMargin;
    background->autoresizesSubviews = true;
    statusBarBackgroundView_ = std::move(background);
}

// The web view is laid out after the flag changes because resizeWebView reads it. Turning
// overlaying off builds a new strip from the bar's current frame and stored colour, then adds it
// beside the web view, above it.
void PDRStatusBar::setStatusBarOverlaysWebView(bool overlays) {
    if (overlays == statusBarOverlaysWebView_) return;
    statusBarOverlaysWebView_ = overlays;
    resizeWebView();
    if (overlays) {
        if (statusBarBackgroundView_) statusBarBackgroundView_->removeFromSuperview();
        return;
    }
    initializeStatusBarBackgroundView();
    auto web = webView();
    if (web && web->superview()) web->superview()->addSubview(statusBarBackgroundView_);
}

void PDRStatusBar::overlaysWebView(const PDRInvokedUrlCommand& command) {
    const Value value = command.argumentAtIndex(0);
    // Only a number equal to zero turns overlaying off; an argument that is not a number counts as
    // true.
    setStatusBarOverlaysWebView(value.isNumber() ? value.numberValue() != 0 : true);
}

void PDRStatusBar::refreshStatusBarAppearance() {
    if (auto controller = host()) controller->setNeedsStatusBarAppearanceUpdate();
}

// In controller mode the style is stored on the controller first, and the refresh then makes the
// system ask for it.
void PDRStatusBar::setStyleForStatusBar(int style) {
    if (uiviewControllerBasedStatusBarAppearance_) {
        if (auto controller = host()) controller->setSb_statusBarStyle(style);
        refreshStatusBarAppearance();
    } else {
        platform::statusBar().setStyle(style);
    }
}

void PDRStatusBar::setStatusBarStyle(const std::string& style) {
    const std::string lowered = utf::toLowerAscii(style);
    // The style actions ignore their command, so an empty one without a callback id will do. A
    // name that matches no branch leaves the style as it is.
    const PDRInvokedUrlCommand none(Array{}, std::nullopt, std::nullopt, std::nullopt);
    if (lowered == "default") {
        styleDefault(none);
    } else if (lowered == "lightcontent") {
        styleLightContent(none);
    } else if (lowered == "blacktranslucent") {
        styleBlackTranslucent(none);
    } else if (lowered == "blackopaque") {
        styleBlackOpaque(none);
    }
}

void PDRStatusBar::styleDefault(const PDRInvokedUrlCommand&) {
    setStyleForStatusBar(platform::featureVersionAtLeast(platform::currentDevice(), 13.0) ? platform::StatusBarStyleDarkContent
                                                     : platform::StatusBarStyleDefault);
}

void PDRStatusBar::styleLightContent(const PDRInvokedUrlCommand&) {
    setStyleForStatusBar(platform::StatusBarStyleLightContent);
}

void PDRStatusBar::styleBlackTranslucent(const PDRInvokedUrlCommand&) {
    setStyleForStatusBar(platform::StatusBarStyleLightContent);
}

void PDRStatusBar::styleBlackOpaque(const PDRInvokedUrlCommand&) {
    setStyleForStatusBar(platform::StatusBarStyleLightContent);
}

void PDRStatusBar::backgroundColorByName(const PDRInvokedUrlCommand& command) {
    const Value name = command.argumentAtIndex(0, Value("black"), ArgumentKind::String);
    // The platform's names carry a suffix: "red" is looked up as "redColor". An unknown name
    // leaves the colour unchanged.
    const auto color = platform::namedColor(name.asString() + "Color");
    if (color && statusBarBackgroundView_) statusBarBackgroundView_->backgroundColor = color;
}

void PDRStatusBar::backgroundColorByHexString(const PDRInvokedUrlCommand& command) {
    const Value text = command.argumentAtIndex(0, Value("#000000"), ArgumentKind::String);
    const std::string& hex = text.asString();
    // Requires the hash sign and at least six more UTF-16 units: "#12345" is ignored, "#123456"
    // goes on.
    if (!hex.starts_with('#') || utf::utf16Length(hex) < 7) return;
    _backgroundColorByHexString(hex);
}

void PDRStatusBar::_backgroundColorByHexString(const std::string& text) {
    // The colour is kept as well as applied, since a strip built later starts from the stored
    // value.
    statusBarBackgroundColor_ = colorFromHexAfterFirstCharacter(text);
    if (statusBarBackgroundView_) statusBarBackgroundView_->backgroundColor = statusBarBackgroundColor_;
}

void PDRStatusBar::hideStatusBar() {
    if (uiviewControllerBasedStatusBarAppearance_) {
        if (auto controller = host()) controller->setSb_hideStatusBar(true);
        refreshStatusBarAppearance();
    } else {
        platform::statusBar().setHidden(true);
    }
}

void PDRStatusBar::showStatusBar() {
    if (uiviewControllerBasedStatusBarAppearance_) {
        if (auto controller = host()) controller->setSb_hideStatusBar(false);
        refreshStatusBarAppearance();
    } else {
        platform::statusBar().setHidden(false);
    }
}

void PDRStatusBar::hide(const PDRInvokedUrlCommand&) {
    // Records the request even when the bar is already hidden and the rest is skipped.
    statusBarVisible_ = false;
    if (platform::statusBar().isHidden()) return;
    hideStatusBar();
    if (statusBarBackgroundView_) statusBarBackgroundView_->removeFromSuperview();
    // Runs after the bar is hidden, so the layout uses the bar's frame as it is from then on.
    resizeWebView();
    if (statusBarBackgroundView_) statusBarBackgroundView_->hidden = true;
}

void PDRStatusBar::show(const PDRInvokedUrlCommand&) {
    statusBarVisible_ = true;
    if (!platform::statusBar().isHidden()) return;
    showStatusBar();
    resizeWebView();
    if (!statusBarOverlaysWebView_) {
        // hide took the strip out of its superview, and the bar may have changed size since, so it
        // is resized and added again.
        resizeStatusBarBackgroundView();
        auto web = webView();
        if (web && web->superview() && statusBarBackgroundView_) {
            web->superview()->addSubview(statusBarBackgroundView_);
        }
    }
    if (statusBarBackgroundView_) statusBarBackgroundView_->hidden = false;
}

void PDRStatusBar::resizeStatusBarBackgroundView() {
    if (!statusBarBackgroundView_) return;
    const Rect bar = platform::statusBar().frame();
    // Origin and other properties stay; only the size follows the bar.
    Rect frame = statusBarBackgroundView_->frame;
    frame.width = bar.width;
    frame.height = bar.height;
    statusBarBackgroundView_->setFrame(frame);
}

// Gives the host view the full window, then moves the web view's top edge down and shortens it by
// the same amount. Starting from the full bounds on each call keeps repeated layouts from
// shrinking it further. Not overlaying, with a bar 20 high in a window 800 high, the web view gets
// y 20 and height 780.
void PDRStatusBar::resizeWebView() {
    auto view = hostView();
    auto web = webView();
    Rect bounds = view ? platform::windowBoundsOf(rootOf(*view)) : Rect{};
    // Empty bounds mean there is no host view or no window size to use yet, so the screen stands
    // in.
    if (bounds == Rect{}) bounds = platform::mainScreenBounds();
    if (view) view->setFrame(bounds);
    if (!web) return;
    web->setFrame(bounds);

    const double height = platform::statusBar().frame().height;
    double top = 0;
    if (!statusBarOverlaysWebView_) {
        top = height;
    } else {
        const auto inset = static_cast<double>(static_cast<float>(platform::safeAreaInsets(*web).top));
        // When overlaying, only the part of the bar beyond the safe area inset pushes the view
        // down: height 40 with inset 20 gives 20, while height 20 with inset 44 leaves 0. An inset
        // of exactly 40 is fixed at 20, where the subtraction would give 0 for a bar 40 high.
        if (height >= inset && inset > 0) top = inset == 40 ? 20 : height - inset;
    }
    Rect frame = web->frame;
    frame.y = top;
    frame.height -= top;
    web->setFrame(frame);
}

// Runs the given method on the main thread after kRelayoutDelay, unless the plugin is gone by
// then. Calls are not merged, so two quick notifications cause two layouts.
void PDRStatusBar::afterDelay(void (PDRStatusBar::*work)()) {
    std::weak_ptr<PDRStatusBar> weak = std::static_pointer_cast<PDRStatusBar>(shared_from_this());
    platform::mainRunLoop().dispatchMainAfter(kRelayoutDelay, [weak, work] {
        if (auto plugin = weak.lock()) ((*plugin).*work)();
    });
}

void PDRStatusBar::relayoutAfterFrameChange() {
    resizeStatusBarBackgroundView();
    resizeWebView();
}

void PDRStatusBar::statusBarDidChangeFrame(const Notification&) {
    afterDelay(&PDRStatusBar::relayoutAfterFrameChange);
}

// Lays out the web view alone; the strip's size follows the bar's frame notification instead.
void PDRStatusBar::pendraViewWillAppear(const Notification&) {
    afterDelay(&PDRStatusBar::resizeWebView);
}

const ActionTable& PDRStatusBar::actionTable() {
    // Built once, on first use. The strings are the action names the page calls, so renaming one
    // breaks its callers; the base class's table is chained behind.
    static const ActionTable table = ActionTable::of<PDRStatusBar>(
        {
            {"_ready", &PDRStatusBar::_ready},
            {"overlaysWebView", &PDRStatusBar::overlaysWebView},
            {"styleDefault", &PDRStatusBar::styleDefault},
            {"styleLightContent", &PDRStatusBar::styleLightContent},
            {"styleBlackTranslucent", &PDRStatusBar::styleBlackTranslucent},
            {"styleBlackOpaque", &PDRStatusBar::styleBlackOpaque},
            {"backgroundColorByName", &PDRStatusBar::backgroundColorByName},
            {"backgroundColorByHexString", &PDRStatusBar::backgroundColorByHexString},
            {"hide", &PDRStatusBar::hide},
            {"show", &PDRStatusBar::show},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerStatusbarPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<PDRStatusBar>("PDRStatusBar");
}

}  // namespace pendra
