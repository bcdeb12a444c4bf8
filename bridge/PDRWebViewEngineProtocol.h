#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/URLRequest.h"
#include "platform/View.h"
#include "value/Value.h"

namespace pendra {

// Identifies a navigation the engine started; 0 means none was started.
using NavigationId = std::uint64_t;

// What every web view engine offers to the host and the plug-ins.
class PDRWebViewEngineProtocol {
public:
    using EvaluationCompletion =
        std::function<void(const Value& result, const std::optional<std::string>& error)>;

    virtual ~PDRWebViewEngineProtocol() = default;

    virtual NavigationId loadRequest(const platform::URLRequest& request) = 0;
    virtual NavigationId loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Main thread only; the completion runs on the main thread.
    virtual void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) = 0;
    [[nodiscard]] virtual std::string URL() const = 0;
    virtual bool canLoadRequest(const platform::URLRequest& request) = 0;
    virtual void initWithFrame(const platform::Rect& frame) = 0;
    virtual void updateWithInfo(const Dictionary& info) = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::View> engineWebView() const = 0;
};

}  // namespace pendra
