#pragma once

#include <memory>
#include <string>

#include "platform/WebView.h"

namespace pendra {

// The content controller keeps its handlers strongly; this wrapper forwards to the real
// handler only while it lives, so the web view does not keep its engine alive.
class PDRWebViewWeakScriptMessageHandler : public platform::ScriptMessageHandler {
public:
    explicit PDRWebViewWeakScriptMessageHandler(
        std::weak_ptr<platform::ScriptMessageHandler> scriptMessageHandler)
        : scriptMessageHandler_(std::move(scriptMessageHandler)) {}

    void didReceiveScriptMessage(const std::string& name, const Value& body) override;

    [[nodiscard]] std::shared_ptr<platform::ScriptMessageHandler> scriptMessageHandler() const {
        return scriptMessageHandler_.lock();
    }

private:
    std::weak_ptr<platform::ScriptMessageHandler> scriptMessageHandler_;
};

}  // namespace pendra
