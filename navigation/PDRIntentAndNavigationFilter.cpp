/*
 * Reads the allow lists from the settings once at initialization, then sorts each requested URL
 * into navigation, intent or none. ConfigReader collects the entries and compiles them into the
 * two whitelists when the document ends. For each request, shouldOverrideLoadWithRequest parses
 * the URL, filterUrl classifies it against those whitelists, and the static overload acts on the
 * result: load, hand to the system, or refuse and log.
 */
#include "navigation/PDRIntentAndNavigationFilter.h"

#include "bridge/Log.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "navigation/PDRURL.h"
#include "platform/Application.h"
#include "value/Utf.h"

namespace pendra {

// Writes straight into the filter's private members, which a nested class may do. It holds a plain
// reference, so the filter must outlive the parsing.
class PDRIntentAndNavigationFilter::ConfigReader : public PDRXMLParserDelegate {
public:
    ConfigReader(PDRIntentAndNavigationFilter& filter, std::optional<std::string> appScheme)
        : filter_(filter), appScheme_(std::move(appScheme)) {}

    void parserDidStartDocument(PDRXMLParser&) override {
        std::vector<std::string> navigations{"file://"};
        // URLs arrive with their scheme in lower case, and the list compares schemes exactly.
        if (appScheme_) navigations.push_back(utf::toLowerAscii(*appScheme_) + "://");
        filter_.allowNavigations_ = std::move(navigations);
        // Starts empty, unlike the navigation list: no URL goes to the system unless an entry
        // names it.
        filter_.allowIntents_ = std::vector<std::string>();
    }

    void didStartElement(PDRXMLParser&, std::string_view elementName,
                         std::optional<std::string_view>, std::optional<std::string_view>,
                         const Dictionary& attributes) override {
        const Value* href = attributes.find("href");
        // An entry without a target is skipped rather than ending the reading.
        if (!href || !href->isString()) return;
        if (elementName == "allow-navigation" && filter_.allowNavigations_) {
            filter_.allowNavigations_->push_back(href->asString());
        } else if (elementName == "allow-intent" && filter_.allowIntents_) {
            filter_.allowIntents_->push_back(href->asString());
        }
    }

    // The whitelists are built only here, from the complete lists. Until then their accessors give
    // null, which filterUrl treats as matching nothing.
    void parserDidEndDocument(PDRXMLParser&) override {
        if (!filter_.allowIntents_ || !filter_.allowNavigations_) return;
        filter_.allowIntentsWhitelist_.emplace(*filter_.allowIntents_);
        filter_.allowNavigationsWhitelist_.emplace(*filter_.allowNavigations_);
    }

private:
    PDRIntentAndNavigationFilter& filter_;
    std::optional<std::string> appScheme_;
};

void PDRIntentAndNavigationFilter::pluginInitialize() {
    auto host = viewController();
    // Without a host both whitelists stay unset, and filterUrl then admits only about:blank and
    // about:srcdoc.
    if (!host) return;
    auto reader = std::make_shared<ConfigReader>(*this, host->appScheme());
    host->parseSettingsWithParser(reader);
}

PDRUrlFilterValue PDRIntentAndNavigationFilter::filterUrl(const PDRURL& url,
                                                          const PDRWhitelist* intentsWhitelist,
                                                          const PDRWhitelist* navigationsWhitelist) {
    // Frames that games and ads make from their own markup load nothing from outside.
    if (url.isAboutBlankOrSrcdoc()) return PDRUrlFilterValueNavigation;
    // A miss in one list is normal when the other may match, so neither lookup logs; the caller
    // reports a URL that both refuse.
    bool navigation = navigationsWhitelist && navigationsWhitelist->URLIsAllowed(url, false);
    bool intent = intentsWhitelist && intentsWhitelist->URLIsAllowed(url, false);
    if (navigation) return PDRUrlFilterValueNavigation;
    if (intent) return PDRUrlFilterValueIntent;
    return PDRUrlFilterValueNone;
}

PDRUrlFilterValue PDRIntentAndNavigationFilter::filterUrl(const PDRURL& url) const {
    return filterUrl(url, allowIntentsWhitelist(), allowNavigationsWhitelist());
}

bool PDRIntentAndNavigationFilter::shouldOpenURLRequest(const platform::URLRequest& request,
                                                        int navigationType) {
    if (navigationType == 0) return true;
    // Type -1 counts only when the request is for the main document itself, so a frame whose URL
    // differs from the page's does not open the system handler. Other types, such as 1, give
    // false.
    return navigationType == -1 && request.mainDocumentURL == request.url;
}

bool PDRIntentAndNavigationFilter::shouldOverrideLoadWithRequest(
    const platform::URLRequest& request, int navigationType, PDRUrlFilterValue filterValue) {
    switch (filterValue) {
        case PDRUrlFilterValueNone:
            logLine("ERROR Internal navigation rejected - <allow-navigation> not set for url='" +
                    request.url + "'");
            if (navigationType == 0) {
                logLine("ERROR External navigation rejected - <allow-intent> not set for url='" +
                        request.url + "'");
            }
            return false;
        case PDRUrlFilterValueIntent:
            // The web view does not load an intent URL even when shouldOpenURLRequest declines it;
            // the request then ends here without a log line.
            if (shouldOpenURLRequest(request, navigationType)) platform::openURL(request.url);
            return false;
        case PDRUrlFilterValueNavigation:
        default: return true;
    }
}

// Gives a definite true or false for every request, never an empty optional.
std::optional<bool> PDRIntentAndNavigationFilter::shouldOverrideLoadWithRequest(
    const platform::URLRequest& request, int navigationType) {
    auto url = PDRURL::parse(request.url);
    // Text that is not a URL matches no list.
    PDRUrlFilterValue value = url ? filterUrl(*url) : PDRUrlFilterValueNone;
    return shouldOverrideLoadWithRequest(request, navigationType, value);
}

}  // namespace pendra
