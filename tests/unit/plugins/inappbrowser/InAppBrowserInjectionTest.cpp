/*
 * Checks both directions of traffic between the app and the page in the in-app browser: code and
 * styles injected into the page, and messages the page posts back. inject() sends an action and
 * reads what the browser's web view evaluated, while post() delivers a page message and reads what
 * the main web view received. A posted dictionary is an answer to an earlier injection and goes to
 * the callback named by its id; posted JSON text becomes a "message" event. The fixture opens a
 * browser first, so each test starts with a live window and an empty list of evaluated scripts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InAppBrowserFixture.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "value/Json.h"

namespace pendra {
namespace {

using namespace test;

// Compared to the letter. The guard makes repeated evaluation harmless: the handler is defined on
// the page's window the first time and left alone after that.
const std::string kInstaller =
    "(function(w){if(!w._pdrMessageHandler) {w._pdrMessageHandler = function(id,d)"
    "{w.webkit.messageHandlers.pendra_iab.postMessage({d:d, id:id});}}})(window)";

class InAppBrowserInjectionTest : public InAppBrowserFixture {
  protected:
    void SetUp() override {
        InAppBrowserFixture::SetUp();
        open("https://example.com/");
        webView()->clearEvaluatedScripts();
    }

    // The scripts the browser's web view was given for one injection.
    Strings inject(const std::string& action, const std::string& source, const std::string& id) {
        // Cleared for each injection, so the result holds the scripts of this one action and none
        // from an earlier one.
        webView()->clearEvaluatedScripts();
        call(action, *json::write(Value(Array{source})).text, id);
        return webView()->evaluatedScripts();
    }

    // The page posts body under "pendra_iab"; the scripts the main web view was given.
    Strings post(const Value& body) {
        EXPECT_TRUE(webView()->simulateScriptMessage("pendra_iab", body));
        return settle();
    }
};

// With a real id the wrapper reports back through _pdrMessageHandler; with "INVALID" it just runs
// and reports nothing. Evaluated code is wrapped in a list, so "1+1" is reported as the text
// "[2]". The expected texts are exact, down to the comma after c.rel in the last style file row
// where the row above it has a semicolon.
TEST_F(InAppBrowserInjectionTest, EachActionEvaluatesTheInstallerAndItsWrapper) {
    struct Case {
        const char* action;
        const char* source;
        const char* id;
        std::string script;
    } cases[] = {
        {"injectScriptCode", "1+1", "InAppBrowser2",
         R"(_pdrMessageHandler('InAppBrowser2',JSON.stringify([eval("1+1")]));)"},
        {"injectScriptCode", "1+1", "INVALID", "1+1"},
        {"injectScriptFile", "https://example.com/a.js", "InAppBrowser3",
         R"((function(d) { var c = d.createElement('script'); c.src = "https:\/\/example.com\/a.js"; c.onload = function() { _pdrMessageHandler('InAppBrowser3'); }; d.body.appendChild(c); })(document))"},
        {"injectScriptFile", "https://example.com/a.js", "INVALID",
         R"((function(d) { var c = d.createElement('script'); c.src = "https:\/\/example.com\/a.js"; d.body.appendChild(c); })(document))"},
        {"injectStyleCode", "p{color:red}", "InAppBrowser4",
         R"((function(d) { var c = d.createElement('style'); c.innerHTML = "p{color:red}"; c.onload = function() { _pdrMessageHandler('InAppBrowser4'); }; d.body.appendChild(c); })(document))"},
        {"injectStyleCode", "p{color:red}", "INVALID",
         R"((function(d) { var c = d.createElement('style'); c.innerHTML = "p{color:red}"; d.body.appendChild(c); })(document))"},
        {"injectStyleFile", "a.css", "InAppBrowser5",
         R"((function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; c.href = "a.css"; c.onload = function() { _pdrMessageHandler('InAppBrowser5'); }; d.body.appendChild(c); })(document))"},
        {"injectStyleFile", "a.css", "INVALID",
         R"((function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; c.href = "a.css"; d.body.appendChild(c); })(document))"},
        // Neither the id nor the source is read as part of the format.
        {"injectScriptCode", "'%@' %%@", "Odd%@id",
         R"(_pdrMessageHandler('Odd%@id',JSON.stringify([eval("'%@' %%@")]));)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.id);
        // The installer comes first because the wrapper may call the function that it defines. It
        // is evaluated even for "INVALID", where the wrapper makes no such call.
        EXPECT_EQ(inject(c.action, c.source, c.id), (Strings{kInstaller, c.script}));
        // Injections are answered only by the page.
        EXPECT_TRUE(settle().empty());
    }
}

TEST_F(InAppBrowserInjectionTest, SourceTravelsAsAStringLiteral) {
    // Holds what could end or distort a JavaScript literal: quotes, a backslash, a newline, a
    // closing script tag, and the UTF-8 bytes of U+2028 and U+2029. The last character, é, needs
    // no escape and must pass through as its two bytes.
    const std::string source =
        "say(\"hi\\there\");\nx='</script>';\r\t\xE2\x80\xA8\xE2\x80\xA9\xC3\xA9";
    // Index 0 is the installer and index 1 the wrapper, which has no onload part because the id is
    // "INVALID".
    const Strings scripts = inject("injectStyleCode", source, "INVALID");
    ASSERT_EQ(scripts.size(), 2u);
    // Line and paragraph separators are escaped too: engines before ES2019 end a literal there.
    EXPECT_EQ(scripts[1],
              "(function(d) { var c = d.createElement('style'); c.innerHTML = "
              R"("say(\"hi\\there\");\nx='<\/script>';\r\t\u2028\u2029)"
              "\xC3\xA9\"; d.body.appendChild(c); })(document)");
}

TEST_F(InAppBrowserInjectionTest, NothingIsEvaluatedWithoutABrowser) {
    // Closing a shown browser drops the window once the run loop has run, which call() takes care
    // of.
    call("close");
    ASSERT_EQ(browser(), nullptr);
    call("injectScriptCode", R"(["1+1"])", "InAppBrowser2");
    EXPECT_TRUE(settle().empty());
}

TEST_F(InAppBrowserInjectionTest, InjectionWithoutSourceIsAnError) {
    // No argument, a null and a number are all refused: the source has to be text.
    for (const char* arguments : {"[]", "[null]", "[7]"}) {
        SCOPED_TRACE(arguments);
        // The callback is released here (keep is false), unlike the error for an open without a
        // URL, which keeps it.
        EXPECT_EQ(
            call("injectScriptCode", arguments, "InAppBrowser2"),
            Strings{callback("InAppBrowser2", 9, "\"incorrect number of arguments\"", false)});
        EXPECT_TRUE(webView()->evaluatedScripts().empty());
    }
}

TEST_F(InAppBrowserInjectionTest, EvaluationOutcomesAreLogged) {
    // An answer pairs a value with an optional error. The installer falls through to the last line
    // and gets a null value without an error, which must leave no line in the log.
    webView()->setResponder([](const std::string& script) -> sim::SimWebView::Answer {
        if (script == "boom()") return {Value(), "ReferenceError: boom is not defined"};
        if (script == "1+1") return {Value(2), std::nullopt};
        return {Value(), std::nullopt};
    });
    // Emptied after the fixture's open, since the log is compared as a whole below.
    sim::log().clear();
    call("injectScriptCode", "[\"boom()\"]", "INVALID");
    call("injectScriptCode", R"(["1+1"])", "INVALID");
    EXPECT_EQ(
        sim::log().lines(),
        (Strings{"evaluateJavaScript error : ReferenceError: boom is not defined : boom()", "2"}));
}

// A "d" entry must be text holding a JSON list; it is then passed on unchanged with status 1.
// Other content gives status 8 and null, and an absent "d", as sent by an onload handler, counts
// as an empty list.
TEST_F(InAppBrowserInjectionTest, AnswersGoToTheirOwnCallbackOnce) {
    struct Case {
        const char* name;
        Value d;  // null: no "d" entry
        std::string answer;
    } cases[] = {
        {"value", Value("[2]"), callback("InAppBrowser7", 1, "[2]", false)},
        {"undefined", Value("[null]"), callback("InAppBrowser7", 1, "[null]", false)},
        {"nested", Value(R"([{"a":[1,"x"]}])"),
         callback("InAppBrowser7", 1, R"([{"a":[1,"x"]}])", false)},
        {"loaded", Value(), callback("InAppBrowser7", 1, "[]", false)},
        {"not JSON", Value("[2"), callback("InAppBrowser7", 8, "null", false)},
        {"not a list", Value(R"({"a":1})"), callback("InAppBrowser7", 8, "null", false)},
        {"scalar", Value("2"), callback("InAppBrowser7", 8, "null", false)},
        {"not text", Value(5), callback("InAppBrowser7", 8, "null", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary body{{"id", "InAppBrowser7"}};
        // A null in the table leaves the entry out altogether; the null entry is a separate case,
        // posted after the loop.
        if (!c.d.isNull()) body.set("d", c.d);
        EXPECT_EQ(post(Value(body)), Strings{c.answer});
    }
    // The message function called without a value posts d as undefined.
    EXPECT_EQ(post(Value(Dictionary{{"d", Value()}, {"id", "InAppBrowser7"}})),
              Strings{callback("InAppBrowser7", 1, "[]", false)});
}

TEST_F(InAppBrowserInjectionTest, AnswersToForeignIdsAreDropped) {
    // An accepted id is "InAppBrowser" followed by one to ten digits and nothing else. The third
    // value has eleven digits, and the one ending in a line feed would slip past a pattern whose
    // end anchor tolerates a final newline.
    for (const Value& id : {Value("Device1"), Value("InAppBrowser"),
                            Value("InAppBrowser12345678901"), Value("xInAppBrowser1"),
                            Value("InAppBrowser1\n"), Value("InAppBrowser-1"), Value(1), Value()}) {
        SCOPED_TRACE(*json::write(id).text);
        EXPECT_TRUE(post(Value(Dictionary{{"id", id}, {"d", "[1]"}})).empty());
    }
    EXPECT_TRUE(post(Value(Dictionary{{"d", "[1]"}})).empty());
    // Ten digits is the longest number accepted, so this id is the upper bound next to the eleven
    // digits refused above.
    EXPECT_EQ(post(Value(Dictionary{{"id", "InAppBrowser1234567890"}, {"d", "[1]"}})),
              Strings{callback("InAppBrowser1234567890", 1, "[1]", false)});
    EXPECT_TRUE(plugin->isValidCallbackId("InAppBrowser123"));
}

TEST_F(InAppBrowserInjectionTest, PageMessagesBecomeMessageEvents) {
    EXPECT_EQ(post(Value(R"({"score":3,"name":"\u00e9"})")),
              Strings{event({{"type", "message"},
                             {"data", Dictionary{{"score", 3}, {"name", "\xC3\xA9"}}}})});
    EXPECT_EQ(post(Value("[1,2]")), Strings{event({{"type", "message"}, {"data", Array{1, 2}}})});
    // Not JSON text, or not text at all: nothing is delivered.
    for (const Value& body :
         {Value("hello"), Value("{\"a\":"), Value(""), Value(42), Value(Array{1}), Value()}) {
        EXPECT_TRUE(post(body).empty()) << *json::write(body).text;
    }
    // Nor once the exit has been sent.
    EXPECT_EQ(call("close"), Strings{event({{"type", "exit"}}, 1, false)});
    // Handed straight to the plug-in, because the web view that would deliver it went away with
    // the browser.
    plugin->didReceiveScriptMessage("pendra_iab", Value("[1]"));
    EXPECT_TRUE(settle().empty());
}

TEST_F(InAppBrowserInjectionTest, HugeAndDeepMessagesDoNotStopTheProgram) {
    // 8 << 20 is 8,388,608 characters. The script carrying them must be longer still, as the event
    // record and the callback are wrapped around the text.
    const std::string big(8 << 20, 'x');
    const auto delivered = post(Value("[\"" + big + "\"]"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_GT(delivered[0].size(), big.size());
    // Over a million open brackets and no closing one: not valid JSON, and nested deeply enough to
    // exhaust the stack of a parser that recurses without a limit. As a message it is dropped; as
    // an answer it gives status 8.
    EXPECT_TRUE(post(Value(std::string(1 << 20, '['))).empty());
    EXPECT_EQ(post(Value(Dictionary{{"id", "InAppBrowser7"}, {"d", std::string(1 << 20, '[')}})),
              Strings{callback("InAppBrowser7", 8, "null", false)});
}

}  // namespace
}  // namespace pendra
