/*
 * Keeps cookies and removal moments in memory as the platform's website data store. Changes take
 * effect during the call, while completions are queued on the main run loop, so a caller is never
 * re-entered.
 */
#include "platform/sim/SimWebsiteDataStore.h"

#include <algorithm>
#include <utility>

#include "platform/RunLoop.h"

namespace pendra::sim {

void SimWebsiteDataStore::removeAllDataModifiedSince(double secondsSince1970,
                                                     std::function<void()> completion) {
    removals_.push_back(secondsSince1970);
    // The moment is only recorded: every cookie goes, whatever it says.
    cookies_.clear();
    if (completion) platform::mainRunLoop().dispatchMain(std::move(completion));
}

void SimWebsiteDataStore::getAllCookies(
    std::function<void(std::vector<platform::HTTPCookie>)> completion) {
    if (!completion) return;
    // The cookies are copied now, so changes made before the queued turn do not show in the
    // answer.
    platform::mainRunLoop().dispatchMain(
        [completion = std::move(completion), cookies = cookies_] { completion(cookies); });
}

void SimWebsiteDataStore::deleteCookie(const platform::HTTPCookie& cookie,
                                       std::function<void()> completion) {
    // The value plays no part in the match.
    std::erase_if(cookies_, [&](const platform::HTTPCookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (completion) platform::mainRunLoop().dispatchMain(std::move(completion));
}

void SimWebsiteDataStore::reset() {
    cookies_.clear();
    removals_.clear();
}

SimWebsiteDataStore& websiteDataStore() {
    // One instance serves both accessors; its state lasts until reset().
    static SimWebsiteDataStore instance;
    return instance;
}

}  // namespace pendra::sim

namespace pendra::platform {

WebsiteDataStore& defaultWebsiteDataStore() { return sim::websiteDataStore(); }

}  // namespace pendra::platform
