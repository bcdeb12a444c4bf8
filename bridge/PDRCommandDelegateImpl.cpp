/*
 * Carries plug-in results and scripts to the web view and feeds the commands that come back into
 * the command queue. sendPluginResult and evalJs build script text; evalJsHelper decides whether
 * it runs at once or in a later main-loop turn, and evalJsHelper2 evaluates it. A string returned
 * by the page is queued as a command batch and executed. The controller and the queue are held
 * weakly, so calls after either has gone do nothing or return an empty answer. The object must be
 * owned by a shared_ptr, since evaluation takes shared and weak references to itself.
 */
#include "bridge/PDRCommandDelegateImpl.h"

#include <re2/re2.h>

#include "bridge/Log.h"
#include "bridge/PDRCommandQueue.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "value/Utf.h"

namespace pendra {

namespace {

constexpr const char* kInvalidCallbackId = "INVALID";
constexpr std::string_view kCallbackPrefix = "pendra.require('pendra/exec').nativeCallback('";
constexpr std::string_view kWrapperPrefix =
    "try{pendra.require('pendra/exec').nativeEvalAndFetch(function(){";
constexpr std::string_view kWrapperSuffix =
    "})}catch(e){console.log('exception nativeEvalAndFetch : '+e);};";

}  // namespace

PDRCommandDelegateImpl::PDRCommandDelegateImpl(
    const std::shared_ptr<PDRViewControllerProtocol>& viewController)
    : viewController_(viewController) {
    if (viewController) commandQueue_ = viewController->commandQueue();
    // The pattern describes one forbidden character, so an id is valid when nothing in it matches:
    // "Echo42" passes and "a'b" does not. If it fails to compile, the pointer stays null and
    // isValidCallbackId refuses each id.
    auto pattern = std::make_unique<re2::RE2>("[^A-Za-z0-9._-]", re2::RE2::Quiet);
    if (pattern->ok()) {
        callbackIdPattern_ = std::move(pattern);
    } else {
        logLine("Error: Couldn't initialize regex");
    }
}

PDRCommandDelegateImpl::~PDRCommandDelegateImpl() = default;

bool PDRCommandDelegateImpl::isValidCallbackId(const std::optional<std::string>& callbackId) const {
    if (!callbackId || !callbackIdPattern_) return false;
    // The limit counts UTF-16 units, not bytes. An empty id passes both tests, whereas a missing
    // one was refused above.
    if (utf::utf16Length(*callbackId) > kMaxCallbackIdLength) return false;
    return !re2::RE2::PartialMatch(*callbackId, *callbackIdPattern_);
}

void PDRCommandDelegateImpl::sendPluginResult(const PDRPluginResult& result,
                                              const std::optional<std::string>& callbackId) {
    // This marker consists of allowed characters and would pass the check below, so it is dropped
    // here first, without a log line.
    if (callbackId && *callbackId == kInvalidCallbackId) return;
    // The id is placed in a quoted script string without escaping, so this check must come before
    // the script is built; it keeps quotes and backslashes out.
    if (!isValidCallbackId(callbackId)) {
        logLine("Invalid callback id received by sendPluginResult");
        return;
    }
    // pendra.require('pendra/exec').nativeCallback('%@',%d,%@,%d, %d)
    std::string script;
    script.reserve(kCallbackPrefix.size() + callbackId->size() + 32);
    script += kCallbackPrefix;
    script += *callbackId;
    script += "',";
    script += std::to_string(static_cast<std::int32_t>(result.status()));
    script += ',';
    result.appendArgumentsAsJSON(script);
    // With id Echo42, status 1 and no kept callback, the call ends as
    // nativeCallback('Echo42',1,<arguments>,0, 0).
    script += result.keepCallback() ? ",1, 0)" : ",0, 0)";
    evalJsHelper(std::move(script));
}

void PDRCommandDelegateImpl::evalJs(const std::string& script) { evalJs(script, true); }

void PDRCommandDelegateImpl::evalJs(const std::string& script, bool scheduledOnRunLoop) {
    std::string wrapped;
    wrapped.reserve(kWrapperPrefix.size() + script.size() + kWrapperSuffix.size());
    wrapped += kWrapperPrefix;
    wrapped += script;
    wrapped += kWrapperSuffix;
    if (scheduledOnRunLoop) {
        evalJsHelper(std::move(wrapped));
    } else {
        // Skips the choice made in evalJsHelper, so neither the delay flag nor the state of the
        // queue holds the script back.
        evalJsHelper2(wrapped);
    }
}

void PDRCommandDelegateImpl::evalJsHelper(std::string script) {
    auto& loop = platform::mainRunLoop();
    // Immediate evaluation needs all three: no delay in force, the main thread, and a queue that
    // is executing commands. In other cases the script is posted to the main loop.
    if (!delayResponses_ && loop.isMainThread()) {
        auto queue = commandQueue_.lock();
        if (queue && queue->currentlyExecuting()) {
            evalJsHelper2(script);
            return;
        }
    }
    // A posted script does not keep the delegate alive; if the delegate is gone when its turn
    // comes, the script is dropped.
    std::weak_ptr<PDRCommandDelegateImpl> weakSelf = weak_from_this();
    loop.dispatchMain([weakSelf, script = std::move(script)] {
        if (auto self = weakSelf.lock()) self->evalJsHelper2(script);
    });
}

void PDRCommandDelegateImpl::evalJsHelper2(const std::string& script) {
    auto controller = viewController_.lock();
    auto engine = controller ? controller->webViewEngine() : nullptr;
    if (!engine) return;
    // The completion keeps the delegate alive until it has run.
    auto self = shared_from_this();
    engine->evaluateJavaScript(script, [self](const Value& result,
                                              const std::optional<std::string>& error) {
        // A failed evaluation or a result that is not a string brings no commands, so the queue is
        // left alone.
        if (error || !result.isString()) return;
        auto queue = self->commandQueue_.lock();
        if (!queue) return;
        queue->enqueueCommandBatch(result.asString());
        queue->executePending();
    });
}

void PDRCommandDelegateImpl::flushCommandQueueWithDelayedJs() {
    // While the flag is set, results sent by the commands executed here are posted instead of
    // evaluated inside this call. It has to be cleared afterwards, or later results would go on
    // being posted.
    delayResponses_ = true;
    if (auto queue = commandQueue_.lock()) queue->executePending();
    delayResponses_ = false;
}

std::shared_ptr<PDRPlugin> PDRCommandDelegateImpl::getCommandInstance(
    const std::string& pluginName) {
    auto controller = viewController_.lock();
    return controller ? controller->getCommandInstance(pluginName) : nullptr;
}

void PDRCommandDelegateImpl::runInBackground(std::function<void()> block) {
    platform::backgroundQueue().runInBackground(std::move(block));
}

const Dictionary& PDRCommandDelegateImpl::settings() const {
    // The function returns a reference, so the empty fallback has to outlive the call.
    static const Dictionary none;
    auto controller = viewController_.lock();
    return controller ? controller->settings() : none;
}

PDRCommandDelegate::URLTransformer PDRCommandDelegateImpl::urlTransformer() const {
    std::lock_guard lock(transformerMutex_);
    // Hands out a copy made under the lock, so the caller can run the transformer without holding
    // the mutex.
    return urlTransformer_;
}

void PDRCommandDelegateImpl::setUrlTransformer(URLTransformer transformer) {
    std::lock_guard lock(transformerMutex_);
    urlTransformer_ = std::move(transformer);
}

std::optional<std::string> PDRCommandDelegateImpl::pathForResource(const std::string& path) {
    auto controller = viewController_.lock();
    if (!controller) return std::nullopt;
    // "sounds/a/ding.wav" splits into the file "ding.wav" and the sub-path "sounds/a", which is
    // appended to the web folder. For "/ding.wav" the sub-path is empty and the web folder itself
    // is searched. The extension stays in the file name, which is why the type argument is empty.
    auto slash = path.rfind('/');
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string subPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string directory = controller->wwwFolderName();
    if (!subPath.empty()) directory += "/" + subPath;
    return platform::Bundle::main().pathForResource(fileName, "", directory);
}

}  // namespace pendra
