/*
 * Builds the browser window and stands between its web view and the plug-in. create makes the
 * object and then its views; showLocationBar and showToolBar size the web view for the visible
 * bars, and rePositionViews moves it below the status bar on appearance and on a size change. The
 * start, finish and failure of a navigation update the label, buttons and spinner before the
 * plug-in is told. An exit is marked in a flag shared by all windows and completed in
 * viewDidDisappear, which calls browserExit; a window that is merely hidden lives on.
 */
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "bridge/Log.h"
#include "bridge/PDRPreferences.h"
#include "host/PDRAppInfo.h"
#include "host/PDRHexColor.h"
#include "host/PDRWebViewProcessPoolFactory.h"
#include "host/PDRWebViewWeakScriptMessageHandler.h"
#include "platform/Device.h"
#include "platform/Resources.h"
#include "platform/RunLoop.h"
#include "platform/StatusBar.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserUIDelegate.h"
#include "value/Utf.h"

namespace pendra {

namespace {

using platform::BarButtonItem;
using platform::Rect;

// Tells a closing window from a hidden one when it disappears. Raised by close and by a swiped
// sheet, lowered just before browserExit.
bool exitPending_ = false;
// The status bar offset already taken off the web view's height; rePositionViews adds it back
// before taking off the new one.
double lastStatusBarOffset_ = 0;

// The close button's tint when the page gives no colour.
constexpr platform::Color kDefaultCloseButtonTint{60 / 255.0, 136 / 255.0, 230 / 255.0, 1};

std::string localized(const std::string& key) { return platform::localizedString(key, "", ""); }

bool featureVersionAtLeast(double version) {
    return platform::featureVersionAtLeast(platform::currentDevice(), version);
}

// A number as the platform prints the parts of a rectangle: the shortest text that reads back.
std::string formatNumber(double value) {
    // The shortest text of a double needs at most 24 characters, so 32 always suffice. to_chars
    // writes no terminating zero, so the string is built from the returned end. 44.0 becomes "44".
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// "{{x, y}, {w, h}}", the platform's text of a rectangle.
std::string describe(const Rect& rect) {
    // Used for the log: a view of 320 by 436 at the origin reads "{{0, 0}, {320, 436}}".
    return "{{" + formatNumber(rect.x) + ", " + formatNumber(rect.y) + "}, {" +
           formatNumber(rect.width) + ", " + formatNumber(rect.height) + "}}";
}

// The view's height less `reduction`, at single precision as the layout computes it.
double reducedHeight(const Rect& bounds, double reduction) {
    // Both operands are narrowed to float before the subtraction, so fractional heights can differ
    // slightly from a calculation in double. Whole ones are exact: 568 less 44 is 524.
    return static_cast<double>(static_cast<float>(bounds.height) - static_cast<float>(reduction));
}

}  // namespace

// The way to make a window. createViews calls shared_from_this, which throws until a shared_ptr
// owns the object, so it cannot run in the constructor.
std::shared_ptr<PDRWKInAppBrowserViewController> PDRWKInAppBrowserViewController::create(
    const PDRInAppBrowserOptions& browserOptions, const Dictionary& settings) {
    auto controller = std::make_shared<PDRWKInAppBrowserViewController>(browserOptions, settings);
    controller->webViewUIDelegate_->setViewController(controller);
    controller->createViews();
    return controller;
}

PDRWKInAppBrowserViewController::PDRWKInAppBrowserViewController(
    const PDRInAppBrowserOptions& browserOptions, const Dictionary& settings)
    : browserOptions_(browserOptions),
      settings_(settings),
      webViewUIDelegate_(std::make_shared<PDRWKInAppBrowserUIDelegate>(
          mainInfoPlist().bundleDisplayName().value_or(""))) {}

PDRWKInAppBrowserViewController::~PDRWKInAppBrowserViewController() = default;

const Value* PDRWKInAppBrowserViewController::settingForKey(const std::string& name) const {
    return pendraSettingForKey(settings_, name);
}

// Runs once, from create. The configuration is completed before the web view is made from it, and
// the bars are made afterwards so that they lie over the page.
void PDRWKInAppBrowserViewController::createViews() {
    auto self = std::static_pointer_cast<PDRWKInAppBrowserViewController>(shared_from_this());
    const Rect bounds = view()->bounds();
    const bool atTop = browserOptions_.toolbarAtTop();

    Rect webViewBounds = bounds;
    // Leaves room for both bars, or for the toolbar alone when location is off. The toolbar option
    // is not read here; the plug-in's later showLocationBar and showToolBar calls hide what is
    // unwanted and resize.
    webViewBounds.height -= browserOptions_.location ? kFooterHeight : kToolbarHeight;

    auto userContentController = std::make_shared<platform::UserContentController>();
    auto configuration = std::make_shared<platform::WebViewConfiguration>();
    std::string userAgentName = configuration->applicationNameForUserAgent;
    // AppendUserAgent counts only without OverrideUserAgent. The appended text follows a space; an
    // override is set on the web view itself further down.
    if (!settingForKey("OverrideUserAgent")) {
        if (auto append = pendraStringSettingForKey(settings_, "AppendUserAgent")) {
            userAgentName = userAgentName + " " + *append;
        }
    }
    configuration->applicationNameForUserAgent = userAgentName;
    configuration->userContentController = userContentController;
    configuration->processPool = PDRWebViewProcessPoolFactory::sharedFactory().sharedProcessPool();
    // The controller keeps its handlers strongly and the web view is ours: a weak forwarder
    // keeps that from being a cycle.
    userContentController->addScriptMessageHandler(
        std::make_shared<PDRWebViewWeakScriptMessageHandler>(
            std::weak_ptr<platform::ScriptMessageHandler>(self)),
        kMessageHandlerName);
    // Kept as a shared pointer to the same object, so the settings made below are in it too. The
    // plug-in reaches it later to replace the process pool and to remove the message handler.
    configuration_ = configuration;

    configuration->allowsInlineMediaPlayback = browserOptions_.allowinlinemediaplayback;
    // Before 10.0 one flag governs media playback; from 10.0 on it is a set of media types.
    // enableviewportscale has an effect only from 10.0 on.
    if (!featureVersionAtLeast(10.0)) {
        configuration->mediaPlaybackRequiresUserAction =
            browserOptions_.mediaplaybackrequiresuseraction;
    } else {
        configuration->ignoresViewportScaleLimits = browserOptions_.enableviewportscale;
        configuration->mediaTypesRequiringUserActionForPlayback =
            browserOptions_.mediaplaybackrequiresuseraction ? platform::MediaTypes::All
                                                            : platform::MediaTypes::None;
    }

    // Read only from 13.0 on. With the setting absent or any other word, the configuration keeps
    // its own content mode.
    if (featureVersionAtLeast(13.0)) {
        const auto contentMode = pendraStringSettingForKey(settings_, "PreferredContentMode");
        if (contentMode == "mobile") {
            configuration->preferredContentMode = platform::ContentMode::Mobile;
        } else if (contentMode == "desktop") {
            configuration->preferredContentMode = platform::ContentMode::Desktop;
        }
    }

    // Can yield null. The window is then still built and can be closed, which is why later code
    // checks webView_ before using it.
    webView_ = platform::createWebView(webViewBounds, *configuration);
    if (webView_) {
        view()->addSubview(webView_);
        // Keeps the page behind the toolbar, label and spinner.
        view()->sendSubviewToBack(webView_);
        webView_->setNavigationDelegate(std::weak_ptr<platform::NavigationDelegate>(self));
        webView_->setUIDelegate(webViewUIDelegate_);
        webView_->backgroundColor = platform::Color::white();
        if (auto userAgent = pendraStringSettingForKey(settings_, "OverrideUserAgent")) {
            webView_->setCustomUserAgent(*userAgent);
        }
        webView_->opaque = true;
        webView_->clipsToBounds = true;
        webView_->clearsContextBeforeDrawing = true;
        webView_->multipleTouchEnabled = true;
        webView_->userInteractionEnabled = true;
        webView_->autoresizingMask = platform::AutoresizingFlexibleSize;
        // Swiping does not move through the history; the toolbar's two buttons do that.
        webView_->setAllowsLinkPreview(false);
        webView_->setAllowsBackForwardNavigationGestures(false);
        // The scroll view must not add insets of its own, because rePositionViews already moves
        // the whole web view below the status bar.
        if (auto* scrollView = webView_->scrollView()) {
            scrollView->contentInsetAdjustmentBehavior =
                platform::ScrollView::ContentInsetAdjustment::Never;
        }
    } else {
        logLine("ERROR: The in-app browser's web view could not be created.");
    }
    automaticallyAdjustsScrollViewInsets = true;

    spinner_ = std::make_shared<platform::ActivityIndicatorView>();
    spinner_->style = platform::ActivityIndicatorView::Style::Gray;
    // Without a web view, the bounds it would have had place the spinner.
    const Rect webViewFrame = webView_ ? webView_->frame : webViewBounds;
    spinner_->frame = Rect{webViewFrame.x + webViewFrame.width / 2,
                           webViewFrame.y + webViewFrame.height / 2, kSpinnerSize, kSpinnerSize};
    spinner_->autoresizingMask = platform::AutoresizingFlexibleMargins;
    spinner_->opaque = false;
    spinner_->userInteractionEnabled = false;
    // Stopping is enough to hide the spinner, so no code here sets its visibility.
    spinner_->hidesWhenStopped = true;
    spinner_->stopAnimating();

    // The controller owns the buttons and the buttons own their actions; a strong pointer in an
    // action would keep the window alive for ever.
    std::weak_ptr<PDRWKInAppBrowserViewController> weak = self;
    closeButton_ = BarButtonItem::done([weak] {
        if (auto window = weak.lock()) window->close();
    });
    closeButton_->enabled = true;
    auto flexibleSpace = BarButtonItem::flexibleSpace();
    auto fixedSpace = BarButtonItem::fixedSpace(kNavigationButtonSpacing);

    toolbar_ = std::make_shared<platform::Toolbar>();
    // At the top the toolbar starts at 0 and rePositionViews later moves it below the status bar.
    // At the bottom it starts one toolbar height above the lower edge, and the flexible top margin
    // keeps it there when the view is resized.
    const double toolbarY = atTop ? 0.0 : reducedHeight(bounds, kToolbarHeight);
    toolbar_->frame = Rect{0, toolbarY, bounds.width, kToolbarHeight};
    toolbar_->autoresizingMask = platform::AutoresizingFlexibleWidth;
    if (!atTop) toolbar_->autoresizingMask |= platform::AutoresizingFlexibleTopMargin;
    toolbar_->barStyle = platform::Toolbar::BarStyle::Black;
    toolbar_->hidden = false;
    toolbar_->userInteractionEnabled = true;
    if (browserOptions_.toolbarcolor) {
        toolbar_->barTintColor = colorFromHexString(*browserOptions_.toolbarcolor);
    }
    if (!browserOptions_.toolbartranslucent) toolbar_->translucent = false;

    addressLabel_ = std::make_shared<platform::Label>();
    // With the toolbar at the top, the label has the bottom edge to itself. Otherwise it starts a
    // whole footer above the edge, which leaves the toolbar's place below it.
    const double labelY = reducedHeight(bounds, atTop ? kLocationBarHeight : kFooterHeight);
    addressLabel_->frame =
        Rect{kLocationBarInset, labelY, bounds.width - kLocationBarInset, kLocationBarHeight};
    addressLabel_->autoresizingMask = platform::AutoresizingFlexibleWidth |
                                      platform::AutoresizingFlexibleRightMargin |
                                      platform::AutoresizingFlexibleTopMargin;
    addressLabel_->backgroundColor = platform::Color{0, 0, 0, 0};
    addressLabel_->textColor = platform::Color::white();
    addressLabel_->textAlignment = platform::Label::TextAlignment::Left;
    addressLabel_->numberOfLines = 1;
    addressLabel_->lineBreakMode = platform::Label::LineBreakMode::TruncatingTail;
    addressLabel_->shadowOffset = platform::Size{0, -1};
    addressLabel_->baselineAdjustment = platform::Label::BaselineAdjustment::AlignCenters;
    addressLabel_->adjustsFontSizeToFitWidth = false;
    addressLabel_->minimumScaleFactor = 10.0 / platform::Label::kLabelFontSize;
    addressLabel_->userInteractionEnabled = false;
    addressLabel_->text = localized("Loading...");

    forwardButton_ = BarButtonItem::titled(localized("►"), BarButtonItem::Style::Plain, [weak] {
        if (auto window = weak.lock()) window->goForward();
    });
    backButton_ = BarButtonItem::titled(localized("◄"), BarButtonItem::Style::Plain, [weak] {
        if (auto window = weak.lock()) window->goBack();
    });
    for (const auto& button : {forwardButton_, backButton_}) {
        button->enabled = true;
        button->imageInsets = platform::EdgeInsets{};
        if (browserOptions_.navigationbuttoncolor) {
            button->tintColor = colorFromHexString(*browserOptions_.navigationbuttoncolor);
        }
    }

    // The place of closeButton_ in these lists must agree with closeButtonIndex in the plug-in: 1
    // in the first list, 4 in the third and 0 in the other two. Change both together, or a custom
    // close button replaces the wrong item.
    if (browserOptions_.hidenavigationbuttons) {
        if (browserOptions_.lefttoright) {
            toolbar_->items = {flexibleSpace, closeButton_};
        } else {
            toolbar_->items = {closeButton_, flexibleSpace};
        }
    } else if (browserOptions_.lefttoright) {
        toolbar_->items = {backButton_, fixedSpace, forwardButton_, flexibleSpace, closeButton_};
    } else {
        toolbar_->items = {closeButton_, flexibleSpace, backButton_, fixedSpace, forwardButton_};
    }

    view()->backgroundColor = platform::Color{0, 0, 0, 0};
    view()->addSubview(toolbar_);
    view()->addSubview(addressLabel_);
    view()->addSubview(spinner_);
}

// The frame is logged even when there is no web view to receive it.
void PDRWKInAppBrowserViewController::setWebViewFrame(const Rect& frame) {
    logLine("Setting the WebView's frame to " + describe(frame));
    if (webView_) webView_->setFrame(frame);
}

void PDRWKInAppBrowserViewController::setCloseButtonTitle(
    const std::optional<std::string>& title, const std::optional<std::string>& colorString,
    int index) {
    // The list is copied, changed in one place and assigned back as a whole.
    auto items = toolbar_->items;
    // An index past the items (a reused window laid out from fewer of them) keeps the close
    // button there is instead of writing outside the list.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        logLine("The close button cannot go at toolbar index " + std::to_string(index) + ".");
        return;
    }
    std::weak_ptr<PDRWKInAppBrowserViewController> weak =
        std::static_pointer_cast<PDRWKInAppBrowserViewController>(shared_from_this());
    auto action = [weak] {
        if (auto window = weak.lock()) window->close();
    };
    // Without a title the platform's "done" item is used. The new button needs its own close
    // action, because it replaces the old one entirely; without a colour it gets the default tint.
    closeButton_ = title ? BarButtonItem::titled(*title, BarButtonItem::Style::Bordered, action)
                         : BarButtonItem::done(action);
    closeButton_->enabled = true;
    closeButton_->tintColor =
        colorString ? colorFromHexString(*colorString) : kDefaultCloseButtonTint;
    items[static_cast<std::size_t>(index)] = closeButton_;
    toolbar_->items = std::move(items);
}

// Heights are worked out from the view's full bounds, not from the web view's current frame, so
// switching the bar on and off repeatedly does not add up.
void PDRWKInAppBrowserViewController::showLocationBar(bool show) {
    const bool locationBarVisible = !addressLabel_->hidden;
    if (locationBarVisible == show) return;
    const bool toolbarVisible = !toolbar_->hidden;
    Rect webViewBounds = view()->bounds();
    if (show) {
        addressLabel_->hidden = false;
        webViewBounds.height =
            reducedHeight(webViewBounds, toolbarVisible ? kFooterHeight : kLocationBarHeight);
        setWebViewFrame(webViewBounds);
        Rect labelFrame = addressLabel_->frame;
        // The web view starts at the top of the view, so its new height is also where the label
        // begins, directly beneath it.
        labelFrame.y = webViewBounds.height;
        addressLabel_->setFrame(labelFrame);
    } else {
        addressLabel_->hidden = true;
        // With both bars hidden the web view takes the full height.
        if (toolbarVisible) webViewBounds.height = reducedHeight(webViewBounds, kToolbarHeight);
        setWebViewFrame(webViewBounds);
    }
}

// The counterpart of showLocationBar, also computed from the full bounds. When the label is
// visible it moves as well: up to make room for the toolbar, or down to the edge once the toolbar
// is hidden.
void PDRWKInAppBrowserViewController::showToolBar(
    bool show, const std::optional<std::string>& toolbarPosition) {
    const bool toolbarVisible = !toolbar_->hidden;
    if (toolbarVisible == show) return;
    const bool locationBarVisible = !addressLabel_->hidden;
    Rect webViewBounds = view()->bounds();
    if (show) {
        toolbar_->hidden = false;
        if (locationBarVisible) {
            webViewBounds.height = reducedHeight(webViewBounds, kFooterHeight);
            Rect labelFrame = addressLabel_->frame;
            labelFrame.y = webViewBounds.height;
            addressLabel_->setFrame(labelFrame);
        } else {
            webViewBounds.height = reducedHeight(webViewBounds, kToolbarHeight);
        }
        // A toolbar at the top pushes the page down by its height. This comes after the label has
        // been placed, whose position depends on the height alone.
        if (toolbarPosition == "top") webViewBounds.y += toolbar_->frame.height;
        setWebViewFrame(webViewBounds);
    } else {
        toolbar_->hidden = true;
        if (locationBarVisible) {
            webViewBounds.height = reducedHeight(webViewBounds, kLocationBarHeight);
            Rect labelFrame = addressLabel_->frame;
            labelFrame.y = webViewBounds.height;
            addressLabel_->setFrame(labelFrame);
        }
        setWebViewFrame(webViewBounds);
    }
}

void PDRWKInAppBrowserViewController::navigateTo(const std::string& url) {
    if (!webView_) return;
    const auto colon = url.find(':');
    if (colon != std::string::npos && utf::toLowerAscii(url.substr(0, colon)) == "file") {
        webView_->loadFileURL(url, url);
    } else {
        webView_->loadRequest(platform::URLRequest(url));
    }
}

void PDRWKInAppBrowserViewController::goBack() {
    if (webView_) webView_->goBack();
}

void PDRWKInAppBrowserViewController::goForward() {
    if (webView_) webView_->goForward();
}

// Starts an exit that ends elsewhere: the dismissal queued here leads to viewDidDisappear, which
// finds the flag raised and calls browserExit.
void PDRWKInAppBrowserViewController::close() {
    currentURL_.reset();
    std::weak_ptr<PDRWKInAppBrowserViewController> weak =
        std::static_pointer_cast<PDRWKInAppBrowserViewController>(shared_from_this());
    // The window may be released before the block runs, so it is held weakly and nothing happens
    // if it is gone.
    platform::mainRunLoop().dispatchMain([weak] {
        auto window = weak.lock();
        if (!window) return;
        setExitPending(true);
        setLastStatusBarOffset(0);
        // Not presented (a hidden browser): the exit waits until it next disappears.
        if (auto presenting = window->presentingViewController()) {
            presenting->dismissViewControllerAnimated(true);
        }
    });
}

// Before version 7.0 the offset counts as 0, so rePositionViews leaves no room for the status bar.
double PDRWKInAppBrowserViewController::getStatusBarOffset() const {
    return featureVersionAtLeast(7.0) ? platform::statusBar().frame().height : 0.0;
}

// Safe to repeat by design of the arithmetic: a height of 500 with a bar of 20 becomes 480, and a
// second run gives 480 - 20 + 20 = 480 again. If the bar grows to 40, the result is 480 - 40 + 20
// = 460.
void PDRWKInAppBrowserViewController::rePositionViews() {
    if (!webView_) return;
    const Rect bounds = webView_->bounds();
    const double statusBarOffset = getStatusBarOffset();
    // Must be read before the next line overwrites it.
    const double previousOffset = lastStatusBarOffset();
    setLastStatusBarOffset(statusBarOffset);

    Rect frame{bounds.x, statusBarOffset, bounds.width, bounds.height};
    // Only the position changes for a toolbar at the top; the height was already reduced for it
    // when the views were laid out.
    if (browserOptions_.toolbar && browserOptions_.toolbarAtTop()) {
        Rect toolbarFrame = toolbar_->frame;
        toolbarFrame.y = statusBarOffset;
        toolbar_->setFrame(toolbarFrame);
        frame.y = statusBarOffset + kToolbarHeight;
    }
    // Adding back the previous offset keeps repeated re-layouts from shrinking it again.
    frame.height = bounds.height - statusBarOffset + previousOffset;
    webView_->setFrame(frame);
}

// Reading starts at the second character, so "#3c88e6" is taken from the "3" on.
platform::Color PDRWKInAppBrowserViewController::colorFromHexString(const std::string& text) {
    return colorFromHexAfterFirstCharacter(text);
}

// The layout is corrected before the window becomes visible, so the page does not start under the
// status bar.
void PDRWKInAppBrowserViewController::viewWillAppear(bool animated) {
    rePositionViews();
    platform::ViewController::viewWillAppear(animated);
}

// Turning the device can change the height of the status bar, so the offset is taken again.
void PDRWKInAppBrowserViewController::viewWillTransitionToSize(const platform::Size& size) {
    rePositionViews();
    platform::ViewController::viewWillTransitionToSize(size);
}

void PDRWKInAppBrowserViewController::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    // A hide also ends here but raises no flag, so the window keeps its page and can be shown
    // again.
    if (!exitPending()) return;
    // However it was closed (a swiped sheet too), the next window lays out from no offset;
    // one left from this window would keep the next from moving below the status bar.
    setLastStatusBarOffset(0);
    auto delegate = navigationDelegate();
    if (!delegate) return;
    // Lowered first, so a further disappearance does not exit twice. browserExit comes last
    // because the plug-in gives up its reference to this window there, and nothing here may use
    // the object afterwards.
    setExitPending(false);
    delegate->browserExit();
}

// A sheet the user swipes away never passes through close, so the exit is marked here;
// viewDidDisappear then finishes it in the same way.
void PDRWKInAppBrowserViewController::presentationControllerWillDismiss(
    platform::ViewController& presented) {
    (void)presented;
    setExitPending(true);
}

// The words must match exactly, in lower case. "darkcontent" before 13.0, an unknown word and an
// absent setting all give the default style.
int PDRWKInAppBrowserViewController::preferredStatusBarStyle() const {
    const auto style = pendraStringSettingForKey(settings_, "InAppBrowserStatusBarStyle");
    if (style == "lightcontent") return platform::StatusBarStyleLightContent;
    if (style == "darkcontent" && featureVersionAtLeast(13.0)) {
        return platform::StatusBarStyleDarkContent;
    }
    return platform::StatusBarStyleDefault;
}

// This and the next two methods ask the orientation delegate when there is one. Without it the
// window may rotate, but portrait is the only orientation it supports.
bool PDRWKInAppBrowserViewController::shouldAutorotate() const {
    if (auto delegate = orientationDelegate()) return delegate->shouldAutorotate();
    return true;
}

unsigned PDRWKInAppBrowserViewController::supportedInterfaceOrientations() const {
    if (auto delegate = orientationDelegate()) return delegate->supportedInterfaceOrientations();
    return platform::InterfaceOrientationMaskPortrait;
}

bool PDRWKInAppBrowserViewController::supportsOrientation(int orientation) const {
    if (auto delegate = orientationDelegate()) return delegate->supportsOrientation(orientation);
    // The range is tested before the shift, because shifting by a negative number or by 32 and
    // more is undefined. Orientation 1, for example, tests the bit with value 2.
    return orientation >= 0 && orientation < 32 &&
           (platform::InterfaceOrientationMaskPortrait & (1u << orientation)) != 0;
}

void PDRWKInAppBrowserViewController::decidePolicyForNavigationAction(
    platform::WebView& webView, const platform::NavigationAction& action,
    std::function<void(bool allow)> decisionHandler) {
    // Recorded before the plug-in decides, so a top-level URL that is then refused is kept as
    // well. Loads inside frames do not change it. The address label and the plug-in's pageURL use
    // this value.
    if (action.request.url == action.mainDocumentURL) currentURL_ = action.request.url;
    if (auto delegate = navigationDelegate()) {
        // The handler is moved away here, so this path must return and leave the answer to the
        // plug-in.
        delegate->decidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
        return;
    }
    // The plug-in is gone: no policy of its own to apply.
    decisionHandler(true);
}

void PDRWKInAppBrowserViewController::didStartProvisionalNavigation(
    platform::WebView& webView, platform::NavigationId navigation) {
    (void)navigation;
    // Stays until the navigation finishes or fails, each of which replaces the text.
    addressLabel_->text = localized("Loading...");
    backButton_->enabled = webView.canGoBack();
    forwardButton_->enabled = webView.canGoForward();
    // Logs the value of hidespinner, so "Yes" means that no spinner appears.
    logLine(browserOptions_.hidespinner ? "Yes" : "No");
    if (!browserOptions_.hidespinner) spinner_->startAnimating();
    if (auto delegate = navigationDelegate()) delegate->didStartProvisionalNavigation(webView);
}

void PDRWKInAppBrowserViewController::didFinishNavigation(platform::WebView& webView,
                                                          platform::NavigationId navigation) {
    (void)navigation;
    // Shows the recorded top-level URL; it is blank if close has cleared that in the meantime.
    addressLabel_->text = currentURL_.value_or("");
    backButton_->enabled = webView.canGoBack();
    forwardButton_->enabled = webView.canGoForward();
    if (auto* scrollView = webView.scrollView()) scrollView->contentInset = platform::EdgeInsets{};
    spinner_->stopAnimating();
    if (auto delegate = navigationDelegate()) delegate->didFinishNavigation(webView);
}

// A failure before the page began to arrive and one after it end in the same handling; only the
// callback name in the log tells them apart.
void PDRWKInAppBrowserViewController::didFailProvisionalNavigation(
    platform::WebView& webView, platform::NavigationId navigation,
    const platform::NavigationError& error) {
    (void)navigation;
    failNavigation(webView, "didFailProvisionalNavigation", error);
}

void PDRWKInAppBrowserViewController::didFailNavigation(platform::WebView& webView,
                                                        platform::NavigationId navigation,
                                                        const platform::NavigationError& error) {
    (void)navigation;
    failNavigation(webView, "didFailNavigation", error);
}

void PDRWKInAppBrowserViewController::failNavigation(platform::WebView& webView,
                                                     const char* callback,
                                                     const platform::NavigationError& error) {
    logLine(std::string("webView:") + callback + " - " + std::to_string(error.code) + ": " +
            error.localizedDescription);
    backButton_->enabled = webView.canGoBack();
    forwardButton_->enabled = webView.canGoForward();
    // Harmless when hidespinner kept the spinner from starting. The buttons are refreshed as well,
    // so the user can still go back from a failed page.
    spinner_->stopAnimating();
    addressLabel_->text = localized("Load Error");
    if (auto delegate = navigationDelegate()) delegate->didFailNavigation(webView, error);
}

// The plug-in is not told: the page comes back with the next navigation.
void PDRWKInAppBrowserViewController::webContentProcessDidTerminate(platform::WebView& webView) {
    (void)webView;
}

void PDRWKInAppBrowserViewController::didReceiveScriptMessage(const std::string& name,
                                                              const Value& body) {
    // Messages under any other handler name are dropped before they reach the plug-in.
    if (name != kMessageHandlerName) return;
    if (auto delegate = navigationDelegate()) delegate->didReceiveScriptMessage(name, body);
}

// These accessors are static because the flag and the offset belong to no single window: what one
// window leaves behind is what the next one finds.
bool PDRWKInAppBrowserViewController::exitPending() { return exitPending_; }
void PDRWKInAppBrowserViewController::setExitPending(bool pending) { exitPending_ = pending; }
double PDRWKInAppBrowserViewController::lastStatusBarOffset() { return lastStatusBarOffset_; }
void PDRWKInAppBrowserViewController::setLastStatusBarOffset(double offset) {
    lastStatusBarOffset_ = offset;
}

}  // namespace pendra
