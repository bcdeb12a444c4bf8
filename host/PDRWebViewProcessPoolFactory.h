#pragma once

#include <memory>

#include "platform/WebView.h"

namespace pendra {

// The one web content process pool of the app, shared by the main web view and the in-app
// browser's web view.
class PDRWebViewProcessPoolFactory {
public:
    // Created once, on first use, from any thread.
    static PDRWebViewProcessPoolFactory& sharedFactory();

    [[nodiscard]] std::shared_ptr<platform::ProcessPool> sharedProcessPool() const {
        return sharedPool_;
    }

    PDRWebViewProcessPoolFactory(const PDRWebViewProcessPoolFactory&) = delete;
    PDRWebViewProcessPoolFactory& operator=(const PDRWebViewProcessPoolFactory&) = delete;

private:
    PDRWebViewProcessPoolFactory() : sharedPool_(platform::createProcessPool()) {}

    const std::shared_ptr<platform::ProcessPool> sharedPool_;
};

}  // namespace pendra
