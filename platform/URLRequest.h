#pragma once

#include <string>
#include <utility>

namespace pendra::platform {

// A request to load a URL into a web view.
struct URLRequest {
    URLRequest() = default;
    URLRequest(std::string url, double timeoutInterval = 60.0)
        : url(std::move(url)), timeoutInterval(timeoutInterval) {}

    std::string url;
    double timeoutInterval = 60.0;
    std::string httpMethod = "GET";
    // The top-level document the request belongs to; empty when not known.
    std::string mainDocumentURL;
};

}  // namespace pendra::platform
