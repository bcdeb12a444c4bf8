/*
 * Clears website data and reads or deletes cookies through WebKitGTK, using the managers of the
 * process pool's shared network session. Each request is asynchronous: the caller's completion
 * moves to the heap, travels through WebKit as user data and is taken back in the finish callback.
 * A failure is written to the system log and the completion still runs, so callers are not told of
 * it. Cookies are translated between libsoup's type and the platform's on the way in and out.
 */
#include "platform/WebsiteDataStore.h"

#include <webkit/webkit.h>

#include <cmath>
#include <memory>
#include <utility>

#include "platform/SystemLog.h"
#include "platform/desktop/DesktopProcessPool.h"

namespace pendra::desktop {

namespace {

platform::HTTPCookie cookieFromSoup(SoupCookie* soup) {
    platform::HTTPCookie cookie;
    // A std::string must not be built from a null pointer, so a missing field becomes an empty
    // string.
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    cookie.name = text(soup_cookie_get_name(soup));
    cookie.value = text(soup_cookie_get_value(soup));
    cookie.domain = text(soup_cookie_get_domain(soup));
    cookie.path = text(soup_cookie_get_path(soup));
    // Without an expiry the cookie lasts the session only.
    if (GDateTime* expires = soup_cookie_get_expires(soup)) {
        cookie.expiresDate = static_cast<double>(g_date_time_to_unix(expires));
    }
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    return cookie;
}

// The caller owns the result and frees it with soup_cookie_free. The maximum age of -1 makes a
// session cookie, which it remains unless an expiry is set below.
SoupCookie* soupFromCookie(const platform::HTTPCookie& cookie) {
    SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(),
                                       cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (cookie.expiresDate && std::isfinite(*cookie.expiresDate)) {
        // Expiry is kept in whole seconds, so 1700000000.9 becomes 1700000000. GLib returns null
        // for a time outside its date range, and the cookie then stays a session cookie.
        GDateTime* expires =
            g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(*cookie.expiresDate)));
        if (expires) {
            soup_cookie_set_expires(soup, expires);
            // The cookie holds its own reference to the date, so this one is given back.
            g_date_time_unref(expires);
        }
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    return soup;
}

// Takes ownership of the error and frees it; a null error is logged as unknown.
void logFailure(const char* what, GError* error) {
    platform::systemLog().write(std::string("Could not ") + what + ": " +
                                (error && error->message ? error->message : "unknown error"));
    if (error) g_error_free(error);
}

// The website data and cookies of the network session that both web views share.
class DesktopWebsiteDataStore final : public platform::WebsiteDataStore {
public:
    void removeAllDataModifiedSince(double secondsSince1970,
                                    std::function<void()> completion) override {
        WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(
            DesktopProcessPool::sharedNetworkSession());
        // WebKit counts back from now; 0 is everything.
        const double since = std::isfinite(secondsSince1970) ? secondsSince1970 : 0;
        const gint64 now = g_get_real_time();
        // Both sides are in microseconds: a time 60 seconds before now gives a span of 60,000,000.
        const double back = static_cast<double>(now) - since * G_USEC_PER_SEC;
        const GTimeSpan span = since <= 0 || back <= 0 ? 0 : static_cast<GTimeSpan>(back);
        using Done = std::function<void()>;
        webkit_website_data_manager_clear(
            manager, WEBKIT_WEBSITE_DATA_ALL, span, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes back the function allocated for this request, so it is freed when the
                // callback returns, whether the request succeeded or not.
                std::unique_ptr<Done> completion(static_cast<Done*>(data));
                GError* error = nullptr;
                if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                              result, &error)) {
                    logFailure("remove the website data", error);
                }
                if (*completion) (*completion)();
            },
            new Done(std::move(completion)));
    }

    void getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion) override {
        using Done = std::function<void(std::vector<platform::HTTPCookie>)>;
        webkit_cookie_manager_get_all_cookies(
            cookieManager(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Done> completion(static_cast<Done*>(data));
                GError* error = nullptr;
                GList* list = webkit_cookie_manager_get_all_cookies_finish(
                    WEBKIT_COOKIE_MANAGER(source), result, &error);
                if (error) logFailure("list the cookies", error);
                // After a failure the list is null, the loop does not run and the completion gets
                // an empty vector.
                std::vector<platform::HTTPCookie> cookies;
                for (GList* item = list; item; item = item->next) {
                    cookies.push_back(cookieFromSoup(static_cast<SoupCookie*>(item->data)));
                }
                // The list and its cookies belong to this callback; their text has been copied by
                // now.
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                if (*completion) (*completion)(std::move(cookies));
            },
            new Done(std::move(completion)));
    }

    void deleteCookie(const platform::HTTPCookie& cookie,
                      std::function<void()> completion) override {
        using Done = std::function<void()>;
        SoupCookie* soup = soupFromCookie(cookie);
        webkit_cookie_manager_delete_cookie(
            cookieManager(), soup, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Done> completion(static_cast<Done*>(data));
                GError* error = nullptr;
                if (!webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                result, &error) &&
                    error) {
                    logFailure("delete a cookie", error);
                }
                if (*completion) (*completion)();
            },
            new Done(std::move(completion)));
        // WebKit only borrows the cookie for the call, so it can be freed while the deletion is
        // still under way.
        soup_cookie_free(soup);
    }

private:
    static WebKitCookieManager* cookieManager() {
        return webkit_network_session_get_cookie_manager(DesktopProcessPool::sharedNetworkSession());
    }
};

}  // namespace

}  // namespace pendra::desktop

namespace pendra::platform {

WebsiteDataStore& defaultWebsiteDataStore() {
    // Built on first use and kept until the program ends, so the reference stays valid for
    // callers.
    static desktop::DesktopWebsiteDataStore instance;
    return instance;
}

}  // namespace pendra::platform
