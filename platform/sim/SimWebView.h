#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace pendra::sim {

// The process pool of the simulated platform: an identity, nothing more.
class SimProcessPool : public platform::ProcessPool {};

// One custom-scheme request, recording what the handler answers.
class SimURLSchemeTask : public platform::URLSchemeTask {
public:
    explicit SimURLSchemeTask(platform::URLRequest request) : request_(std::move(request)) {}

    [[nodiscard]] const platform::URLRequest& request() const override { return request_; }
    void didReceiveResponse(const platform::URLResponse& response) override;
    void didReceiveData(const std::uint8_t* data, std::size_t size) override;
    void didFinish() override { ++finishCount_; }

    // The first response, or none.
    [[nodiscard]] const std::optional<platform::URLResponse>& response() const { return response_; }
    // Every byte received, in order.
    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return data_; }
    [[nodiscard]] std::string dataAsString() const { return {data_.begin(), data_.end()}; }
    [[nodiscard]] bool finished() const { return finishCount_ > 0; }

    // How often each call came, so tests can tell a handler that answers twice.
    [[nodiscard]] int responseCount() const { return responseCount_; }
    [[nodiscard]] int dataCount() const { return dataCount_; }
    [[nodiscard]] int finishCount() const { return finishCount_; }
    // True when data or a response arrived after the task had finished.
    [[nodiscard]] bool usedAfterFinish() const { return usedAfterFinish_; }

private:
    platform::URLRequest request_;
    std::optional<platform::URLResponse> response_;
    std::vector<std::uint8_t> data_;
    int responseCount_ = 0;
    int dataCount_ = 0;
    int finishCount_ = 0;
    bool usedAfterFinish_ = false;
};

// A web view that runs no page and no script. It records every load and every script it is
// asked to evaluate (answering with what the test's responder returns, on a later run-loop
// turn like a real web view), and lets tests play the page and the platform: post script
// messages, offer navigations, start, finish and fail loads, raise dialogs and run scheme
// requests.
class SimWebView : public platform::WebView {
public:
    struct Answer {
        Value result;
        std::optional<std::string> error;
    };
    using Responder = std::function<Answer(const std::string& script)>;

    enum class LoadKind { Request, FileURL, HTMLString };
    struct Load {
        LoadKind kind = LoadKind::Request;
        platform::NavigationId navigation = 0;
        // The request's URL, the file URL, or the HTML's base URL (about:blank without one).
        std::string url;
        platform::URLRequest request;
        std::string readAccessURL;
        std::string html;
        std::string baseURL;
    };

    // What a dialog's completion answered, and how often it was called.
    struct PanelResult {
        int completions = 0;
        bool confirmed = false;
        std::optional<std::string> text;
    };

    SimWebView() : SimWebView(platform::WebViewConfiguration{}) {}
    explicit SimWebView(platform::WebViewConfiguration configuration)
        : platform::WebView(std::move(configuration)) {}

    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;

    // Every load is taken as committed at once: URL() answers its URL from then on.
    platform::NavigationId loadRequest(const platform::URLRequest& request) override;
    platform::NavigationId loadFileURL(const std::string& fileURL,
                                       const std::string& readAccessURL) override;
    platform::NavigationId loadHTMLString(const std::string& html,
                                          const std::string& baseURL) override;
    void reload() override { ++reloadCount_; }
    void stopLoading() override { ++stopCount_; }
    void goBack() override { ++backCount_; }
    void goForward() override { ++forwardCount_; }
    [[nodiscard]] std::string URL() const override { return url_; }
    [[nodiscard]] std::optional<std::string> title() const override { return title_; }
    [[nodiscard]] bool canGoBack() const override { return canGoBack_; }
    [[nodiscard]] bool canGoForward() const override { return canGoForward_; }

    // Page state the test sets.
    void setURL(std::string url) { url_ = std::move(url); }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    void setCanGoBack(bool can) { canGoBack_ = can; }
    void setCanGoForward(bool can) { canGoForward_ = can; }

    // Evaluation.
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    [[nodiscard]] const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    void clearEvaluatedScripts() { scripts_.clear(); }

    // What was asked of the view.
    [[nodiscard]] const std::vector<Load>& loads() const { return loads_; }
    [[nodiscard]] const Load* lastLoad() const { return loads_.empty() ? nullptr : &loads_.back(); }
    [[nodiscard]] int reloadCount() const { return reloadCount_; }
    [[nodiscard]] int stopCount() const { return stopCount_; }
    [[nodiscard]] int backCount() const { return backCount_; }
    [[nodiscard]] int forwardCount() const { return forwardCount_; }

    // The page posts a message; false when no handler is registered under the name.
    bool simulateScriptMessage(const std::string& name, const Value& body);

    // The page asks to navigate. Answers the navigation delegate's decision, or none when there
    // is no delegate or it did not decide before returning. decisionCount() tells how often the
    // decision handler of the last navigation was called.
    std::optional<bool> simulateNavigation(const platform::NavigationAction& action);
    std::optional<bool> simulateNavigation(
        const std::string& url,
        platform::NavigationType type = platform::NavigationType::LinkActivated);
    // A frame of the document at mainDocumentURL asks to navigate (empty: the document is not
    // known, as a platform that cannot tell frames apart reports it).
    std::optional<bool> simulateFrameNavigation(
        const std::string& url, const std::string& mainDocumentURL,
        platform::NavigationType type = platform::NavigationType::Other);
    [[nodiscard]] int decisionCount() const { return *decisionCount_; }

    // Navigation progress, reported to the navigation delegate.
    void simulateStart(platform::NavigationId navigation = 0);
    void simulateFinish(platform::NavigationId navigation = 0);
    void simulateFailProvisional(const platform::NavigationError& error,
                                 platform::NavigationId navigation = 0);
    void simulateFail(const platform::NavigationError& error,
                      platform::NavigationId navigation = 0);
    void simulateProcessTerminated();

    // Script dialogs and windows, raised through the UI delegate. The result fills in when the
    // dialog is answered.
    std::shared_ptr<const PanelResult> simulateAlert(const std::string& message);
    std::shared_ptr<const PanelResult> simulateConfirm(const std::string& message);
    std::shared_ptr<const PanelResult> simulatePrompt(const std::string& prompt,
                                                      const std::string& defaultText);
    // A request for a new window (no target frame); answers the delegate's new web view.
    std::shared_ptr<platform::WebView> simulateNewWindow(const platform::NavigationAction& action);
    std::shared_ptr<platform::WebView> simulateNewWindow(const std::string& url);
    void simulateClose();

    // Runs the configuration's handler for the scheme the URL starts with. None when no handler
    // is registered for it.
    std::shared_ptr<SimURLSchemeTask> simulateSchemeRequest(const std::string& url);
    std::shared_ptr<SimURLSchemeTask> simulateSchemeRequest(const platform::URLRequest& request);
    // The web view no longer wants the task's answer.
    void simulateStopSchemeTask(const std::shared_ptr<SimURLSchemeTask>& task);

private:
    platform::NavigationId record(Load load);
    [[nodiscard]] std::shared_ptr<platform::URLSchemeHandler> handlerFor(
        const std::string& url) const;

    std::vector<std::string> scripts_;
    Responder responder_;
    std::vector<Load> loads_;
    platform::NavigationId nextNavigation_ = 1;
    std::string url_;
    std::optional<std::string> title_;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    int reloadCount_ = 0;
    int stopCount_ = 0;
    int backCount_ = 0;
    int forwardCount_ = 0;
    // Shared with decision handlers that may be kept and called late.
    std::shared_ptr<int> decisionCount_ = std::make_shared<int>(0);
};

}  // namespace pendra::sim
