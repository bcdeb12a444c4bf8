#include "plugins/rateapp/RateApp.h"

#include <algorithm>
#include <string_view>

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginRegistry.h"
#include "bridge/PDRPluginResult.h"
#include "bridge/PDRPreferences.h"
#include "navigation/PDRURL.h"
#include "platform/AppReview.h"
#include "platform/Application.h"

namespace pendra {

namespace {

// Only the characters RFC 3986 lets the path, query and fragment of a URL hold: GLib's parser
// takes spaces and other characters that must be percent-encoded, and would open an address
// the store never made. (Brackets belong to a host's IP literal only.)
bool holdsOnlyURLCharacters(std::string_view text) {
    constexpr std::string_view kMarks = "-._~:/?#@!$&'()*+,;=%";
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kMarks.find(c) != std::string_view::npos;
    });
}

}  // namespace

std::string RateApp::storePagePrefix() const {
    auto delegate = commandDelegate();
    const std::string host =
        delegate ? pendraAppStoreHost(delegate->settings()) : kDefaultAppStoreHost;
    return "https://" + host + "/app/id";
}

void RateApp::Rate(const PDRInvokedUrlCommand&) { platform::requestReview(); }

void RateApp::Store(const PDRInvokedUrlCommand& command) {
    const std::string identifier =
        command.argumentAtIndex(0, Value(""), ArgumentKind::String).asString();
    // The identifier alone is checked, so a store host given by its international name works.
    const std::string url = storePagePrefix() + identifier;
    if (!holdsOnlyURLCharacters(identifier) || !PDRURL::parse(url)) {
        if (auto delegate = commandDelegate()) {
            delegate->sendPluginResult(PDRPluginResult::resultWithStatusMessageAsString(
                                           PDRCommandStatus_ERROR, kInvalidURL),
                                       command.callbackId());
        }
        return;
    }
    if (!platform::openURL(url)) logLine("RateApp: the system did not open the app's store page.");
}

const ActionTable& RateApp::actionTable() {
    static const ActionTable table = ActionTable::of<RateApp>(
        {
            {"Rate", &RateApp::Rate},
            {"Store", &RateApp::Store},
        },
        &PDRPlugin::actionTable());
    return table;
}

void registerRateappPlugins(PDRPluginRegistry& registry) {
    registry.registerClass<RateApp>("RateApp");
}

}  // namespace pendra
