// Allow-list decisions per second: the RE2 patterns of PDRWhitelist against the same pattern
// sources matched one by one with std::regex, over one list of 50 entries and one set of URLs.

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "navigation/PDRURL.h"
#include "navigation/PDRWhitelist.h"
#include "value/Utf.h"

namespace {

using pendra::PDRURL;
using pendra::PDRWhitelist;
using pendra::PDRWhitelistPattern;

// Order matters to the std::regex side, which tries the patterns in turn and stops at the first
// match. Moving an entry that many URLs match changes the time measured there.
const std::vector<std::string> kEntries = {
    "app://",
    "file://",
    "pixelforge.example",
    "*.pixelforge.example",
    "https://cdn.pixelforge.example/assets/*",
    "https://api.pixelforge.example/v2/*",
    "https://static.pixelforge.example:8443/levels/*",
    "https://auth.pixelforge.example/login",
    "https://auth.pixelforge.example/callback/*",
    "pdr-default-scheme://pixelforge.example/store/*",
    "pdr-default-scheme://*.partner-cdn.example/*",
    "https://fonts.gstatic.example/s/*",
    "https://fonts.googleapis.example/css2",
    "https://cdn.jsdelivr.example/npm/*",
    "https://unpkg.example/*",
    "https://sentry.pixelforge.example:9000/api/*",
    "https://*.cloudfront.example/game/*",
    "https://player.vimeo.example/video/*",
    "https://youtube.example/embed/*",
    "https://*.youtube-nocookie.example/embed/*",
    "https://payments.pixelforge.example/checkout",
    "https://payments.pixelforge.example/receipt/*",
    "http://localhost:8080/*",
    "http://127.0.0.1:3000/*",
    "http://10.0.2.2/*",
    "https://leaderboard.pixelforge.example/board/*/week",
    "https://assets-eu.pixelforge.example/*/hd/*",
    "https://assets-us.pixelforge.example/*/hd/*",
    "https://docs.pixelforge.example/help/*",
    "https://forum.pixelforge.example/t/*",
    "https://status.pixelforge.example",
    "https://news.pixelforge.example/*",
    "https://share.pixelforge.example/s/*",
    "https://i.imgur.example/*",
    "https://*.discord.example/invite/*",
    "https://twitter.example/intent/tweet",
    "https://facebook.example/sharer/sharer.php",
    "https://*.reddit.example/r/pixelforge/*",
    "tel:*",
    "sms:*",
    "mailto:*",
    "geo:*",
    "market:*",
    "maps:*",
    "whatsapp://send",
    "fb-messenger://share",
    "https://wiki.pixelforge.example:444/w/*",
    "https://beta.pixelforge.example/builds/*",
    "https://cdn2.partner.example/pixel/*",
    "ftp://mirror.pixelforge.example/pub/*",
};

// Allowed and refused URLs are mixed on purpose to cover early matches as well as full walks
// through the list. Some carry a listed name where it must not count, such as in the query or as
// the front part of a longer host.
const std::vector<std::string> kURLs = {
    "https://cdn.pixelforge.example/assets/sprites/hero@2x.png",
    "https://api.pixelforge.example/v2/scores?player=1234&board=weekly",
    "https://www.analytics.example/collect?v=1&tid=UA-1&cid=555",
    "https://ads.tracker.example/pagead/ads?client=pub-1234567890",
    "app://localhost/index.html",
    "app://localhost/js/game.bundle.js",
    "file:///var/mobile/Containers/Bundle/Application/ABC/Game.app/www/index.html",
    "tel:+15551234567",
    "mailto:support@pixelforge.example?subject=Bug%20report",
    "market://details?id=com.pixelforge.game",
    "https://static.pixelforge.example:8443/levels/12/map.json",
    "http://pixelforge.example/",
    "https://evil.example/phish?u=https://pixelforge.example",
    "wss://realtime.pixelforge.example/socket",
    "https://fonts.gstatic.example/s/roboto/v30/KFOmCnqEu92Fr1Mu4mxK.woff2",
    "https://pixelforge.example/store/checkout#step2",
    "blob:https://pixelforge.example/1234-5678",
    "about:blank",
    "https://cdn.pixelforge.example.evil.test/assets/x.png",
    "https://youtube.example/embed/abcdEFGH?autoplay=1",
    "https://assets-us.pixelforge.example/season3/hd/atlas.webp",
    "https://docs.partner.example/pixel/readme.html",
};

// The result of parse is dereferenced unchecked, so each text in kURLs has to be one that
// PDRURL::parse accepts.
std::vector<PDRURL> parsedURLs() {
    std::vector<PDRURL> urls;
    for (const std::string& text : kURLs) urls.push_back(*PDRURL::parse(text));
    return urls;
}

// The same compiled sources as the list's patterns, matched with std::regex.
class StdRegexPattern {
public:
    // Takes the regex text out of each RE2 object and compiles it again, so both engines work from
    // the same source. A part the pattern lacks stays empty here too. Scheme and host ignore case,
    // while the path is compared case-sensitively.
    explicit StdRegexPattern(const PDRWhitelistPattern& pattern) : port_(pattern.port()) {
        // The optimize flag asks for faster matching at the price of slower construction, which
        // suits patterns that are built before the timed loop.
        const auto flags = std::regex::ECMAScript | std::regex::optimize;
        if (pattern.scheme())
            scheme_.emplace(pattern.scheme()->pattern(), flags | std::regex::icase);
        if (pattern.host()) host_.emplace(pattern.host()->pattern(), flags | std::regex::icase);
        if (pattern.path()) path_.emplace(pattern.path()->pattern(), flags);
    }

    // An empty part of the pattern accepts anything, even a missing value, but a part that is set
    // refuses a URL without it. A pattern with port 8443 thus fails for a URL whose port is
    // nullopt.
    [[nodiscard]] bool matches(std::optional<std::string_view> scheme,
                               std::optional<std::string_view> host, std::optional<int> port,
                               std::optional<std::string_view> path) const {
        if (scheme_ && !fullMatch(scheme, *scheme_)) return false;
        if (host_ && !fullMatch(host, *host_)) return false;
        if (port_ && !(port && static_cast<std::uint64_t>(*port) == *port_)) return false;
        if (path_ && !fullMatch(path, *path_)) return false;
        return true;
    }

private:
    static bool fullMatch(std::optional<std::string_view> text, const std::regex& regex) {
        // regex_match has to cover the whole text, so a pattern for "app" does not accept "apple".
        // Working on the view's iterators avoids copying the text into a string.
        return text && std::regex_match(text->begin(), text->end(), regex);
    }

    std::optional<std::regex> scheme_;
    std::optional<std::regex> host_;
    std::optional<std::uint64_t> port_;
    std::optional<std::regex> path_;
};

// The list's decision, step for step, with the std::regex patterns.
class StdRegexWhitelist {
public:
    // The list is kept by reference and must outlive this object. Its whitelist() is dereferenced,
    // so it must hold patterns.
    explicit StdRegexWhitelist(const PDRWhitelist& list) : list_(list) {
        for (const PDRWhitelistPattern& pattern : *list.whitelist())
            patterns_.emplace_back(pattern);
    }

    // The scheme is checked first and can refuse the URL before any regex runs. Next comes the
    // shared default scheme for web URLs, and last the URL's own parts against the patterns.
    [[nodiscard]] bool URLIsAllowed(const PDRURL& url) const {
        std::optional<std::string> scheme;
        if (url.scheme()) scheme = pendra::utf::toLowerAscii(*url.scheme());
        // A URL without a scheme gets past this point only if the list has no set of permitted
        // schemes.
        if (!(scheme ? list_.schemeIsAllowed(*scheme) : !list_.permittedSchemes())) return false;
        const bool common = scheme && (*scheme == "http" || *scheme == "https" ||
                                       *scheme == "ftp" || *scheme == "ftps");
        // For the four web schemes the patterns are first tried with pdr-default-scheme in place
        // of the real one. The port is passed as nullopt, so a pattern that names a port cannot
        // match here and is left to the second pass below.
        if (common && url.host() && url.path() && list_.schemeIsAllowed("pdr-default-scheme") &&
            any("pdr-default-scheme", *url.host(), std::nullopt, *url.path())) {
            return true;
        }
        // The scheme goes in with its original case, which is harmless because the scheme regex
        // ignores case.
        return any(view(url.scheme()), view(url.host()), url.port(), view(url.path()));
    }

private:
    // The view points into the string it is given, which must live until matching is done. In the
    // call above the arguments last until any() has returned.
    static std::optional<std::string_view> view(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        return std::string_view(*text);
    }

    // A refused URL is the dearest case, as it is tried against every pattern, and a web URL may
    // walk the list twice.
    bool any(std::optional<std::string_view> scheme, std::optional<std::string_view> host,
             std::optional<int> port, std::optional<std::string_view> path) const {
        for (const StdRegexPattern& pattern : patterns_) {
            if (pattern.matches(scheme, host, port, path)) return true;
        }
        return false;
    }

    const PDRWhitelist& list_;
    std::vector<StdRegexPattern> patterns_;
};

void BM_WhitelistRE2(benchmark::State& state) {
    // List and URLs are built before the loop, so compiling patterns and parsing are not part of
    // the measured time.
    const PDRWhitelist list(kEntries);
    const std::vector<PDRURL> urls = parsedURLs();
    for (auto _ : state) {
        for (const PDRURL& url : urls) benchmark::DoNotOptimize(list.URLIsAllowed(url, false));
    }
    // Items are single decisions: with 22 URLs, 1,000 iterations report 22,000.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_WhitelistRE2);

void BM_WhitelistStdRegex(benchmark::State& state) {
    const PDRWhitelist list(kEntries);
    const StdRegexWhitelist baseline(list);
    const std::vector<PDRURL> urls = parsedURLs();
    // Comparing speeds makes sense only if both sides decide alike, so each URL is checked once,
    // untimed, and the first difference ends the benchmark with an error naming the URL.
    for (const PDRURL& url : urls) {
        if (baseline.URLIsAllowed(url) != list.URLIsAllowed(url, false)) {
            state.SkipWithError(("decisions differ for " + url.absoluteString()).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const PDRURL& url : urls) benchmark::DoNotOptimize(baseline.URLIsAllowed(url));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
}
BENCHMARK(BM_WhitelistStdRegex);

// What a navigation decision costs from the URL text on.
void BM_WhitelistParseAndDecide(benchmark::State& state) {
    const PDRWhitelist list(kEntries);
    for (auto _ : state) {
        for (const std::string& text : kURLs) {
            // Parsing sits inside the loop here, unlike in the two benchmarks above, so the gap to
            // BM_WhitelistRE2 is roughly the cost of parsing.
            const std::optional<PDRURL> url = PDRURL::parse(text);
            // A text that does not parse yields false without asking the list, and it still counts
            // as an item.
            benchmark::DoNotOptimize(url && list.URLIsAllowed(*url, false));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kURLs.size()));
}
BENCHMARK(BM_WhitelistParseAndDecide);

}  // namespace

// The stock main is enough, since each benchmark builds its own list and shares only the constant
// tables.
BENCHMARK_MAIN();
