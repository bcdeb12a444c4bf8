#include <gtest/gtest.h>
#include <re2/re2.h>

#include <optional>
#include <string>
#include <vector>

#include "navigation/PDRURL.h"
#include "navigation/PDRWhitelist.h"
#include "navigation/PDRWhitelistPattern.h"
#include "platform/sim/SimPlatform.h"

namespace pendra {
namespace {

using Lines = std::vector<std::string>;

PDRURL url(const std::string& text) {
    std::optional<PDRURL> parsed = PDRURL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*PDRURL::parse("about:blank"));
}

std::string rejection(const std::string& text) {
    return "ERROR whitelist rejection: url='" + text + "'";
}

class WhitelistTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

struct Case {
    std::vector<std::string> entries;
    std::string url;
    bool allowed;
};

// Asks with logging on: an allowed URL logs nothing, a refused one exactly its rejection line.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "entries " << ::testing::PrintToString(c.entries) << ", url " << c.url);
        const PDRWhitelist list(c.entries);
        sim::log().clear();
        EXPECT_EQ(list.URLIsAllowed(url(c.url)), c.allowed);
        EXPECT_EQ(sim::log().lines(), c.allowed ? Lines{} : Lines{rejection(c.url)});
    }
}

TEST_F(WhitelistTest, EntryExamples) {
    expectCases({
        {{"*"}, "http://alpha.test/x", true},
        {{"*"}, "tel:123", true},
        {{"*"}, "myapp://anything/at/all", true},
        {{"alpha.test"}, "http://alpha.test/x", true},
        {{"alpha.test"}, "https://ALPHA.TEST", true},
        {{"alpha.test"}, "http://beta.alpha.test/", false},
        {{"alpha.test"}, "ftp://alpha.test/", false},
        {{"*.alpha.test"}, "https://alpha.test", true},
        {{"*.alpha.test"}, "https://x.y.alpha.test/z", true},
        {{"*.alpha.test"}, "https://xalpha.test/", false},
        {{"https://alpha.test:444/app/*"}, "https://alpha.test:444/app", true},
        {{"https://alpha.test:444/app/*"}, "https://alpha.test:444/app/a/b", true},
        {{"https://alpha.test:444/app/*"}, "https://alpha.test/app", false},
        {{"https://alpha.test:444/app/*"}, "https://alpha.test:444/apple", false},
        {{"file://"}, "file:///x/y", true},
        {{"file://"}, "file://host/z", true},
        {{"file://"}, "http://alpha.test/", false},
        {{"tel:*"}, "tel:123", true},
        {{"tel:*"}, "mailto:a@alpha.test", false},
        {{"tel:*"}, "http://alpha.test/", false},
    });
}

TEST_F(WhitelistTest, MatchingRules) {
    expectCases({
        // A path ending in "/*" takes the bare path too; other paths match exactly.
        {{"https://alpha.test/app/*"}, "https://alpha.test/app", true},
        {{"https://alpha.test/app/*"}, "https://alpha.test/app/", true},
        {{"https://alpha.test/app/*"}, "https://alpha.test/app/x", true},
        {{"https://alpha.test/app/*"}, "https://alpha.test/apple", false},
        {{"https://alpha.test/app"}, "https://alpha.test/app", true},
        {{"https://alpha.test/app"}, "https://alpha.test/app/", false},
        {{"https://alpha.test/app"}, "https://alpha.test/app/x", false},
        // Scheme and host ignore case, the path does not.
        {{"HTTPS://Alpha.Test/app"}, "https://alpha.TEST/app", true},
        {{"https://alpha.test/app"}, "https://alpha.test/App", false},
        // The path is compared decoded, without query and fragment.
        {{"https://alpha.test/a b/*"}, "https://alpha.test/a%20b/c?x=/d#/e", true},
        // A stated port must be stated by the URL; the scheme's own port is not implied.
        {{"https://alpha.test:443"}, "https://alpha.test/", false},
        {{"https://alpha.test:443"}, "https://alpha.test:443/", true},
        {{"alpha.test"}, "https://alpha.test:8443/x", true},
        // A host ends at a star; what follows it in the entry is ignored.
        {{"https://a*.test"}, "https://a/", true},
        {{"https://a*.test"}, "https://ab.test/", false},
        {{"*.alpha.test"}, "https://x_y.alpha.test/", false},
        // Patterns are tried in list order until one matches.
        {{"beta.test", "tel:*", "https://alpha.test/app"}, "https://alpha.test/app", true},
    });
}

TEST_F(WhitelistTest, EntryTextIsNeverRegexSyntax) {
    expectCases({
        {{"alpha.test|evil.test"}, "http://evil.test/", false},
        {{"a.c"}, "http://abc/", false},
        {{"(.*)"}, "http://anything/", false},
        {{"https://alpha.test/a+"}, "https://alpha.test/aa", false},
        {{"https://alpha.test/[a-z]"}, "https://alpha.test/b", false},
        {{"https://alpha.test/\\*"}, "https://alpha.test/x", false},
        {{"https://alpha.test/(x|.*)/y"}, "https://alpha.test/z/y", false},
        {{"x.*"}, "https://x.evil.test/", false},
        // Encoded delimiters in the host do not move its end.
        {{"alpha.test"}, "http://alpha.test%2F.evil.test/", false},
    });
}

TEST_F(WhitelistTest, AnyEntryTextCompiles) {
    using namespace std::string_literals;
    std::vector<std::string> entries = {"",     ":",    "://",       "*:",           "**", "*.",
                                        "*.*",  "*://", "http://*:", "a:b:c:d",      "\\", "[",
                                        "\xFF", "\xC3", "a\xFF\x62", "https://a/\nb"};
    entries.push_back("x\0y"s);
    entries.push_back(std::string(20000, 'a'));
    for (const std::string& entry : entries) {
        SCOPED_TRACE(::testing::PrintToString(entry));
        const PDRWhitelist list({entry});
        ASSERT_TRUE(list.whitelist());
        EXPECT_FALSE(list.whitelist()->empty());
        for (const char* text : {"http://alpha.test/", "tel:1", "/relative", "file:///x"}) {
            (void)list.URLIsAllowed(url(text), false);
        }
    }
}

TEST_F(WhitelistTest, EntryGrammar) {
    // The empty entry names nothing: any http or https URL.
    const PDRWhitelist empty({""});
    ASSERT_EQ(empty.whitelist()->size(), 2u);
    EXPECT_EQ(empty.whitelist()->at(0).scheme()->pattern(), "http$");
    EXPECT_EQ(empty.whitelist()->at(1).scheme()->pattern(), "https$");
    EXPECT_EQ(empty.whitelist()->at(0).host(), nullptr);
    EXPECT_TRUE(empty.URLIsAllowed(url("https://anything.test:1/x")));
    EXPECT_FALSE(empty.URLIsAllowed(url("tel:1"), false));

    const PDRWhitelist full({"my-app://*.alpha.test:8080/a/*/b.html?q"});
    ASSERT_EQ(full.whitelist()->size(), 1u);
    const PDRWhitelistPattern& pattern = full.whitelist()->front();
    EXPECT_EQ(pattern.scheme()->pattern(), "my\\-app$");
    EXPECT_EQ(pattern.host()->pattern(), "([a-z0-9.-]*\\.)?alpha\\.test$");
    EXPECT_EQ(pattern.port(), 8080u);
    EXPECT_EQ(pattern.path()->pattern(), "\\/a\\/.*\\/b\\.html\\?q$");

    // An entry whose text is not UTF-8 compiles to a pattern that matches nothing.
    const PDRWhitelist broken({"https://alpha\xFF.test"});
    EXPECT_FALSE(broken.URLIsAllowed(url("https://alpha.test/"), false));

    // Built from parts, a star inside a host is a literal character.
    const PDRWhitelistPattern literalStar("https", "a*.test", std::nullopt, std::nullopt);
    EXPECT_TRUE(literalStar.matches(url("https://a*.test/")));
    EXPECT_FALSE(literalStar.matches(url("https://ab.test/")));

    // A port out of range names no port.
    const PDRWhitelist bigPort({"alpha.test:18446744073709551615"});
    EXPECT_FALSE(bigPort.URLIsAllowed(url("http://alpha.test/"), false));
}

TEST_F(WhitelistTest, RegexFromPattern) {
    EXPECT_EQ(PDRWhitelistPattern::regexFromPattern("/app/*", true), "\\/app(\\/.*)?$");
    EXPECT_EQ(PDRWhitelistPattern::regexFromPattern("/app/*", false), "\\/app\\/\\*$");
    EXPECT_EQ(PDRWhitelistPattern::regexFromPattern("/*/x*", true), "\\/.*\\/x.*$");
    EXPECT_EQ(PDRWhitelistPattern::regexFromPattern("\\*", true), "\\\\.*$");
    EXPECT_EQ(PDRWhitelistPattern::regexFromPattern("", true), "$");
}

TEST_F(WhitelistTest, UnlimitedAccessIgnoresLaterEntries) {
    PDRWhitelist list({"alpha.test", "*", "beta.test"});
    list.addWhiteListEntry("tel:*");
    EXPECT_FALSE(list.whitelist());
    EXPECT_FALSE(list.permittedSchemes());
    EXPECT_EQ(sim::log().lines(), Lines{"Unlimited access to network resources"});
    EXPECT_TRUE(list.URLIsAllowed(url("gopher://anywhere/")));
    EXPECT_TRUE(list.URLIsAllowed(url("relative/path")));
}

TEST_F(WhitelistTest, PermittedSchemes) {
    const PDRWhitelist written({"MyApp://x"});
    EXPECT_EQ(written.permittedSchemes(), PDRWhitelist::Schemes{"MyApp"});
    EXPECT_FALSE(written.schemeIsAllowed("myapp"));
    EXPECT_TRUE(written.schemeIsAllowed("ftps"));
    // The URL's scheme is lower-cased before the exact lookup.
    expectCases({
        {{"MyApp://x"}, "myapp://x", false},
        {{"MyApp://x"}, "MyApp://x", false},
        {{"myapp://x"}, "MyApp://x", true},
        {{"alpha.test"}, "gopher://alpha.test/", false},
        // A scheme "*" lifts the scheme step; the pattern still decides.
        {{"*://*/*"}, "gopher://alpha.test/", true},
        {{"*://alpha.test"}, "gopher://beta.test/", false},
    });
    EXPECT_FALSE(PDRWhitelist({"tel:*", "*://*/*"}).permittedSchemes());
}

TEST_F(WhitelistTest, URLsWithoutSchemeHostOrPath) {
    expectCases({
        // No scheme: refused by the scheme step unless every scheme is permitted, and then
        // only a pattern without a scheme admits it.
        {{"alpha.test"}, "//alpha.test/x", false},
        {{"*://*/*"}, "/relative", true},
        {{"*://alpha.test"}, "/relative", false},
        // No host.
        {{"*://alpha.test"}, "tel:123", false},
        {{"mailto:*"}, "mailto:a@alpha.test", true},
        // No path at all (opaque URL), against a path pattern.
        {{"mailto:*/x"}, "mailto:a@alpha.test", false},
        {{"mailto:*/x"}, "mailto:/x", true},
        // A path that does not decode to text.
        {{"https://alpha.test/*"}, "https://alpha.test/%FF", true},
        {{"https://alpha.test/a*"}, "https://alpha.test/a%FF", false},
        {{"alpha.test"}, "https://alpha.test/a%FF", true},
    });
}

TEST_F(WhitelistTest, DefaultSchemeEntriesCoverTheFourSchemes) {
    const PDRWhitelist list({"pdr-default-scheme://alpha.test/app/*"});
    EXPECT_TRUE(list.permittedSchemes()->contains("pdr-default-scheme"));
    expectCases({
        {{"pdr-default-scheme://alpha.test/app/*"}, "http://alpha.test/app/x", true},
        {{"pdr-default-scheme://alpha.test/app/*"}, "ftps://alpha.test/app", true},
        // Port, query and fragment are dropped; the path is compared decoded.
        {{"pdr-default-scheme://alpha.test/app/*"}, "https://alpha.test:8443/app/a%20b?q#f", true},
        {{"pdr-default-scheme://alpha.test/app/*"}, "https://alpha.test/apple", false},
        {{"pdr-default-scheme://alpha.test/app/*"}, "tel:123", false},
        // The formed URL has no port, so an entry with one never matches that way.
        {{"pdr-default-scheme://alpha.test:444"}, "https://alpha.test:444/", false},
        // Written in another case the scheme is not permitted after lower-casing.
        {{"PDR-Default-Scheme://alpha.test"}, "https://alpha.test/", false},
        // Encoded delimiters in host or path stay inside them.
        {{"pdr-default-scheme://alpha.test"}, "https://alpha.test%2F.evil.test/", false},
        {{"pdr-default-scheme://alpha.test/app"}, "https://alpha.test/app%3Fx", false},
        // No host: nothing is formed.
        {{"pdr-default-scheme://*/*"}, "http:alpha.test", false},
        {{"pdr-default-scheme://*/*"}, "http:///x", true},
    });
}

TEST_F(WhitelistTest, RejectionLine) {
    PDRWhitelist list({"alpha.test"});
    EXPECT_FALSE(list.URLIsAllowed(url("tel:123"), false));
    EXPECT_TRUE(sim::log().lines().empty());

    EXPECT_FALSE(list.URLIsAllowed(url("tel:123")));
    EXPECT_EQ(sim::log().lines(), Lines{"ERROR whitelist rejection: url='tel:123'"});

    // Conversions other than the one URL placeholder are kept as written.
    list.setWhitelistRejectionFormatString("100%% refused %@ %@ %s %d");
    EXPECT_EQ(list.errorStringForURL(url("tel:1")), "100% refused tel:1 %@ %s %d");
    EXPECT_EQ(list.whitelistRejectionFormatString(), "100%% refused %@ %@ %s %d");
}

TEST_F(WhitelistTest, IsIPv4Address) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10.0.0.1", true},  {"10.*.0.1", true}, {"*.*.*.*", true},    {"255.255.255.255", true},
        {"010.0.0.1", true}, {"10.0.0", false},  {"256.1.1.1", false}, {"1.2.3.4.5", false},
        {"1..2.3", false},   {"1.2.3.", false},  {"-1.2.3.4", false},  {"+1.2.3.4", false},
        {"1.2.3.4x", false}, {"a.b.c.d", false}, {"", false},          {"1.2.3.99999999999", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PDRWhitelist::isIPv4Address(text), expected) << text;
    }
}

TEST(PDRURLTest, Components) {
    const PDRURL full = *PDRURL::parse("HTTPS://Alpha.TEST:444/a%20b/c?x=%20y#frag%20");
    EXPECT_EQ(full.absoluteString(), "HTTPS://Alpha.TEST:444/a%20b/c?x=%20y#frag%20");
    EXPECT_EQ(full.scheme(), "HTTPS");
    EXPECT_EQ(full.host(), "Alpha.TEST");
    EXPECT_EQ(full.port(), 444);
    EXPECT_EQ(full.path(), "/a b/c");
    EXPECT_EQ(full.query(), "x=%20y");
    EXPECT_EQ(full.fragment(), "frag%20");

    const PDRURL bare = *PDRURL::parse("https://alpha.test");
    EXPECT_EQ(bare.path(), "");
    EXPECT_FALSE(bare.port());
    EXPECT_FALSE(bare.query());

    const PDRURL opaque = *PDRURL::parse("tel:123");
    EXPECT_FALSE(opaque.host());
    EXPECT_FALSE(opaque.path());

    const PDRURL file = *PDRURL::parse("file:///x/y");
    EXPECT_EQ(file.host(), "");
    EXPECT_EQ(file.path(), "/x/y");

    const PDRURL relative = *PDRURL::parse("../x?y");
    EXPECT_FALSE(relative.scheme());
    EXPECT_EQ(relative.path(), "../x");

    EXPECT_EQ(PDRURL::parse("http://[::1]:8080/")->host(), "::1");
    EXPECT_EQ(PDRURL::parse("http://b%C3%BCcher.test/")->host(), "xn--bcher-kva.test");
    EXPECT_FALSE(PDRURL::parse("http://alpha.test/%00")->path());
}

TEST(PDRURLTest, TextThatIsNotAURL) {
    for (const std::string& text :
         {std::string("http://alpha.test/%zz"), std::string("http://[::1/"),
          std::string("http://alpha.test:65536/"), std::string("http://alpha.test\0.evil/", 24),
          std::string("%")}) {
        EXPECT_FALSE(PDRURL::parse(text)) << text;
    }
}

TEST(PDRURLTest, ResolveGivesAURLOrNone) {
    const struct {
        const char* base;
        const char* reference;
        std::optional<std::string> resolved;
    } cases[] = {
        {"https://alpha.test/a/b?x#y", "../c/./d?q#f", "https://alpha.test/c/d?q#f"},
        {"https://alpha.test/a/b", "//beta.test/x", "https://beta.test/x"},
        {"https://alpha.test/a/", "?only", "https://alpha.test/a/?only"},
        {"not a base", "x", std::nullopt},
        // A zone in an IPv6 literal would come back with a bare "%".
        {"http://[::1]:8080/", "http://[fe80::1%25eth0]/", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolved = PDRURL::resolve(c.base, c.reference);
        EXPECT_EQ(resolved, c.resolved) << c.base << " + " << c.reference;
        if (resolved) {
            EXPECT_TRUE(PDRURL::parse(*resolved)) << *resolved;
        }
    }
}

}  // namespace
}  // namespace pendra
