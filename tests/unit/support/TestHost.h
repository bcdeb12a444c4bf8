#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/PDRCommandDelegateImpl.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRPlugin.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "platform/sim/SimWebView.h"
#include "value/Utf.h"

namespace pendra::test {

// An engine over the simulated web view: evaluation goes to the SimWebView, loads are recorded.
class TestEngine : public PDRWebViewEngineProtocol {
public:
    // Nothing is really loaded. The id is the new length of the list, so the first load gets 1 and
    // ids keep rising as long as a test does not shorten the list.
    NavigationId loadRequest(const platform::URLRequest& request) override {
        loads.push_back(request.url);
        return loads.size();
    }
    NavigationId loadHTMLString(const std::string& html, const std::string&) override {
        // The prefix tells markup from addresses in the shared list, and URL() returns it too when
        // markup was loaded last. The base address is dropped.
        loads.push_back("html:" + html);
        return loads.size();
    }
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override {
        view->evaluateJavaScript(script, std::move(completion));
    }
    std::string URL() const override { return loads.empty() ? std::string() : loads.back(); }
    bool canLoadRequest(const platform::URLRequest&) override { return true; }
    void initWithFrame(const platform::Rect& frame) override { view->frame = frame; }
    void updateWithInfo(const Dictionary&) override {}
    std::shared_ptr<platform::View> engineWebView() const override { return view; }

    std::shared_ptr<sim::SimWebView> view = std::make_shared<sim::SimWebView>();
    std::vector<std::string> loads;
};

// The smallest host that owns a queue, a delegate and plug-ins by lower-cased service name.
class TestHost : public PDRViewControllerProtocol, public std::enable_shared_from_this<TestHost> {
public:
    // Done in two steps because the queue and the delegate need a shared pointer to the host,
    // which does not exist yet inside its constructor.
    static std::shared_ptr<TestHost> create() {
        auto host = std::make_shared<TestHost>();
        host->queue_ = std::make_shared<PDRCommandQueue>(host);
        host->delegate_ = std::make_shared<PDRCommandDelegateImpl>(host);
        return host;
    }

    // Links the plug-in to this host and its delegate, then initialises it.
    void registerPlugin(const std::string& serviceName, const std::shared_ptr<PDRPlugin>& plugin) {
        // Needs a host owned by a shared pointer, as create() returns; otherwise
        // shared_from_this() throws.
        plugin->setViewController(shared_from_this());
        plugin->setCommandDelegate(delegate_);
        // Stored before initialisation, so the plug-in can already be found by name while it
        // initialises. A second plug-in under the same name, in whatever case, replaces the first.
        plugins_[utf::toLowerAscii(serviceName)] = plugin;
        plugin->pluginInitialize();
    }

    template <class Plugin>
    std::shared_ptr<Plugin> add(const std::string& serviceName) {
        // Works for plug-in types that can be constructed from the engine alone; others are built
        // by the test and passed to registerPlugin().
        auto plugin = std::make_shared<Plugin>(engine_);
        registerPlugin(serviceName, plugin);
        return plugin;
    }

    std::shared_ptr<PDRCommandDelegate> commandDelegate() const override { return delegate_; }
    std::shared_ptr<PDRCommandQueue> commandQueue() const override { return queue_; }
    std::shared_ptr<PDRWebViewEngineProtocol> webViewEngine() const override { return engine_; }
    const Dictionary& settings() const override { return settings_; }
    std::string wwwFolderName() const override { return "www"; }
    std::optional<std::string> startPage() const override { return "index.html"; }
    std::optional<std::string> appScheme() const override { return std::nullopt; }
    std::shared_ptr<platform::View> webView() const override { return engine_->view; }
    std::shared_ptr<PDRPlugin> getCommandInstance(const std::string& name) override {
        auto it = plugins_.find(utf::toLowerAscii(name));
        if (it != plugins_.end()) return it->second;
        // The factory gets the name in its original case, and its result is not stored here:
        // unless the factory registers the plug-in itself, the next lookup asks it again.
        return factory_ ? factory_(name) : nullptr;
    }
    // Asked for services that have no plug-in yet, as a host creates plug-ins on first use.
    void setFactory(std::function<std::shared_ptr<PDRPlugin>(const std::string&)> factory) {
        factory_ = std::move(factory);
    }

    void parseSettingsWithParser(const std::shared_ptr<PDRXMLParserDelegate>&) override {}

    std::shared_ptr<PDRCommandDelegateImpl> delegate() const { return delegate_; }
    std::shared_ptr<TestEngine> engine() const { return engine_; }
    const std::vector<std::string>& scripts() const { return engine_->view->evaluatedScripts(); }
    // The same dictionary that settings() returns by reference, so changes show at once to code
    // holding that reference.
    Dictionary& mutableSettings() { return settings_; }

private:
    std::shared_ptr<TestEngine> engine_ = std::make_shared<TestEngine>();
    std::shared_ptr<PDRCommandQueue> queue_;
    std::shared_ptr<PDRCommandDelegateImpl> delegate_;
    std::map<std::string, std::shared_ptr<PDRPlugin>> plugins_;
    Dictionary settings_;
    std::function<std::shared_ptr<PDRPlugin>(const std::string&)> factory_;
};

}  // namespace pendra::test
