/*
 * Plays the part of a web view without rendering or running anything: loads and scripts are
 * recorded, and the simulate methods call the delegates and handlers set on the view. Loads pass
 * through one recorder that numbers them, and a navigation event sent without a number falls back
 * to the newest load. Script answers are queued on the main run loop, whereas the simulate methods
 * call straight into the delegate. Panel results and decision counts live in shared objects, so an
 * answer given after the call has returned is still recorded.
 */
#include "platform/sim/SimWebView.h"

#include "platform/RunLoop.h"
#include "value/Utf.h"

namespace pendra::sim {

void SimURLSchemeTask::didReceiveResponse(const platform::URLResponse& response) {
    // A call after the end is flagged but still recorded below, so a test can see both that it
    // happened and what was sent.
    if (finished()) usedAfterFinish_ = true;
    // The first response is kept and later ones are only counted: after two calls responseCount_
    // has gone up by 2 and response_ holds the first.
    if (!response_) response_ = response;
    ++responseCount_;
}

void SimURLSchemeTask::didReceiveData(const std::uint8_t* data, std::size_t size) {
    if (finished()) usedAfterFinish_ = true;
    // An empty chunk may come with a null pointer, so it is not inserted, though it still counts
    // as a call.
    if (size > 0) data_.insert(data_.end(), data, data + size);
    ++dataCount_;
}

void SimWebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
    scripts_.push_back(script);
    // The responder is asked during the call, even when there is no completion to receive the
    // answer. Without a responder the answer is a default one.
    Answer answer = responder_ ? responder_(script) : Answer{};
    if (!completion) return;
    // The lambda holds its own copies and does not capture the view, so it does not depend on the
    // view still existing when it runs.
    platform::mainRunLoop().dispatchMain(
        [completion = std::move(completion), answer = std::move(answer)] {
            completion(answer.result, answer.error);
        });
}

platform::NavigationId SimWebView::record(Load load) {
    // Replaces the 0 that the load methods put in this field. Numbers rise by one, so a load
    // numbered 7 is followed by 8.
    load.navigation = nextNavigation_++;
    // Must be read before load is moved into the list; for the same reason the number is returned
    // from the stored element.
    url_ = load.url;
    loads_.push_back(std::move(load));
    return loads_.back().navigation;
}

platform::NavigationId SimWebView::loadRequest(const platform::URLRequest& request) {
    return record(Load{LoadKind::Request, 0, request.url, request, {}, {}, {}});
}

platform::NavigationId SimWebView::loadFileURL(const std::string& fileURL,
                                               const std::string& readAccessURL) {
    // A request is built from the file URL so that each kind of load carries one.
    return record(
        Load{LoadKind::FileURL, 0, fileURL, platform::URLRequest(fileURL), readAccessURL, {}, {}});
}

platform::NavigationId SimWebView::loadHTMLString(const std::string& html,
                                                  const std::string& baseURL) {
    // Markup without a base URL shows as about:blank, as on the phone.
    std::string url = baseURL.empty() ? std::string("about:blank") : baseURL;
    // The effective URL goes into url and request, while the base URL is kept as passed, so an
    // empty one can be told from an explicit about:blank.
    return record(Load{LoadKind::HTMLString, 0, url, platform::URLRequest(url), {}, html, baseURL});
}

bool SimWebView::simulateScriptMessage(const std::string& name, const Value& body) {
    const auto& handlers = userContentController().handlers();
    auto it = handlers.find(name);
    // A name registered with a null handler counts as not registered; false means that nobody
    // received the message.
    if (it == handlers.end() || !it->second) return false;
    // Keep the handler alive for the call, as the content controller would.
    auto handler = it->second;
    handler->didReceiveScriptMessage(name, body);
    return true;
}

std::optional<bool> SimWebView::simulateNavigation(const platform::NavigationAction& action) {
    auto delegate = navigationDelegate();
    // A new counter for each call, made before the delegate check, so it reads 0 when nobody is
    // asked. A late answer to an earlier navigation raises that navigation's own counter.
    decisionCount_ = std::make_shared<int>(0);
    if (!delegate) return std::nullopt;
    auto decision = std::make_shared<std::optional<bool>>();
    delegate->decidePolicyForNavigationAction(*this, action,
                                              [decision, count = decisionCount_](bool allow) {
                                                  ++*count;
                                                  // The first answer stands: allowing and then
                                                  // refusing gives true with a count of 2.
                                                  if (!*decision) *decision = allow;
                                              });
    // Empty if the delegate has not answered yet. An answer given later is counted but no longer
    // changes this result.
    return *decision;
}

namespace {

platform::NavigationAction navigationAction(const std::string& url,
                                            const std::string& mainDocumentURL,
                                            platform::NavigationType type) {
    platform::NavigationAction action;
    action.request.url = url;
    // Set on the request as well as on the action, so a delegate reads the same document URL from
    // either.
    action.request.mainDocumentURL = mainDocumentURL;
    action.mainDocumentURL = mainDocumentURL;
    action.navigationType = type;
    return action;
}

}  // namespace

std::optional<bool> SimWebView::simulateNavigation(const std::string& url,
                                                   platform::NavigationType type) {
    // A page loaded in the main frame is its own main document, hence the same URL twice.
    return simulateNavigation(navigationAction(url, url, type));
}

std::optional<bool> SimWebView::simulateFrameNavigation(const std::string& url,
                                                        const std::string& mainDocumentURL,
                                                        platform::NavigationType type) {
    platform::NavigationAction action = navigationAction(url, mainDocumentURL, type);
    // Only this flag makes it a subframe load; the document URL remains that of the surrounding
    // page.
    action.targetFrameIsMainFrame = false;
    return simulateNavigation(action);
}

namespace {

platform::NavigationId orLast(platform::NavigationId navigation,
                              const std::vector<SimWebView::Load>& loads) {
    // 0 means that the caller named no navigation. With loads 4 and 5 recorded, 0 becomes 5 and 4
    // stays 4; with none recorded, 0 is passed on.
    if (navigation != 0 || loads.empty()) return navigation;
    return loads.back().navigation;
}

}  // namespace

void SimWebView::simulateStart(platform::NavigationId navigation) {
    if (auto delegate = navigationDelegate()) {
        delegate->didStartProvisionalNavigation(*this, orLast(navigation, loads_));
    }
}

// Only the delegate is told. The recorded loads and the URL do not change, and no earlier
// simulateStart is required.
void SimWebView::simulateFinish(platform::NavigationId navigation) {
    if (auto delegate = navigationDelegate()) {
        delegate->didFinishNavigation(*this, orLast(navigation, loads_));
    }
}

// For a load that fails before its content is committed; simulateFail reports a failure after that
// point.
void SimWebView::simulateFailProvisional(const platform::NavigationError& error,
                                         platform::NavigationId navigation) {
    if (auto delegate = navigationDelegate()) {
        delegate->didFailProvisionalNavigation(*this, orLast(navigation, loads_), error);
    }
}

void SimWebView::simulateFail(const platform::NavigationError& error,
                              platform::NavigationId navigation) {
    if (auto delegate = navigationDelegate()) {
        delegate->didFailNavigation(*this, orLast(navigation, loads_), error);
    }
}

void SimWebView::simulateProcessTerminated() {
    if (auto delegate = navigationDelegate()) delegate->webContentProcessDidTerminate(*this);
}

std::shared_ptr<const SimWebView::PanelResult> SimWebView::simulateAlert(
    const std::string& message) {
    // Shared with the completion, so the delegate may answer later and the caller sees the result
    // change. Without a delegate it keeps its initial values.
    auto result = std::make_shared<PanelResult>();
    if (auto delegate = uiDelegate()) {
        delegate->runJavaScriptAlertPanel(*this, message, [result] { ++result->completions; });
    }
    return result;
}

std::shared_ptr<const SimWebView::PanelResult> SimWebView::simulateConfirm(
    const std::string& message) {
    auto result = std::make_shared<PanelResult>();
    if (auto delegate = uiDelegate()) {
        delegate->runJavaScriptConfirmPanel(*this, message, [result](bool confirmed) {
            ++result->completions;
            // A repeated answer overwrites the earlier one, while completions shows that there was
            // more than one.
            result->confirmed = confirmed;
        });
    }
    return result;
}

std::shared_ptr<const SimWebView::PanelResult> SimWebView::simulatePrompt(
    const std::string& prompt, const std::string& defaultText) {
    auto result = std::make_shared<PanelResult>();
    if (auto delegate = uiDelegate()) {
        delegate->runJavaScriptTextInputPanel(*this, prompt, defaultText,
                                              [result](std::optional<std::string> text) {
                                                  ++result->completions;
                                                  // An answer without text is stored as empty, so
                                                  // completions is what tells it from a prompt not
                                                  // answered yet.
                                                  result->text = std::move(text);
                                              });
    }
    return result;
}

std::shared_ptr<platform::WebView> SimWebView::simulateNewWindow(
    const platform::NavigationAction& action) {
    auto delegate = uiDelegate();
    if (!delegate) return nullptr;
    // The platform hands the delegate a configuration for the new view derived from the
    // opener's.
    return delegate->createWebView(*this, configuration(), action);
}

std::shared_ptr<platform::WebView> SimWebView::simulateNewWindow(const std::string& url) {
    platform::NavigationAction action;
    action.request.url = url;
    action.mainDocumentURL = url;
    action.navigationType = platform::NavigationType::LinkActivated;
    // A missing target frame is how the platform marks a navigation that asks for a new window.
    action.hasTargetFrame = false;
    action.targetFrameIsMainFrame = false;
    return simulateNewWindow(action);
}

void SimWebView::simulateClose() {
    if (auto delegate = uiDelegate()) delegate->webViewDidClose(*this);
}

std::shared_ptr<platform::URLSchemeHandler> SimWebView::handlerFor(const std::string& url) const {
    // URL schemes are case-insensitive; the handler's scheme followed by ':' starts the URL.
    const std::string lowered = utf::toLowerAscii(url);
    for (const auto& [scheme, handler] : configuration().urlSchemeHandlers) {
        const std::string prefix = utf::toLowerAscii(scheme) + ":";
        if (handler && lowered.starts_with(prefix)) return handler;
    }
    return nullptr;
}

std::shared_ptr<SimURLSchemeTask> SimWebView::simulateSchemeRequest(const std::string& url) {
    return simulateSchemeRequest(platform::URLRequest(url));
}

std::shared_ptr<SimURLSchemeTask> SimWebView::simulateSchemeRequest(
    const platform::URLRequest& request) {
    auto handler = handlerFor(request.url);
    // With no handler for the scheme no task is made, and null tells the caller so.
    if (!handler) return nullptr;
    auto task = std::make_shared<SimURLSchemeTask>(request);
    // The handler may finish the task within this call or keep it and go on later; the caller
    // holds the same task and sees either.
    handler->startURLSchemeTask(*this, task);
    return task;
}

void SimWebView::simulateStopSchemeTask(const std::shared_ptr<SimURLSchemeTask>& task) {
    if (!task) return;
    // The handler is looked up again from the task's URL, so the configuration must still map that
    // scheme to the handler that started the task.
    if (auto handler = handlerFor(task->request().url)) handler->stopURLSchemeTask(*this, task);
}

}  // namespace pendra::sim
