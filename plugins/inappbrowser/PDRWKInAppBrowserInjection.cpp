// Script and style injection into the in-app browser's page, and the messages the page posts.
#include <re2/re2.h>

#include <string>
#include <string_view>

#include "bridge/Log.h"
#include "bridge/PDRCommandDelegate.h"
#include "bridge/PDRInvokedUrlCommand.h"
#include "bridge/PDRPluginResult.h"
#include "plugins/inappbrowser/PDRWKInAppBrowser.h"
#include "plugins/inappbrowser/PDRWKInAppBrowserViewController.h"
#include "value/Json.h"

namespace pendra {

namespace {

// The anchors make the partial match in isValidCallbackId cover the whole id: "InAppBrowser12"
// passes, while "InAppBrowser", "InAppBrowser12x" and an id with eleven digits do not.
constexpr const char* kCallbackIdPattern = "^InAppBrowser[0-9]{1,10}$";
// Given by the web application when it passed no callbacks.
constexpr std::string_view kNoCallbackId = "INVALID";

// The guard keeps a function that the page already has, so running this again in the same page
// changes nothing. The keys d and id are the ones didReceiveScriptMessage reads back.
constexpr const char* kMessageFunctionInstaller =
    "(function(w){if(!w._pdrMessageHandler) {w._pdrMessageHandler = "
    "function(id,d){w.webkit.messageHandlers.%@.postMessage({d:d, id:id});}}})(window)";

// The wrappers ending in WithId are formatted twice. The first pass puts in the callback id and
// turns "%%@" into "%@"; the second puts the source literal there. Here the value of eval is
// wrapped in an array before it is written, so even an undefined result arrives as valid JSON,
// "[null]".
constexpr const char* kScriptCodeWithId = "_pdrMessageHandler('%@',JSON.stringify([eval(%%@)]));";
// The onload call passes no second argument, so the message carries no d and the web application
// gets an empty array once the file has loaded.
constexpr const char* kScriptFileWithId =
    "(function(d) { var c = d.createElement('script'); c.src = %%@; c.onload = function() { "
    "_pdrMessageHandler('%@'); }; d.body.appendChild(c); })(document)";
constexpr const char* kScriptFile =
    "(function(d) { var c = d.createElement('script'); c.src = %@; d.body.appendChild(c); "
    "})(document)";
constexpr const char* kStyleCodeWithId =
    "(function(d) { var c = d.createElement('style'); c.innerHTML = %%@; c.onload = function() "
    "{ _pdrMessageHandler('%@'); }; d.body.appendChild(c); })(document)";
constexpr const char* kStyleCode =
    "(function(d) { var c = d.createElement('style'); c.innerHTML = %@; d.body.appendChild(c); "
    "})(document)";
constexpr const char* kStyleFileWithId =
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; "
    "c.href = %%@; c.onload = function() { _pdrMessageHandler('%@'); }; d.body.appendChild(c); "
    "})(document)";
constexpr const char* kStyleFile =
    "(function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; "
    "c.href = %@; d.body.appendChild(c); })(document)";

// The format with each "%@" replaced by argument and each "%%" by "%", in one pass, so that
// text inserted is never read as part of the format.
std::string formatObject(std::string_view format, std::string_view argument) {
    std::string out;
    out.reserve(format.size() + argument.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                out += argument;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // A "%" before any other character, or at the very end, is copied as it stands.
        out += format[i];
    }
    return out;
}

// The text with "%" doubled, to be inserted into a format that is formatted again.
std::string escapePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The JSON string literal of the source, quotes included (the text of a one-element array
// less its brackets is exactly that). The writer leaves U+2028 and U+2029 as they are, which
// engines before ES2019 refuse inside a string literal.
std::optional<std::string> scriptStringLiteral(const std::string& source, std::string& error) {
    // Writing the source as JSON escapes its quotes, backslashes and line breaks, so it cannot end
    // the literal it is placed in.
    auto written = json::write(Value(source));
    if (!written.text) {
        error = written.error;
        return std::nullopt;
    }
    const std::string& text = *written.text;
    std::string literal;
    literal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each separator is three bytes in UTF-8, so two more are skipped on top of the loop's own
        // step. The script engine reads the escape back as the same character, leaving the
        // source's meaning unchanged.
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            literal += "\\u2028";
            i += 2;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            literal += "\\u2029";
            i += 2;
        } else {
            literal += text[i];
        }
    }
    return literal;
}

}  // namespace

void PDRWKInAppBrowser::injectScriptCode(const PDRInvokedUrlCommand& command) {
    // With no plain wrapper, code that has no callback is evaluated just as it was given. The
    // other three kinds need a wrapper either way, since their source is a URL or style text and
    // not a script.
    inject(command, kScriptCodeWithId, nullptr);
}

void PDRWKInAppBrowser::injectScriptFile(const PDRInvokedUrlCommand& command) {
    inject(command, kScriptFileWithId, kScriptFile);
}

void PDRWKInAppBrowser::injectStyleCode(const PDRInvokedUrlCommand& command) {
    inject(command, kStyleCodeWithId, kStyleCode);
}

void PDRWKInAppBrowser::injectStyleFile(const PDRInvokedUrlCommand& command) {
    inject(command, kStyleFileWithId, kStyleFile);
}

// Chooses the wrapper and fills in the callback id; injectDeferredObject then fills in the source.
// For a script file with id "InAppBrowser7", the wrapper leaves here with "c.src = %@" and
// "_pdrMessageHandler('InAppBrowser7')". A first argument that is not a string ends the command
// with an error result.
void PDRWKInAppBrowser::inject(const PDRInvokedUrlCommand& command, const char* wrapperWithId,
                               const char* plainWrapper) {
    const Value source = command.argumentAtIndex(0, Value(), ArgumentKind::String);
    if (!source.isString()) {
        sendResult(PDRPluginResult::resultWithStatusMessageAsString(
                       PDRCommandStatus_ERROR, "incorrect number of arguments"),
                   command.callbackId());
        return;
    }
    std::optional<std::string> wrapper;
    const auto& id = command.callbackId();
    if (id && *id != kNoCallbackId) {
        // The id's percent signs are doubled because the wrapper is formatted once more. Otherwise
        // an "%@" inside the id would be replaced by the source in the second pass.
        wrapper = formatObject(wrapperWithId, escapePercent(*id));
    } else if (plainWrapper) {
        wrapper = plainWrapper;
    }
    injectDeferredObject(source.asString(), wrapper);
}

void PDRWKInAppBrowser::injectDeferredObject(const std::string& source,
                                             const std::optional<std::string>& wrapper) {
    // This comes before the injected script because the wrappers with an id call the function it
    // installs. It is repeated for each injection since a newly loaded page starts without the
    // function.
    evaluateJavaScript(formatObject(kMessageFunctionInstaller,
                                    PDRWKInAppBrowserViewController::kMessageHandlerName));
    if (!wrapper) {
        evaluateJavaScript(source);
        return;
    }
    std::string error;
    const auto literal = scriptStringLiteral(source, error);
    if (!literal) {
        logLine("The injected source cannot be written as a script string: " + error);
        return;
    }
    evaluateJavaScript(formatObject(*wrapper, *literal));
}

void PDRWKInAppBrowser::evaluateJavaScript(const std::string& script) {
    if (!inAppBrowserViewController_ || !inAppBrowserViewController_->webView()) return;
    // The callback captures just the log excerpt, not this object, so it does not depend on the
    // plug-in still being there when the page answers. Results are logged here; the web
    // application gets its answer through the message handler instead.
    inAppBrowserViewController_->webView()->evaluateJavaScript(
        script, [excerpt = logExcerpt(script)](const Value& result,
                                               const std::optional<std::string>& error) {
            if (error) {
                logLine("evaluateJavaScript error : " + *error + " : " + excerpt);
            } else if (!result.isNull()) {
                const auto text = json::write(result);
                logLine(logExcerpt(text.text.value_or(text.error)));
            }
        });
}

// The pattern is compiled on first use and kept. If compiling fails, the id is refused and the
// next call tries again.
bool PDRWKInAppBrowser::isValidCallbackId(const std::string& callbackId) {
    if (!callbackIdPattern_) {
        callbackIdPattern_ = std::make_unique<re2::RE2>(kCallbackIdPattern, re2::RE2::Quiet);
        if (!callbackIdPattern_->ok()) {
            callbackIdPattern_.reset();
            return false;
        }
    }
    return re2::RE2::PartialMatch(callbackId, *callbackIdPattern_);
}

// Tells two kinds of message apart by the body's type. A dictionary answers an injection and goes
// to the callback named by its id; a string is the page's own message and goes out as an event on
// the browser's callback.
void PDRWKInAppBrowser::didReceiveScriptMessage(const std::string& name, const Value& body) {
    if (name != PDRWKInAppBrowserViewController::kMessageHandlerName) return;

    if (body.isDictionary()) {
        const Value* id = body.get("id");
        if (!id || !id->isString() || !isValidCallbackId(id->asString())) return;
        // A message function called without a value posts d as undefined, which arrives as
        // null or not at all.
        const Value* data = body.get("d");
        PDRPluginResult result =
            PDRPluginResult::resultWithStatusMessageAsArray(PDRCommandStatus_OK, Array());
        if (data && !data->isNull()) {
            // Data that is not a string is given an empty read result, so it ends as a JSON
            // exception below. For example "[4]" gives the array holding 4, while '{"a":1}' is
            // also answered with the exception because it is not an array.
            auto parsed = data->isString()
                              ? json::read(data->asString(), json::ReadMode::Containers)
                              : json::ReadResult{};
            if (parsed.value && parsed.value->isArray()) {
                result = PDRPluginResult::resultWithStatusMessageAsArray(
                    PDRCommandStatus_OK, std::move(parsed.value->asArray()));
            } else {
                result = PDRPluginResult::resultWithStatus(PDRCommandStatus_JSON_EXCEPTION);
            }
        }
        sendResult(result, id->asString());
        return;
    }

    // Without an open callback there is nobody to tell, so the message is dropped, as is text that
    // cannot be read as JSON.
    if (!callbackId_ || !body.isString()) return;
    auto parsed = json::read(body.asString(), json::ReadMode::Containers);
    if (!parsed.value) return;
    sendEvent(Dictionary{{"type", "message"}, {"data", std::move(*parsed.value)}},
              PDRCommandStatus_OK, true);
}

}  // namespace pendra
