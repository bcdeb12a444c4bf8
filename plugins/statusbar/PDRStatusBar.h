#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRPluginResult.h"
#include "platform/StatusBar.h"
#include "platform/View.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;
class PDRViewController;

// Lets the web application show, hide and style the status bar, lay the web view under it or
// below it, colour the strip behind it, and hear of taps on it and of its visibility. Taps
// are caught by an invisible scroll view behind the web view: the platform offers a status
// bar tap to scroll views that scroll to the top, and this one answers by telling the page.
class PDRStatusBar : public PDRPlugin,
                     public platform::ScrollViewDelegate,
                     public platform::StatusBarObserver {
public:
    using PDRPlugin::PDRPlugin;
    ~PDRStatusBar() override;

    // How long after a status bar or view change the views are laid out again.
    static constexpr double kRelayoutDelay = 0.1;

    void pluginInitialize() override;
    void onReset() override;

    // Actions.
    void _ready(const PDRInvokedUrlCommand& command);
    void overlaysWebView(const PDRInvokedUrlCommand& command);
    void styleDefault(const PDRInvokedUrlCommand& command);
    void styleLightContent(const PDRInvokedUrlCommand& command);
    void styleBlackTranslucent(const PDRInvokedUrlCommand& command);
    void styleBlackOpaque(const PDRInvokedUrlCommand& command);
    void backgroundColorByName(const PDRInvokedUrlCommand& command);
    void backgroundColorByHexString(const PDRInvokedUrlCommand& command);
    void hide(const PDRInvokedUrlCommand& command);
    void show(const PDRInvokedUrlCommand& command);

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }

    [[nodiscard]] const Value* settingForKey(const std::string& name) const;
    void fireTappedEvent();
    void updateIsVisible(bool visible);
    void initializeStatusBarBackgroundView();
    [[nodiscard]] bool statusBarOverlaysWebView() const { return statusBarOverlaysWebView_; }
    void setStatusBarOverlaysWebView(bool overlays);
    [[nodiscard]] bool statusBarVisible() const { return statusBarVisible_; }
    void refreshStatusBarAppearance();
    void setStyleForStatusBar(int style);
    void setStatusBarStyle(const std::string& style);
    void _backgroundColorByHexString(const std::string& text);
    void hideStatusBar();
    void showStatusBar();
    void resizeStatusBarBackgroundView();
    void resizeWebView();
    void statusBarDidChangeFrame(const Notification& notification);
    void pendraViewWillAppear(const Notification& notification);

    // The tap catcher's delegate: a tap on the status bar tells the page, and nothing scrolls.
    bool scrollViewShouldScrollToTop(platform::ScrollView& scrollView) override;
    // The application's statusBarHidden value changed.
    void statusBarHiddenDidChange(bool hidden) override;

    // For inspection.
    [[nodiscard]] const std::shared_ptr<platform::View>& statusBarBackgroundView() const {
        return statusBarBackgroundView_;
    }
    [[nodiscard]] const std::shared_ptr<platform::ScrollView>& tapCatcher() const {
        return tapCatcher_;
    }
    [[nodiscard]] bool viewControllerBasedStatusBarAppearance() const {
        return uiviewControllerBasedStatusBarAppearance_;
    }
    [[nodiscard]] const std::optional<std::string>& eventsCallbackId() const {
        return eventsCallbackId_;
    }

private:
    [[nodiscard]] std::shared_ptr<PDRViewController> host() const;
    [[nodiscard]] std::shared_ptr<platform::View> hostView() const;
    void sendEvent(PDRPluginResult event);
    void afterDelay(void (PDRStatusBar::*work)());
    void relayoutAfterFrameChange();

    bool statusBarOverlaysWebView_ = true;
    std::shared_ptr<platform::View> statusBarBackgroundView_;
    bool uiviewControllerBasedStatusBarAppearance_ = true;
    std::optional<platform::Color> statusBarBackgroundColor_;
    std::optional<std::string> eventsCallbackId_;
    bool statusBarVisible_ = true;
    std::shared_ptr<platform::ScrollView> tapCatcher_;
    std::vector<NotificationCenter::Token> notificationTokens_;
};

// Registers the class "PDRStatusBar".
void registerStatusbarPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
