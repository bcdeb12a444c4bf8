#pragma once

#include <functional>
#include <string>

#include "bridge/PDRPlugin.h"
#include "platform/WebView.h"
#include "value/Value.h"

namespace pendra {

class PDRPluginRegistry;

// Opens URLs in the main web view, in the system, or in the in-app browser shown over the app,
// and reports what happens there to the web application. Main thread only.
class PDRWKInAppBrowser : public PDRPlugin {
public:
    using PDRPlugin::PDRPlugin;

    // What the browser window forwards, after updating its own controls.
    void decidePolicyForNavigationAction(platform::WebView& webView,
                                         const platform::NavigationAction& action,
                                         std::function<void(bool allow)> decisionHandler);
    void didStartProvisionalNavigation(platform::WebView& webView);
    void didFinishNavigation(platform::WebView& webView);
    void didFailNavigation(platform::WebView& webView, const platform::NavigationError& error);
    // A message the page posted under "pendra_iab".
    void didReceiveScriptMessage(const std::string& name, const Value& body);
    // Tears the browser down and sends "exit".
    void browserExit();

    [[nodiscard]] static const ActionTable& actionTable();
    [[nodiscard]] const ActionTable& actions() const override { return actionTable(); }
};

// Registers the class "PDRWKInAppBrowser".
void registerInappbrowserPlugins(PDRPluginRegistry& registry);

}  // namespace pendra
