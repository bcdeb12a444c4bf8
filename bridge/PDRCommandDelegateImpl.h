#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/PDRCommandDelegate.h"

namespace re2 {
class RE2;
}

namespace pendra {

class PDRCommandQueue;
class PDRViewControllerProtocol;

// Delivers plug-in results to the web application as callback scripts, evaluates scripts
// for plug-ins and feeds the commands those scripts hand back to the command queue.
class PDRCommandDelegateImpl : public PDRCommandDelegate,
                               public std::enable_shared_from_this<PDRCommandDelegateImpl> {
public:
    static constexpr std::size_t kMaxCallbackIdLength = 100;

    explicit PDRCommandDelegateImpl(const std::shared_ptr<PDRViewControllerProtocol>& viewController);
    ~PDRCommandDelegateImpl() override;

    [[nodiscard]] bool isValidCallbackId(const std::optional<std::string>& callbackId) const;

    [[nodiscard]] std::optional<std::string> pathForResource(const std::string& path) override;
    [[nodiscard]] std::shared_ptr<PDRPlugin> getCommandInstance(
        const std::string& pluginName) override;
    void sendPluginResult(const PDRPluginResult& result,
                          const std::optional<std::string>& callbackId) override;
    void evalJs(const std::string& script) override;
    void evalJs(const std::string& script, bool scheduledOnRunLoop) override;
    void runInBackground(std::function<void()> block) override;
    [[nodiscard]] const Dictionary& settings() const override;
    [[nodiscard]] URLTransformer urlTransformer() const override;
    void setUrlTransformer(URLTransformer transformer) override;

    // Evaluates now when the queue is executing on the main thread, else on a later turn.
    void evalJsHelper(std::string script);
    // Evaluates in the web view and runs the commands the script hands back. Main thread.
    void evalJsHelper2(const std::string& script);
    // Runs pending commands with every script they produce deferred to a later turn.
    void flushCommandQueueWithDelayedJs();

private:
    std::weak_ptr<PDRViewControllerProtocol> viewController_;
    std::unique_ptr<re2::RE2> callbackIdPattern_;
    std::weak_ptr<PDRCommandQueue> commandQueue_;
    std::atomic<bool> delayResponses_{false};
    mutable std::mutex transformerMutex_;
    URLTransformer urlTransformer_;
};

}  // namespace pendra
