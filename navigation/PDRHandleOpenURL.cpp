/*
 * Holds the URL from an open notification until a page has loaded, then runs a script that passes
 * it to the page. The two notifications may come in either order, and the later one triggers
 * delivery. pageLoaded_ stays true once set, so later URLs go out at once and url_ is only a
 * waiting slot.
 */
#include "navigation/PDRHandleOpenURL.h"

#include <algorithm>

#include "bridge/Log.h"
#include "bridge/PDRNotifications.h"
#include "bridge/PDRWebViewEngineProtocol.h"
#include "navigation/PDRURL.h"

namespace pendra {

void PDRHandleOpenURL::pluginInitialize() {
    auto& center = NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(
        PDRPluginHandleOpenURLNotification, nullptr,
        [this](const Notification& n) { applicationLaunchedWithUrl(n); }));
    observations_.push_back(center.addObserver(
        PDRPageDidLoadNotification, nullptr,
        [this](const Notification& n) { applicationPageDidLoad(n); }));
}

void PDRHandleOpenURL::applicationLaunchedWithUrl(const Notification& notification) {
    if (!notification.object.isString()) return;
    url_ = notification.object.asString();
    if (pageLoaded_) {
        processOpenUrl(*url_, true);
        url_.reset();
    }
}

void PDRHandleOpenURL::applicationPageDidLoad(const Notification&) {
    pageLoaded_ = true;
    if (url_) {
        processOpenUrl(*url_, true);
        // Emptied so that the next page load does not deliver the same URL again.
        url_.reset();
    }
}

void PDRHandleOpenURL::processOpenUrl(const std::string& url, bool) {
    // The text goes between double quotes in a script: only a well-formed URL, whose syntax
    // keeps quotes and backslashes percent-encoded, may be placed there.
    auto parsed = PDRURL::parse(url);
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7F.
    bool printable = std::all_of(url.begin(), url.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
    // A relative reference such as "page.html" parses too, but has no scheme and is refused here.
    if (!parsed || !parsed->scheme() || !printable) {
        logLine("ERROR: Open URL '" + url + "' is not a well-formed URL; it was not delivered.");
        return;
    }
    auto engine = webViewEngine();
    if (!engine) return;
    engine->evaluateJavaScript(
        "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === "
        "'function') { handleOpenURL(\"" +
            url + "\");}});",
        nullptr);
}

}  // namespace pendra
