#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "platform/RunLoop.h"
#include "platform/StatusBar.h"
#include "platform/URLRequest.h"
#include "platform/View.h"
#include "value/Value.h"

namespace pendra {

class PDRCommandDelegateImpl;
class PDRXMLParser;
class PDRXMLParserDelegate;

// Interface orientations and their mask bits, as the platform numbers them.
enum PDRInterfaceOrientation : int {
    PDRInterfaceOrientationPortrait = 1,
    PDRInterfaceOrientationPortraitUpsideDown = 2,
    PDRInterfaceOrientationLandscapeRight = 3,
    PDRInterfaceOrientationLandscapeLeft = 4,
};

// What other view controllers (the in-app browser) consult about orientation.
class PDRScreenOrientationDelegate {
public:
    virtual ~PDRScreenOrientationDelegate() = default;
    [[nodiscard]] virtual unsigned supportedInterfaceOrientations() const = 0;
    [[nodiscard]] virtual bool shouldAutorotate() const = 0;
    [[nodiscard]] virtual bool supportsOrientation(int orientation) const = 0;
};

// The full-screen host of the web application: owns the bridge, the configuration, the
// plug-ins, the web view engine and the launch view.
class PDRViewController : public PDRViewControllerProtocol,
                          public PDRScreenOrientationDelegate,
                          public platform::StatusBarAppearance,
                          public std::enable_shared_from_this<PDRViewController> {
public:
    using PluginObjects = std::vector<std::pair<std::string, std::shared_ptr<PDRPlugin>>>;

    // Makes a controller of class Controller and runs its construction (queue, delegate,
    // observers, orientations, banner).
    template <class Controller = PDRViewController, class... Args>
    static std::shared_ptr<Controller> create(Args&&... args) {
        auto controller = std::make_shared<Controller>(std::forward<Args>(args)...);
        controller->init();
        return controller;
    }

    PDRViewController();
    ~PDRViewController() override;
    PDRViewController(const PDRViewController&) = delete;
    PDRViewController& operator=(const PDRViewController&) = delete;

    // Construction proper; runs once per instance.
    void init();
    [[nodiscard]] bool initialized() const { return initialized_; }

    // The controller's own view; the launch view and the web view are its subviews.
    [[nodiscard]] std::shared_ptr<platform::View> view() const override { return view_; }

    // Bridge and plug-ins.
    [[nodiscard]] std::shared_ptr<PDRCommandDelegate> commandDelegate() const override;
    [[nodiscard]] std::shared_ptr<PDRCommandQueue> commandQueue() const override {
        return commandQueue_;
    }
    [[nodiscard]] std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine() const override {
        return webViewEngine_;
    }
    void setWebViewEngine(std::shared_ptr<PDRWebViewEngineProtocol> engine) {
        webViewEngine_ = std::move(engine);
    }
    [[nodiscard]] std::shared_ptr<platform::View> webView() const override;
    [[nodiscard]] const Dictionary& settings() const override { return settings_; }
    [[nodiscard]] Dictionary& mutableSettings() { return settings_; }
    [[nodiscard]] const Dictionary& pluginsMap() const { return pluginsMap_; }
    [[nodiscard]] const PluginObjects& pluginObjects() const override { return pluginObjects_; }
    [[nodiscard]] std::optional<std::vector<std::string>> serviceNames() const override;
    [[nodiscard]] std::shared_ptr<PDRPlugin> pluginObject(const std::string& className) const override;
    [[nodiscard]] const std::vector<std::string>& startupPluginNames() const {
        return startupPluginNames_;
    }

    // Configuration.
    [[nodiscard]] const std::optional<std::string>& configFile() const { return configFile_; }
    void setConfigFile(std::optional<std::string> file) { configFile_ = std::move(file); }
    [[nodiscard]] std::string wwwFolderName() const override {
        return wwwFolderName_.value_or("www");
    }
    void setWwwFolderName(std::optional<std::string> name) { wwwFolderName_ = std::move(name); }
    [[nodiscard]] std::optional<std::string> startPage() const override { return startPage_; }
    void setStartPage(std::optional<std::string> page) { startPage_ = std::move(page); }
    [[nodiscard]] std::optional<std::string> appScheme() const override { return appScheme_; }
    void setAppScheme(std::optional<std::string> scheme) override {
        appScheme_ = std::move(scheme);
    }

    // The full path of the configuration file, or none when it does not exist.
    [[nodiscard]] std::optional<std::string> configFilePath() const;
    // Reads the configuration file again with delegate receiving the parser's events.
    void parseSettingsWithParser(const std::shared_ptr<PDRXMLParserDelegate>& delegate) override;
    void loadSettings();

    // Start-up.
    virtual void viewDidLoad();
    std::shared_ptr<platform::View> newPendraViewWithFrame(const platform::Rect& frame);
    void createGapView();
    [[nodiscard]] std::optional<std::string> appUrl() const;
    [[nodiscard]] std::optional<std::string> errorURL() const override;
    [[nodiscard]] std::optional<std::string> appURLScheme() const;

    // Plug-ins by service name (any case), created and registered on first use.
    std::shared_ptr<PDRPlugin> getCommandInstance(const std::string& pluginName) override;
    void registerPluginWithClassName(const std::shared_ptr<PDRPlugin>& plugin,
                                     const std::string& className);
    void registerPluginWithPluginName(const std::shared_ptr<PDRPlugin>& plugin,
                                      const std::string& pluginName);

    // The platform's memory warning; passed on unless a plug-in has a pending operation.
    virtual void didReceiveMemoryWarning();
    // Tears down plug-ins and the engine (also run by the destructor).
    void teardown();

    // View events from the platform.
    virtual void viewWillAppear();
    virtual void viewDidAppear();
    virtual void viewWillDisappear();
    virtual void viewDidDisappear();
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    virtual void viewWillTransitionToSize(const platform::Size& size);

    // Life cycle, launch view, orientation.
    void checkAndReinitViewUrl();
    [[nodiscard]] static bool isUrlEmpty(const std::optional<std::string>& url);
    void createLaunchView();
    void showLaunchScreen(bool visible);
    [[nodiscard]] const std::shared_ptr<platform::View>& launchView() const { return launchView_; }
    [[nodiscard]] static std::vector<int> parseInterfaceOrientations(
        const std::vector<std::string>& orientations);
    [[nodiscard]] const std::vector<int>& supportedOrientations() const {
        return supportedOrientations_;
    }
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;
    [[nodiscard]] bool shouldAutorotate() const override { return true; }
    [[nodiscard]] bool supportsOrientation(int orientation) const override;
    [[nodiscard]] static std::optional<platform::Color> colorFromColorString(
        const std::optional<std::string>& text);

    // The status bar wishes kept for the platform (the status bar plug-in sets them); none
    // until set.
    [[nodiscard]] const std::optional<bool>& sb_hideStatusBar() const { return sbHideStatusBar_; }
    void setSb_hideStatusBar(std::optional<bool> hide) { sbHideStatusBar_ = hide; }
    [[nodiscard]] const std::optional<int>& sb_statusBarStyle() const { return sbStatusBarStyle_; }
    void setSb_statusBarStyle(std::optional<int> style) { sbStatusBarStyle_ = style; }
    // The kept wishes: hidden false and the default style while unset.
    [[nodiscard]] bool prefersStatusBarHidden() const override {
        return sbHideStatusBar_.value_or(false);
    }
    [[nodiscard]] int preferredStatusBarStyle() const override {
        return sbStatusBarStyle_.value_or(platform::StatusBarStyleDefault);
    }
    // Asks the platform to show the status bar as this controller prefers.
    void setNeedsStatusBarAppearanceUpdate() { platform::statusBar().setNeedsAppearanceUpdate(*this); }

protected:
    // What the platform view controller does with a memory warning passed on to it.
    virtual void platformDidReceiveMemoryWarning() {}
    // The command queue and delegate construction makes; an app's own controller supplies its
    // subclasses here (called from init, so overrides take effect).
    [[nodiscard]] virtual std::shared_ptr<PDRCommandQueue> newCommandQueue();
    [[nodiscard]] virtual std::shared_ptr<PDRCommandDelegateImpl> newCommandDelegate();

private:
    void onAppWillResignActive();
    void onAppDidEnterBackground();
    void onAppWillEnterForeground();
    void onAppDidBecomeActive();
    void onAppWillTerminate();
    void onWebViewPageDidLoad();
    std::shared_ptr<PDRPlugin> createPlugin(const std::string& className);
    void loadStartPageRequest(const std::string& url);

    bool initialized_ = false;
    bool tornDown_ = false;
    std::shared_ptr<platform::View> view_;
    std::shared_ptr<PDRCommandQueue> commandQueue_;
    std::shared_ptr<PDRCommandDelegateImpl> commandDelegate_;
    std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine_;
    Dictionary settings_;
    Dictionary pluginsMap_;
    PluginObjects pluginObjects_;
    std::vector<std::string> startupPluginNames_;
    std::shared_ptr<PDRXMLParser> configParser_;
    std::optional<std::string> configFile_;
    std::optional<std::string> wwwFolderName_;
    std::optional<std::string> startPage_;
    std::optional<std::string> appScheme_;
    std::vector<int> supportedOrientations_;
    std::shared_ptr<platform::View> launchView_;
    std::vector<NotificationCenter::Token> observations_;
    std::vector<platform::DelayedTaskId> pendingHides_;
    std::optional<bool> sbHideStatusBar_;
    std::optional<int> sbStatusBarStyle_;
};

}  // namespace pendra
