#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pendra::platform {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    // Seconds since 1970; none for a cookie that lasts the session only.
    std::optional<double> expiresDate;
    bool secure = false;
    bool httpOnly = false;
    [[nodiscard]] bool isSessionOnly() const { return !expiresDate; }
};

// What both web views store of the sites they show: caches, storage and cookies. Completions
// run later, on the main thread. Main thread only.
class WebsiteDataStore {
public:
    virtual ~WebsiteDataStore() = default;
    // Removes every kind of website data changed since the moment (seconds since 1970).
    virtual void removeAllDataModifiedSince(double secondsSince1970,
                                            std::function<void()> completion) = 0;
    virtual void getAllCookies(std::function<void(std::vector<HTTPCookie>)> completion) = 0;
    virtual void deleteCookie(const HTTPCookie& cookie, std::function<void()> completion) = 0;
};

// The store the web views use by default. Chosen at link time.
WebsiteDataStore& defaultWebsiteDataStore();

}  // namespace pendra::platform
