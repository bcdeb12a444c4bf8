#pragma once

#include <functional>
#include <vector>

#include "platform/WebsiteDataStore.h"

namespace pendra::sim {

// Cookies as data and a record of removals; every completion runs on the next run-loop turn.
class SimWebsiteDataStore final : public platform::WebsiteDataStore {
public:
    void removeAllDataModifiedSince(double secondsSince1970,
                                    std::function<void()> completion) override;
    void getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion) override;
    void deleteCookie(const platform::HTTPCookie& cookie, std::function<void()> completion) override;

    void setCookies(std::vector<platform::HTTPCookie> cookies) { cookies_ = std::move(cookies); }
    [[nodiscard]] const std::vector<platform::HTTPCookie>& cookies() const { return cookies_; }
    // The moment of every removal of all data asked for, oldest first.
    [[nodiscard]] const std::vector<double>& dataRemovals() const { return removals_; }
    void reset();

private:
    std::vector<platform::HTTPCookie> cookies_;
    std::vector<double> removals_;
};

SimWebsiteDataStore& websiteDataStore();

}  // namespace pendra::sim
