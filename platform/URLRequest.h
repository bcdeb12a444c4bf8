#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // Header fields as sent; names compare without regard to case.
    std::vector<std::pair<std::string, std::string>> headers;

    // The first field of that name, or none.
    [[nodiscard]] const std::string* headerValue(std::string_view name) const {
        for (const auto& [field, value] : headers) {
            if (field.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
                same = lower(field[i]) == lower(name[i]);
            }
            if (same) return &value;
        }
        return nullptr;
    }
};

}  // namespace pendra::platform
