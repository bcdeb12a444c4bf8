#pragma once

#include <optional>
#include <string>

namespace pendra {

// The options of one open of the in-app browser, read from an option string such as
// "location=no,toolbarposition=top,closebuttoncaption=Done". Names are lower case and are
// both the members and the keys of the string. Text options may be absent.
struct PDRInAppBrowserOptions {
    bool location = true;
    bool toolbar = true;
    std::optional<std::string> closebuttoncaption;
    std::optional<std::string> closebuttoncolor;
    bool lefttoright = false;
    std::optional<std::string> toolbarposition = std::string("bottom");
    std::optional<std::string> toolbarcolor;
    bool toolbartranslucent = true;
    bool hidenavigationbuttons = false;
    std::optional<std::string> navigationbuttoncolor;
    bool cleardata = false;
    bool clearcache = false;
    bool clearsessioncache = false;
    bool hidespinner = false;
    std::optional<std::string> presentationstyle;
    std::optional<std::string> transitionstyle;
    bool enableviewportscale = false;
    bool mediaplaybackrequiresuseraction = false;
    bool allowinlinemediaplayback = false;
    bool hidden = false;
    bool disallowoverscroll = false;
    // Empty: off. After parsing, a yes/no word or a number given here reads as none (the
    // plug-in then takes "yes").
    std::optional<std::string> beforeload = std::string();

    // The defaults with every recognised "key=value" pair of the string applied, left to
    // right. Never fails.
    [[nodiscard]] static PDRInAppBrowserOptions parseOptions(const std::string& options);
    bool operator==(const PDRInAppBrowserOptions&) const = default;
    // True when toolbarposition is exactly "top".
    [[nodiscard]] bool toolbarAtTop() const { return toolbarposition == "top"; }
};

}  // namespace pendra
