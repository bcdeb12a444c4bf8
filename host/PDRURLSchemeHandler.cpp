#include "host/PDRURLSchemeHandler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "bridge/PDRPlugin.h"
#include "bridge/PDRPreferences.h"
#include "bridge/PDRViewControllerProtocol.h"
#include "navigation/PDRURL.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/MappedFile.h"
#include "platform/Resources.h"
#include "value/Utf.h"

namespace pendra {

namespace {

constexpr std::string_view kAppFilePrefix = "/_app_file_";

constexpr std::array<std::string_view, 11> kMediaExtensions{
    "m4v", "mov", "mp4", "aac", "ac3", "aiff", "au", "flac", "m4a", "mp3", "wav"};

// Bytes handed to the task per call, so the platform can pass a large mapped file on without
// one buffer of its full size.
constexpr std::size_t kDataChunkSize = std::size_t{1} << 20;

// The extension of the last path component, without the dot.
std::string pathExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

std::string withoutAppFilePrefix(std::string path) {
    for (auto at = path.find(kAppFilePrefix); at != std::string::npos;
         at = path.find(kAppFilePrefix, at)) {
        path.erase(at, kAppFilePrefix.size());
    }
    return path;
}

// The file below www that relativePath names, or none when the path would lead out of it.
// The path is already percent-decoded, so encoded dots and slashes count as what they decode to.
std::optional<std::string> fileInside(const std::filesystem::path& www,
                                      const std::string& relativePath) {
    const std::filesystem::path file =
        std::filesystem::path(www.string() + "/" + relativePath).lexically_normal();
    if (!platform::Bundle(www).contains(file)) return std::nullopt;
    return file.string();
}

// The file a request maps to, or none when it maps to nothing that may be served.
std::optional<std::string> filePathForRequest(const PDRURL& url, const std::string& extension,
                                              const PDRViewControllerProtocol& host) {
    const auto appScheme = host.appScheme();
    if (!appScheme || url.scheme() != *appScheme) return std::nullopt;
    // None also for a path that decodes to a NUL or to bytes that are not text.
    const auto& path = url.path();
    if (!path) return std::nullopt;

    // Absolute paths are the purpose of the prefix, but only within the app's own folders:
    // the page must not read whatever the process can (keys, other apps' data, /proc).
    if (path->starts_with(kAppFilePrefix)) {
        std::filesystem::path file = std::filesystem::path(withoutAppFilePrefix(*path));
        if (!file.is_absolute()) return std::nullopt;
        file = file.lexically_normal();
        for (const std::string& root : {platform::Bundle::main().bundlePath().string(),
                                        platform::documentsDirectory(),
                                        platform::temporaryDirectory()}) {
            if (!root.empty() && platform::Bundle(root).contains(file)) return file.string();
        }
        return std::nullopt;
    }

    const std::filesystem::path www =
        std::filesystem::path(platform::Bundle::main().bundlePath().string() + "/" +
                              host.wwwFolderName())
            .lexically_normal();
    if (path->empty() || extension.empty()) {
        const auto startPage = host.startPage();
        if (!startPage) return std::nullopt;
        // The start page may carry a query or fragment for the page; the file is its path.
        const auto page = PDRURL::parse(*startPage);
        if (!page || !page->path()) return std::nullopt;
        return fileInside(www, *page->path());
    }
    return fileInside(www, *path);
}

// Pieces of bytes that owner keeps valid.
void sendData(platform::URLSchemeTask& task, const std::shared_ptr<const void>& owner,
              const std::uint8_t* data, std::size_t size) {
    for (std::size_t offset = 0; offset < size; offset += kDataChunkSize) {
        task.didReceiveSharedData(owner, data + offset, std::min(kDataChunkSize, size - offset));
    }
}

bool crossOriginIsolation(const PDRViewControllerProtocol* host) {
    if (!host) return false;
    // Read directly: the bool accessor logs a missing name, and this runs for every request.
    const Value* value = pendraSettingForKey(host->settings(), "crossoriginisolation");
    return value && pendraBoolSettingValue(*value, false);
}

}  // namespace

std::optional<PDRURLSchemeHandler::ByteRange> PDRURLSchemeHandler::ByteRange::parse(
    std::string_view header, std::uint64_t size, bool& unsatisfiable) {
    unsatisfiable = false;
    const auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        return text;
    };
    // Digits only, and no more than fit: anything else makes the header one to ignore.
    const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
        if (text.empty() || text.size() > 19) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    };
    header = trim(header);
    constexpr std::string_view kUnit = "bytes=";
    if (header.size() < kUnit.size() ||
        utf::toLowerAscii(header.substr(0, kUnit.size())) != kUnit) {
        return std::nullopt;
    }
    const std::string_view spec = trim(header.substr(kUnit.size()));
    // Several ranges would need a multipart answer; a server may answer them with the whole.
    if (spec.find(',') != std::string_view::npos) return std::nullopt;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view firstText = trim(spec.substr(0, dash));
    const std::string_view lastText = trim(spec.substr(dash + 1));
    if (firstText.empty()) {
        const auto suffix = number(lastText);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        const std::uint64_t length = std::min(*suffix, size);
        return ByteRange{size - length, size - 1};
    }
    const auto first = number(firstText);
    if (!first) return std::nullopt;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        const auto given = number(lastText);
        if (!given || *given < *first) return std::nullopt;
        last = std::min(last, *given);
    }
    if (*first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return ByteRange{*first, last};
}

PDRURLSchemeHandler::PDRURLSchemeHandler(const std::shared_ptr<PDRViewControllerProtocol>& viewController)
    : viewController_(viewController) {}

bool PDRURLSchemeHandler::offerToPlugins(const PDRViewControllerProtocol& host,
                                         const std::shared_ptr<platform::URLSchemeTask>& task) {
    // A plug-in may register or replace plug-ins while it is asked: go by the keys as they
    // were, and read each plug-in from the registry as it is now.
    std::vector<std::string> keys;
    keys.reserve(host.pluginObjects().size());
    for (const auto& entry : host.pluginObjects()) keys.push_back(entry.first);
    for (const auto& key : keys) {
        auto plugin = host.pluginObject(key);
        schemePlugin_ = plugin;
        if (plugin && plugin->overrideSchemeTask(task).value_or(false)) return true;
    }
    return false;
}

void PDRURLSchemeHandler::startURLSchemeTask(platform::WebView& webView,
                                             const std::shared_ptr<platform::URLSchemeTask>& task) {
    (void)webView;
    const std::string& requestURL = task->request().url;
    const auto url = PDRURL::parse(requestURL);
    const std::string extension = url && url->path() ? pathExtension(*url->path()) : std::string();

    const auto host = viewController_.lock();
    if (host && offerToPlugins(*host, task)) return;
    const auto file = host && url ? filePathForRequest(*url, extension, *host) : std::nullopt;

    const bool media = isMediaExtension(extension);
    // The bytes stay with their owner (the mapping or the buffer) until the platform lets go.
    std::shared_ptr<const void> owner;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool found = false;
    if (file && media) {
        auto mapped = std::make_shared<platform::MappedFile>(*file);
        if (mapped->isOpen() && mapped->size() > 0) {
            data = mapped->data();
            size = mapped->size();
            owner = std::move(mapped);
            found = true;
        }
    }
    if (file && !found) {
        if (auto whole = platform::readRegularFile(*file)) {
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*whole));
            data = bytes->data();
            size = bytes->size();
            owner = std::move(bytes);
            found = true;
        }
    }

    platform::URLResponse response;
    response.url = requestURL;
    response.mimeType = getMimeType(extension);
    bool unsatisfiable = false;
    std::optional<ByteRange> range;
    if (found) {
        if (const std::string* header = task->request().headerValue("Range")) {
            range = ByteRange::parse(*header, size, unsatisfiable);
        }
    }
    if (range || unsatisfiable) {
        response.statusCode = range ? 206 : 416;
        response.headers = {{"Content-Type", response.mimeType},
                            {"Cache-Control", "no-cache"},
                            {"Accept-Ranges", "bytes"}};
        const std::string total = std::to_string(size);
        if (range) {
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) +
                                                               "-" + std::to_string(range->last) +
                                                               "/" + total);
            response.headers.emplace_back("Content-Length", std::to_string(range->length()));
            response.expectedContentLength = static_cast<std::int64_t>(range->length());
        } else {
            response.headers.emplace_back("Content-Range", "bytes */" + total);
        }
    } else if (found && media) {
        response.isHTTP = false;
        response.expectedContentLength = static_cast<std::int64_t>(size);
    } else {
        response.statusCode = found ? 200 : 404;
        response.headers = {{"Content-Type", response.mimeType}, {"Cache-Control", "no-cache"}};
    }
    // Threaded WebAssembly needs SharedArrayBuffer, which the engine gives only to pages
    // isolated from other origins.
    if (crossOriginIsolation(host.get())) {
        response.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
        response.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
    }
    task->didReceiveResponse(response);
    if (range) {
        sendData(*task, owner, data + range->first, static_cast<std::size_t>(range->length()));
    } else if (found && !unsatisfiable) {
        sendData(*task, owner, data, size);
    }
    task->didFinish();
}

void PDRURLSchemeHandler::stopURLSchemeTask(platform::WebView& webView,
                                            const std::shared_ptr<platform::URLSchemeTask>& task) {
    (void)webView;
    if (auto plugin = schemePlugin_.lock()) plugin->stopSchemeTask(task);
}

bool PDRURLSchemeHandler::isolatesCrossOrigin() const {
    return crossOriginIsolation(viewController_.lock().get());
}

std::string PDRURLSchemeHandler::getMimeType(std::string_view extension) {
    if (extension.empty()) return "text/html";
    return platform::mimeTypeForExtension(std::string(extension))
        .value_or("application/octet-stream");
}

bool PDRURLSchemeHandler::isMediaExtension(std::string_view extension) {
    const std::string lower = utf::toLowerAscii(extension);
    return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), lower) !=
           kMediaExtensions.end();
}

}  // namespace pendra
