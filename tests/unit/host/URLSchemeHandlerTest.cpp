/*
 * Drives the handler that answers the app's own URL scheme, using simulated tasks in place of a
 * real web view. The fixture points the main bundle at a folder of sample files, creates a
 * controller and gives it to the handler. Each request goes straight through the handler into a
 * task that records the response, the data pieces and the finish call, and the test reads that
 * record as soon as the call returns. Recording plug-ins registered on the controller show who is
 * offered a task and who hears that it was stopped. The main bundle is shared by the whole
 * process, so it is saved before each test and put back after it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/PDRPlugin.h"
#include "bridge/PDRPreferences.h"
#include "host/PDRURLSchemeHandler.h"

#include "platform/Application.h"
#include "host/PDRViewController.h"
#include "platform/Bundle.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"

namespace pendra {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

const fs::path kBundle = fs::path(PENDRA_FIXTURES_DIR) / "scheme";

// Reads in binary so that bodies compare byte for byte. A file that cannot be opened gives an
// empty string, not an error, so a misspelt fixture name looks like an empty file.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A plug-in that offers the scheme hooks and records what reaches them. An answer of none
// behaves as a plug-in without the hook.
class SchemePlugin : public PDRPlugin {
public:
    explicit SchemePlugin(std::optional<bool> answer) : answer_(answer) {}

    std::optional<bool> overrideSchemeTask(
        const std::shared_ptr<platform::URLSchemeTask>& task) override {
        // The task is recorded before the callback runs, so a callback that changes the registry
        // still leaves this offer on record.
        offered.push_back(task);
        if (onOffer) onOffer();
        return answer_;
    }
    bool stopSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) override {
        stopped.push_back(task);
        return true;
    }

    // Runs in the middle of an offer, while the handler is still going through the plug-ins. It
    // may stay unset, hence the test before the call: calling an empty std::function throws.
    std::function<void()> onOffer;
    std::vector<std::shared_ptr<platform::URLSchemeTask>> offered;
    std::vector<std::shared_ptr<platform::URLSchemeTask>> stopped;

private:
    std::optional<bool> answer_;
};

class URLSchemeHandlerTest : public ::testing::Test {
protected:
    // The old bundle path has to be read before setMain replaces it, and the new bundle is in
    // place before the controller is created. The handler comes last because it is built around
    // the host.
    void SetUp() override {
        sim::reset();
        previousBundle_ = platform::Bundle::main().bundlePath();
        platform::Bundle::setMain(kBundle);
        host_ = PDRViewController::create();
        host_->setStartPage("index.html");
        host_->setAppScheme("app");
        handler_ = std::make_shared<PDRURLSchemeHandler>(host_);
    }
    void TearDown() override { platform::Bundle::setMain(previousBundle_); }

    // Sends one request through the handler and returns the task for inspection. No run loop is
    // turned here or by the callers, so the handler must have responded and finished by the time
    // startURLSchemeTask returns.
    std::shared_ptr<sim::SimURLSchemeTask> request(
        const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {}) {
        platform::URLRequest request;
        request.url = url;
        request.headers = std::move(headers);
        auto task = std::make_shared<sim::SimURLSchemeTask>(request);
        handler_->startURLSchemeTask(webView_, task);
        return task;
    }

    // Registers the plug-in under className as its key. The order of these calls matters to the
    // tests, since plug-ins are offered a task in the order they were registered, and a second
    // registration under the same key replaces the first.
    std::shared_ptr<SchemePlugin> addPlugin(const std::string& className,
                                            std::optional<bool> answer) {
        auto plugin = std::make_shared<SchemePlugin>(answer);
        host_->registerPluginWithClassName(plugin, className);
        return plugin;
    }

    fs::path previousBundle_;
    std::shared_ptr<PDRViewController> host_;
    std::shared_ptr<PDRURLSchemeHandler> handler_;
    sim::SimWebView webView_;
};

// One row of the request table. With http false the answer is a plain response that has no status
// to compare, so the status in such a row is not checked.
struct Served {
    std::string path;  // appended to "app://localhost" unless it holds "://"
    bool http;
    int status;
    std::string mimeType;
    fs::path body;  // the file whose bytes are expected; empty for no body
};

TEST_F(URLSchemeHandlerTest, MapsRequestsToFilesAndAnswers) {
    // An absolute path, so it begins with a slash and can follow the /_app_file_ prefix directly.
    const std::string outside = (kBundle / "outside.txt").string();
    const Served cases[] = {
        {"/index.html", true, 200, "text/html", "www/index.html"},
        {"/index.html?x=1#top", true, 200, "text/html", "www/index.html"},
        {"", true, 200, "text/html", "www/index.html"},
        {"/", true, 200, "text/html", "www/index.html"},
        {"/level/3", true, 200, "text/html", "www/index.html"},
        {"/app.js", true, 200, "text/javascript", "www/app.js"},
        {"/level%2Fstyle.css", true, 200, "text/css", "www/level/style.css"},
        {"/data.xyz", true, 200, "application/octet-stream", "www/data.xyz"},
        {"/empty.css", true, 200, "text/css", ""},
        {"/missing.js", true, 404, "text/javascript", ""},
        {"/sound.MP3", false, 200, "audio/mpeg", "www/sound.MP3"},
        {"/missing.mp3", true, 404, "audio/mpeg", ""},
        {"/_app_file_" + outside, true, 200, "text/plain", "outside.txt"},
        // Only regular files are served behind the prefix.
        {"/_app_file_" + (kBundle / "www").string(), true, 404, "text/html", ""},
        {"/_app_file_/dev/null", true, 404, "text/html", ""},
        // Nor from anywhere outside the app's own folders.
        {"/_app_file_/etc/passwd", true, 404, "text/html", ""},
        {"/_app_file_" + (kBundle / "www" / ".." / ".." / "outside.txt").string(), true, 404,
         "text/plain", ""},
        // The scheme must be the app scheme exactly.
        {"other://localhost/index.html", true, 404, "text/html", ""},
        {"APP://localhost/index.html", true, 404, "text/html", ""},
        // Nothing outside the www folder, however the path is spelt.
        {"/../outside.txt", true, 404, "text/plain", ""},
        {"/%2e%2e/outside.txt", true, 404, "text/plain", ""},
        {"/..%2Foutside.txt", true, 404, "text/plain", ""},
        {"/level/..%2F..%2Foutside.txt", true, 404, "text/plain", ""},
        {"/%2E%2E%2Foutside.txt", true, 404, "text/plain", ""},
        {"/index.html%00.txt", true, 404, "text/html", ""},
    };
    for (const auto& c : cases) {
        const std::string url =
            c.path.find("://") == std::string::npos ? "app://localhost" + c.path : c.path;
        SCOPED_TRACE(url);
        const auto task = request(url);
        // An assertion rather than an expectation, because the next line dereferences the
        // response; a failure ends the whole test, not just this row.
        ASSERT_TRUE(task->response());
        const auto& response = *task->response();
        EXPECT_EQ(task->responseCount(), 1);
        EXPECT_EQ(task->finishCount(), 1);
        EXPECT_FALSE(task->usedAfterFinish());
        // The response repeats the requested URL unchanged, query and fragment included, even when
        // another file such as the start page was served.
        EXPECT_EQ(response.url, url);
        EXPECT_EQ(response.mimeType, c.mimeType);
        EXPECT_EQ(response.isHTTP, c.http);
        if (c.http) {
            EXPECT_EQ(response.statusCode, c.status);
            // ElementsAre demands exactly these two headers in this order, so a header added to
            // ordinary answers fails here.
            EXPECT_THAT(response.headers, ElementsAre(Pair("Content-Type", c.mimeType),
                                                      Pair("Cache-Control", "no-cache")));
        } else {
            // Media files asked for without a range get a plain response: no headers, with the
            // size given through expectedContentLength instead.
            EXPECT_TRUE(response.headers.empty());
            EXPECT_EQ(response.expectedContentLength,
                      static_cast<std::int64_t>(fs::file_size(kBundle / c.body)));
        }
        const std::string expected = c.body.empty() ? "" : fileText(kBundle / c.body);
        EXPECT_EQ(task->dataAsString(), expected);
        // An empty body means that no data call is made at all, not one call with zero bytes.
        if (expected.empty()) {
            EXPECT_EQ(task->dataCount(), 0);
        }
    }
}

TEST_F(URLSchemeHandlerTest, LargeMediaFileArrivesWholeInBoundedPieces) {
    // The app's own temporary folder: files behind the prefix are served only from its folders.
    std::string pattern = (fs::path(platform::temporaryDirectory()) / "pendra-scheme-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so from here on pattern holds the name of
    // the folder that was created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path clip = fs::path(pattern) / "clip.mp4";
    // That is 2,621,443 bytes. Pieces of 1,048,576 bytes give two full ones and a last one of
    // 524,291, hence the count of 3 below; the odd 3 bytes keep the tail from being a round size.
    std::string content(5 * 512 * 1024 + 3, '\0');  // two and a half pieces
    // The values run 0, 7, 14 and so on, wrapping at 256, so every byte value occurs, zero
    // included.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is requested.
    std::ofstream(clip, std::ios::binary) << content;

    const auto task = request("app://localhost/_app_file_" + clip.string());
    // The data has already been handed to the task, so the folder can go now; doing it before the
    // assertions means that a failed one leaves nothing behind.
    fs::remove_all(pattern);

    ASSERT_TRUE(task->response());
    EXPECT_FALSE(task->response()->isHTTP);
    EXPECT_EQ(task->response()->mimeType, "video/mp4");
    EXPECT_EQ(task->response()->expectedContentLength, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(task->dataCount(), 3);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both multi-megabyte strings.
    EXPECT_TRUE(task->dataAsString() == content);
    EXPECT_TRUE(task->finished());
}

// One row of the range table. Both first and last are inclusive byte positions, and they are used
// only when the status is 206.
struct Ranged {
    std::string header;
    int status;  // 0: the whole file, answered as without a range
    std::uint64_t first = 0, last = 0;
};

// Runs the same ranges on a media file and on an ordinary one, because they differ only when no
// range applies: the first is then answered plainly, the second over HTTP. A valid or
// unsatisfiable range makes both HTTP.
TEST_F(URLSchemeHandlerTest, ByteRangesOfMediaAndOtherFiles) {
    for (const char* name : {"sound.MP3", "app.js"}) {
        const fs::path path = kBundle / "www" / name;
        const std::string content = fileText(path);
        const std::uint64_t size = content.size();
        // Keeps the fixed ranges inside the file, so that 0-9 is not cut short by its end.
        ASSERT_GT(size, 10u);
        // For a file of 100 bytes, -4 means bytes 96 to 99, 3-99999999 is cut to 3 to 99, and 100-
        // starts past the last byte and gives 416. A suffix longer than the file yields all of it,
        // still as 206. The twenty-digit start does not fit in 64 bits, so that header is ignored.
        const Ranged cases[] = {
            {"bytes=0-9", 206, 0, 9},
            {"bytes=5-", 206, 5, size - 1},
            {"bytes=-4", 206, size - 4, size - 1},
            {"bytes=-99999999", 206, 0, size - 1},
            {"bytes=3-99999999", 206, 3, size - 1},
            {"bytes=7-7", 206, 7, 7},
            {" Bytes=2-3 ", 206, 2, 3},
            {"bytes=" + std::to_string(size) + "-", 416},
            {"bytes=" + std::to_string(size + 10) + "-" + std::to_string(size + 20), 416},
            {"bytes=-0", 416},
            // Ignored: several ranges, a reversed one, another unit, bad numbers.
            {"bytes=0-1,4-5", 0},
            {"bytes=9-3", 0},
            {"items=0-5", 0},
            {"bytes=a-5", 0},
            {"bytes=-", 0},
            {"bytes=99999999999999999999-", 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.header);
            // The header name is lower case here and capitalised in the last request of this test;
            // both must be recognised.
            const auto task =
                request(std::string("app://localhost/") + name, {{"range", c.header}});
            ASSERT_TRUE(task->response());
            const auto& response = *task->response();
            EXPECT_EQ(task->finishCount(), 1);
            if (c.status == 0) {
                EXPECT_EQ(response.isHTTP, std::string(name) == "app.js");
                EXPECT_EQ(task->dataAsString(), content);
                continue;
            }
            ASSERT_TRUE(response.isHTTP);
            EXPECT_EQ(response.statusCode, c.status);
            const std::string total = std::string("/") + std::to_string(size);
            if (c.status == 416) {
                EXPECT_THAT(response.headers,
                            ::testing::Contains(Pair("Content-Range", "bytes *" + total)));
                EXPECT_EQ(task->dataCount(), 0);
                continue;
            }
            // Only these headers are required; others may accompany them.
            EXPECT_THAT(response.headers,
                        ::testing::IsSupersetOf(
                            {Pair("Content-Type", response.mimeType),
                             Pair("Content-Range", "bytes " + std::to_string(c.first) + "-" +
                                                       std::to_string(c.last) + total),
                             Pair("Content-Length", std::to_string(c.last - c.first + 1))}));
            EXPECT_EQ(task->dataAsString(), content.substr(c.first, c.last - c.first + 1));
        }
    }
    // A range of a missing file is still a missing file.
    const auto missing = request("app://localhost/missing.mp3", {{"Range", "bytes=0-1"}});
    ASSERT_TRUE(missing->response());
    EXPECT_EQ(missing->response()->statusCode, 404);
}

TEST_F(URLSchemeHandlerTest, CrossOriginIsolationHeadersOnEveryAnswerWhenAskedFor) {
    const auto isolation = [](const platform::URLResponse& response) {
        int found = 0;
        for (const auto& [name, value] : response.headers) {
            if (name == "Cross-Origin-Opener-Policy" && value == "same-origin") ++found;
            if (name == "Cross-Origin-Embedder-Policy" && value == "require-corp") ++found;
        }
        return found == 2;
    };
    // A served file, a missing one and a media file, which covers the HTTP answers and the plain
    // kind.
    const char* paths[] = {"/index.html", "/missing.js", "/sound.MP3"};
    for (const char* path : paths) {
        const auto task = request(std::string("app://localhost") + path);
        ASSERT_TRUE(task->response());
        EXPECT_FALSE(isolation(*task->response())) << path;
    }
    // The handler already exists and has answered requests, so the setting has to be looked up for
    // each request and not kept from construction.
    setPendraSetting(host_->mutableSettings(), Value("true"), "CrossOriginIsolation");
    for (const char* path : paths) {
        const auto task = request(std::string("app://localhost") + path);
        ASSERT_TRUE(task->response());
        EXPECT_TRUE(isolation(*task->response())) << path;
    }
}

// Offers go out in registration order and end at the first plug-in that answers true. A refusal
// and a missing hook both pass the task on, and once it is taken the handler itself must send
// nothing.
TEST_F(URLSchemeHandlerTest, PluginThatTakesTheTaskOverOwnsIt) {
    auto declining = addPlugin("Declining", false);
    auto withoutHook = addPlugin("WithoutHook", std::nullopt);
    auto taking = addPlugin("Taking", true);
    auto after = addPlugin("After", true);

    const auto task = request("app://localhost/index.html");
    EXPECT_FALSE(task->response());
    EXPECT_EQ(task->dataCount(), 0);
    EXPECT_FALSE(task->finished());
    ASSERT_EQ(taking->offered.size(), 1u);
    EXPECT_EQ(taking->offered[0], task);
    EXPECT_EQ(declining->offered.size(), 1u);
    EXPECT_EQ(withoutHook->offered.size(), 1u);
    EXPECT_TRUE(after->offered.empty());
    EXPECT_EQ(handler_->schemePlugin(), taking);

    // The stop goes only to the plug-in remembered from the offer, not to those that declined
    // earlier.
    handler_->stopURLSchemeTask(webView_, task);
    ASSERT_EQ(taking->stopped.size(), 1u);
    EXPECT_EQ(taking->stopped[0], task);
    EXPECT_TRUE(declining->stopped.empty());
}

// The handler remembers the last plug-in asked even if it declined, so a stop reaches that one
// although the handler served the file itself.
TEST_F(URLSchemeHandlerTest, DeclinedTaskIsServedAndStopGoesToTheLastPluginAsked) {
    auto first = addPlugin("First", false);
    auto last = addPlugin("Last", false);

    const auto task = request("app://localhost/app.js");
    ASSERT_TRUE(task->response());
    EXPECT_EQ(task->response()->statusCode, 200);
    EXPECT_EQ(handler_->schemePlugin(), last);

    handler_->stopURLSchemeTask(webView_, task);
    EXPECT_TRUE(first->stopped.empty());
    EXPECT_EQ(last->stopped.size(), 1u);
}

// A plug-in asked first registers plug-ins: the ones asked are those of the keys as they were,
// each read from the registry as it is when its turn comes.
TEST_F(URLSchemeHandlerTest, RegistryChangedWhileOfferingFollowsKeysThenAndPluginsNow) {
    auto changer = addPlugin("Changer", false);
    auto replaced = addPlugin("Replaced", false);
    auto replacement = std::make_shared<SchemePlugin>(false);
    // Would take the task if it were asked, leaving no response, so the 200 below also shows that
    // it was skipped.
    auto late = std::make_shared<SchemePlugin>(true);
    // Runs inside request below, before the second key's turn comes. The captured locals live
    // until the end of the test, so holding them by reference is enough.
    changer->onOffer = [&] {
        host_->registerPluginWithClassName(replacement, "Replaced");
        host_->registerPluginWithClassName(late, "Late");
    };

    const auto task = request("app://localhost/index.html");
    EXPECT_TRUE(replaced->offered.empty());
    EXPECT_EQ(replacement->offered.size(), 1u);
    EXPECT_TRUE(late->offered.empty());
    EXPECT_EQ(handler_->schemePlugin(), replacement);
    ASSERT_TRUE(task->response());
    EXPECT_EQ(task->response()->statusCode, 200);
}

TEST_F(URLSchemeHandlerTest, AnswersMissingOnceTheHostIsGone) {
    // This drops the fixture's reference, and the handler must not keep the controller alive with
    // one of its own. The task still has to be answered and finished rather than left waiting.
    host_.reset();
    const auto task = request("app://localhost/index.html");
    ASSERT_TRUE(task->response());
    EXPECT_EQ(task->response()->statusCode, 404);
    EXPECT_TRUE(task->finished());
}

// Needs no fixture, since both functions are static and depend on the extension alone.
TEST(URLSchemeHandlerMimeTest, TypesAndMediaExtensionsIgnoreCase) {
    const std::pair<std::string, std::string> types[] = {
        {"", "text/html"},
        {"html", "text/html"},
        {"JS", "text/javascript"},
        {"PnG", "image/png"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"M4A", "audio/mp4"},
        {"7z", "application/x-7z-compressed"},
        {"nope", "application/octet-stream"},
    };
    for (const auto& [extension, type] : types) {
        EXPECT_EQ(PDRURLSchemeHandler::getMimeType(extension), type) << extension;
    }
    for (const char* media :
         {"m4v", "MOV", "mp4", "aac", "ac3", "aiff", "au", "flac", "m4a", "Mp3", "wav"}) {
        EXPECT_TRUE(PDRURLSchemeHandler::isMediaExtension(media)) << media;
    }
    // The extension must match as a whole: "mp" is not enough for mp3 or mp4. Audio and video
    // formats missing from the media list, such as ogg and webm, count as ordinary files.
    for (const char* other : {"", "ogg", "webm", "html", "mp"}) {
        EXPECT_FALSE(PDRURLSchemeHandler::isMediaExtension(other)) << other;
    }
}

}  // namespace
}  // namespace pendra
