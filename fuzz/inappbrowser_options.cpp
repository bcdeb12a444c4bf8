// An in-app browser option string from the page. Nothing may crash; the record written back as
// an option string reads to the same record; a string given twice reads as given once (the
// last value of each key wins either way).

#include <string>

#include "fuzz/FuzzSupport.h"
#include "plugins/inappbrowser/PDRInAppBrowserOptions.h"

using namespace pendra;

namespace {

void appendFlag(std::string& out, const char* name, bool value) {
    out += std::string(",") + name + (value ? "=yes" : "=no");
}

void appendText(std::string& out, const char* name, const std::optional<std::string>& value) {
    if (value) out += std::string(",") + name + "=" + *value;
}

// A text read from a value holds no separator.
bool plainText(const std::optional<std::string>& value) {
    return !value || value->find_first_of(",=") == std::string::npos;
}

std::string write(const PDRInAppBrowserOptions& o) {
    std::string out;
    appendFlag(out, "location", o.location);
    appendFlag(out, "toolbar", o.toolbar);
    appendText(out, "closebuttoncaption", o.closebuttoncaption);
    appendText(out, "closebuttoncolor", o.closebuttoncolor);
    appendFlag(out, "lefttoright", o.lefttoright);
    appendText(out, "toolbarposition", o.toolbarposition);
    appendText(out, "toolbarcolor", o.toolbarcolor);
    appendFlag(out, "toolbartranslucent", o.toolbartranslucent);
    appendFlag(out, "hidenavigationbuttons", o.hidenavigationbuttons);
    appendText(out, "navigationbuttoncolor", o.navigationbuttoncolor);
    appendFlag(out, "cleardata", o.cleardata);
    appendFlag(out, "clearcache", o.clearcache);
    appendFlag(out, "clearsessioncache", o.clearsessioncache);
    appendFlag(out, "hidespinner", o.hidespinner);
    appendText(out, "presentationstyle", o.presentationstyle);
    appendText(out, "transitionstyle", o.transitionstyle);
    appendFlag(out, "enableviewportscale", o.enableviewportscale);
    appendFlag(out, "mediaplaybackrequiresuseraction", o.mediaplaybackrequiresuseraction);
    appendFlag(out, "allowinlinemediaplayback", o.allowinlinemediaplayback);
    appendFlag(out, "hidden", o.hidden);
    appendFlag(out, "disallowoverscroll", o.disallowoverscroll);
    // A mode that is no text was given as a yes/no word, which reads back the same way.
    out += o.beforeload ? ",beforeload=" + *o.beforeload : std::string(",beforeload=yes");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzz::text(data, size));
    const auto options = PDRInAppBrowserOptions::parseOptions(input);

    // Only the before-load mode may read as no text; the window always reads text elsewhere.
    PENDRA_FUZZ_CHECK(options.toolbarposition.has_value());
    for (const auto* text :
         {&options.closebuttoncaption, &options.closebuttoncolor, &options.toolbarposition,
          &options.toolbarcolor, &options.navigationbuttoncolor, &options.presentationstyle,
          &options.transitionstyle, &options.beforeload}) {
        PENDRA_FUZZ_CHECK(plainText(*text));
    }
    PENDRA_FUZZ_CHECK(PDRInAppBrowserOptions::parseOptions(write(options)) == options);
    PENDRA_FUZZ_CHECK(PDRInAppBrowserOptions::parseOptions(input + "," + input) == options);
    return 0;
}
