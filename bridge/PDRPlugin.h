#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/NotificationCenter.h"
#include "platform/URLRequest.h"
#include "platform/View.h"

namespace pendra::platform {
class ApplicationDelegate;
class URLSchemeTask;
}

namespace pendra {

class PDRCommandDelegate;
class PDRInvokedUrlCommand;
class PDRPlugin;
class PDRViewControllerProtocol;
class PDRWebViewEngineProtocol;

// The actions a plug-in class offers to the web application, by action name.
class ActionTable {
public:
    using Action = std::function<void(PDRPlugin&, const PDRInvokedUrlCommand&)>;

    template <class Plugin>
    using Method = void (Plugin::*)(const PDRInvokedUrlCommand&);

    ActionTable() = default;

    // A table of Plugin's methods; `base` adds the actions of the class it derives from.
    template <class Plugin>
    static ActionTable of(std::initializer_list<std::pair<std::string_view, Method<Plugin>>> methods,
                          const ActionTable* base = nullptr) {
        ActionTable table;
        if (base) table.actions_ = base->actions_;
        for (const auto& entry : methods) {
            // A named copy: clang 14 cannot capture a structured binding.
            const Method<Plugin> method = entry.second;
            table.actions_[std::string(entry.first)] = [method](PDRPlugin& plugin,
                                                                const PDRInvokedUrlCommand& command) {
                (static_cast<Plugin&>(plugin).*method)(command);
            };
        }
        return table;
    }

    [[nodiscard]] const Action* find(std::string_view actionName) const;
    [[nodiscard]] std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, Action> actions_;
};

// Base of every plug-in. Created with its engine; the host then links it to itself and to
// the command delegate and calls pluginInitialize.
class PDRPlugin : public std::enable_shared_from_this<PDRPlugin> {
public:
    explicit PDRPlugin(const std::shared_ptr<PDRWebViewEngineProtocol>& engine = nullptr);
    // A plain initialisation without the notification subscriptions and without an engine
    // link, for plug-ins that are not made with an engine (the engine itself).
    struct PlainInit {};
    explicit PDRPlugin(PlainInit) {}
    virtual ~PDRPlugin();
    PDRPlugin(const PDRPlugin&) = delete;
    PDRPlugin& operator=(const PDRPlugin&) = delete;

    // Hooks.
    virtual void pluginInitialize() {}
    virtual void dispose();
    virtual void handleOpenURL(const Notification& notification) { (void)notification; }
    virtual void handleOpenURLWithApplicationSourceAndAnnotation(const Notification& notification) {
        (void)notification;
    }
    virtual void onAppTerminate() {}
    virtual void onMemoryWarning() {}
    virtual void onReset() {}

    // Asked about every navigation of the main web view; none means this plug-in has no
    // opinion (it does not offer the operation).
    virtual std::optional<bool> shouldOverrideLoadWithRequest(const platform::URLRequest& request,
                                                              int navigationType) {
        (void)request;
        (void)navigationType;
        return std::nullopt;
    }

    // Offered every request of the app scheme before the app's files are looked at; true
    // means the plug-in has taken the task over and answers and finishes it itself. None
    // means this plug-in does not offer the operation.
    virtual std::optional<bool> overrideSchemeTask(
        const std::shared_ptr<platform::URLSchemeTask>& task) {
        (void)task;
        return std::nullopt;
    }
    // The web view no longer wants the answer of a task; false when not offered.
    virtual bool stopSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
        (void)task;
        return false;
    }

    // The actions of the plug-in's class. Each class offers its table as `actionTable()` and
    // returns it here; the base has none.
    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] virtual const ActionTable& actions() const { return actionTable(); }

    // The class name the plug-in was created under (see PDRPluginRegistry).
    [[nodiscard]] const std::string& pluginClassName() const { return className_; }
    void setPluginClassName(std::string name) { className_ = std::move(name); }

    [[nodiscard]] std::shared_ptr<platform::View> webView() const;

    // Resources of the plug-in's own bundle, "<class name>.bundle" in the main bundle.
    // The translation of key in that bundle's default string table (the key itself when it
    // has none), or none when there is no such bundle.
    [[nodiscard]] std::optional<std::string> pluginLocalizedString(const std::string& key) const;
    // The path of the image "<class name>.bundle/<name>" in the main bundle (a PNG may be
    // named without its extension), or none.
    [[nodiscard]] std::optional<std::string> pluginImageResource(const std::string& name) const;

    // The application's delegate while the app runs, or nullptr.
    [[nodiscard]] static platform::ApplicationDelegate* appDelegate();
    // Set by the application delegate when the app starts, and cleared when it goes away.
    static void setAppDelegate(platform::ApplicationDelegate* delegate);

    [[nodiscard]] std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine() const {
        return webViewEngine_.lock();
    }
    void setWebViewEngine(const std::shared_ptr<PDRWebViewEngineProtocol>& engine) {
        webViewEngine_ = engine;
    }
    [[nodiscard]] std::shared_ptr<PDRViewControllerProtocol> viewController() const {
        return viewController_.lock();
    }
    void setViewController(const std::shared_ptr<PDRViewControllerProtocol>& controller) {
        viewController_ = controller;
    }
    [[nodiscard]] std::shared_ptr<PDRCommandDelegate> commandDelegate() const {
        return commandDelegate_.lock();
    }
    void setCommandDelegate(const std::shared_ptr<PDRCommandDelegate>& delegate) {
        commandDelegate_ = delegate;
    }
    [[nodiscard]] bool hasPendingOperation() const { return hasPendingOperation_; }
    void setHasPendingOperation(bool pending) { hasPendingOperation_ = pending; }

private:
    std::atomic<bool> hasPendingOperation_{false};
    std::weak_ptr<PDRWebViewEngineProtocol> webViewEngine_;
    std::weak_ptr<PDRViewControllerProtocol> viewController_;
    std::weak_ptr<PDRCommandDelegate> commandDelegate_;
    std::string className_;
    std::vector<NotificationCenter::Token> observations_;
};

}  // namespace pendra
