/*
 * Serves media of the app scheme over HTTP on the loopback address, and makes the page script that
 * sends media URLs there. A route ties a web view and its scheme handler to a URL prefix, and the
 * script maps app URLs onto that prefix. A connection reads one request head, finds the route, and
 * hands the handler a task with the app URL rebuilt. The task gathers the response and its data
 * until the handler finishes; then the connection writes them out and closes. Routes and
 * connections are shared with no lock, so this code relies on its calls and GLib callbacks coming
 * on one thread.
 */
#include "platform/desktop/DesktopMediaServer.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SystemLog.h"
#include "value/Utf.h"

namespace pendra::desktop {

namespace {

// A request line and its header fields; nothing longer is read.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// Connections open at once; onIncoming closes further ones without an answer.
constexpr std::size_t kMaxConnections = 64;
// Seconds a connection may stall in a read or write.
constexpr guint kSocketTimeoutSeconds = 30;
// Written as hex, so the secret takes 48 characters in a URL.
constexpr std::size_t kSecretBytes = 24;

// Returns an empty string when the system gives no random bytes; listen() then starts no service.
std::string randomSecret() {
    unsigned char bytes[kSecretBytes];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the rest is asked for again from where
    // it stopped.
    while (got < sizeof(bytes)) {
        const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        // High half first: byte 0xa7 becomes "a7".
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

// Compares without stopping at the first difference, so timing tells nothing of the secret.
bool sameSecret(std::string_view given, std::string_view secret) {
    // The length may be told apart early: it is fixed by kSecretBytes and so reveals nothing.
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // A bit once set stays set: 'a' against 'b' gives 0x61 ^ 0x62 = 3, and later equal
        // characters cannot clear it.
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return difference == 0;
}

// A line break inside a name or value would end the header field early and turn the rest into a
// field of its own. Text that fails here is left out of the head, not repaired.
bool safeHeaderText(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The host goes into the rebuilt URL and into a response header, so its characters are limited;
// the colon lets a port through. An empty host passes, as there is no character to refuse.
bool validHost(std::string_view host) {
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':';
    });
}

// Returns a view into the same text, so the result lives no longer than what it was cut from.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The pointers are weak so that a route does not keep a web view or handler alive; handleRequest
// checks both for each request and answers 404 once either is gone.
struct Route {
    std::weak_ptr<platform::WebView> webView;
    std::weak_ptr<platform::URLSchemeHandler> handler;
    std::string scheme;
};

// Declared ahead because ServerState holds pointers to connections, while Connection in turn uses
// ServerState.
struct Connection;

// What connections need of the server.
struct ServerState {
    std::string secret;
    std::map<std::uint64_t, Route> routes;
    // Keeps open connections alive between callbacks, and its size is what the connection limit is
    // checked against. Connection::close() takes the entry out.
    std::set<std::shared_ptr<Connection>> connections;
};

// One accepted connection: reads one request, has it answered, writes the answer, closes.
struct Connection : std::enable_shared_from_this<Connection> {
    // Not owned. It must outlive the connection, since close() erases from its set.
    ServerState* server = nullptr;
    // Owned: onIncoming stores a reference of its own here, and the destructor gives it back.
    GSocketConnection* socket = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    std::string received;
    // A member rather than a local, because the asynchronous read fills it after readMore() has
    // returned.
    char buffer[4096];
    // Set once by close(). Callbacks and answers that come later look at it first and do nothing
    // more.
    bool closed = false;
    bool headOnly = false;
    // The answer: head, then the pieces in order.
    std::string head;
    // Owned references. An entry becomes null once its bytes are sent.
    std::vector<GBytes*> pieces;
    std::size_t nextPiece = 0;
    bool headWritten = false;

    ~Connection() {
        // When a connection ends midway, the pieces already sent are null here, which
        // g_bytes_unref accepts.
        for (GBytes* piece : pieces) g_bytes_unref(piece);
        g_object_unref(cancellable);
        g_object_unref(socket);
    }

    // An async call's user data: keeps the connection until its callback.
    gpointer hold() { return new std::shared_ptr<Connection>(shared_from_this()); }
    // Takes back what hold() made: the heap copy is deleted on return, and the caller's copy keeps
    // the connection through the callback. It must run exactly once for each hold(), also when the
    // call failed or was cancelled, or the connection leaks.
    static std::shared_ptr<Connection> release(gpointer data) {
        std::unique_ptr<std::shared_ptr<Connection>> held(
            static_cast<std::shared_ptr<Connection>*>(data));
        return *held;
    }

    void readMore() {
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(socket));
        g_input_stream_read_async(in, buffer, sizeof(buffer), G_PRIORITY_DEFAULT, cancellable,
                                  &Connection::onRead, hold());
    }

    // Collects bytes until the blank line that ends the header fields, asking for more as long as
    // the limit allows. A stalled socket ends up here too, as a failed read once the timeout
    // passes.
    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto self = release(data);
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        // Checked after the read is finished and its hold released, so a cancelled read still
        // frees what it held.
        if (self->closed) return;
        // Zero means the peer closed before its request was complete, negative an error; neither
        // leaves a request to answer.
        if (n <= 0) {
            self->close();
            return;
        }
        self->received.append(self->buffer, static_cast<std::size_t>(n));
        // The whole text is searched again, since the four characters may be split between two
        // reads.
        const auto end = self->received.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (self->received.size() > kMaxRequestBytes) {
                self->answerStatus(431);
            } else {
                self->readMore();
            }
            return;
        }
        // The end may arrive in the same read that passes the limit: with 16,000 bytes held, a
        // read of 4,096 can put it at 17,000, which is refused although it was found.
        if (end > kMaxRequestBytes) {
            self->answerStatus(431);
            return;
        }
        // Drops the blank line and whatever follows it. The last header field is thus left without
        // a line break, which the loop in handleRequest() allows for.
        self->received.resize(end);
        self->handleRequest();
    }

    void handleRequest();

    // An answer with no body of the server's own (errors before any handler is asked).
    void answerStatus(int status) {
        // Goes out with an empty origin, so these answers carry no cross-origin headers.
        platform::URLResponse response;
        response.statusCode = status;
        if (status == 405) response.headers = {{"Allow", "GET, HEAD"}};
        answer(response, {}, {});
    }

    // Builds the head and starts writing. It takes over the references in body on each path, also
    // when nothing is sent. It may run once per connection, as nothing resets the write position;
    // handleRequest() and ServerTask keep to that.
    void answer(const platform::URLResponse& response, std::vector<GBytes*> body,
                const std::string& origin) {
        if (closed) {
            for (GBytes* piece : body) g_bytes_unref(piece);
            return;
        }
        // Summed before a HEAD request drops the body, so HEAD reports the same length as GET
        // would.
        std::uint64_t length = 0;
        for (GBytes* piece : body) length += g_bytes_get_size(piece);
        // A response that is not HTTP has no status of its own and counts as a success.
        const int status = response.isHTTP ? response.statusCode : 200;
        const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
        head = "HTTP/1.1 " + std::to_string(status) + " " + (phrase ? phrase : "") + "\r\n";
        bool hasType = false;
        bool hasRanges = false;
        for (const auto& [name, value] : response.headers) {
            const std::string lower = utf::toLowerAscii(name);
            // Length, connection and transfer coding are settled by this server: it sends the body
            // unencoded with its real length and then closes. The handler's own values could
            // contradict that.
            if (lower == "content-length" || lower == "connection" ||
                lower == "transfer-encoding" || !safeHeaderText(name) || !safeHeaderText(value)) {
                continue;
            }
            hasType = hasType || lower == "content-type";
            hasRanges = hasRanges || lower == "accept-ranges";
            head += name + ": " + value + "\r\n";
        }
        // The MIME type is a fallback; a Content-Type among the handler's headers wins.
        if (!hasType && !response.mimeType.empty() && safeHeaderText(response.mimeType)) {
            head += "Content-Type: " + response.mimeType + "\r\n";
        }
        // Tells the player it may ask for parts, as when seeking; the Range header is passed on,
        // and answering it is left to the handler.
        if (!hasRanges && status < 300) head += "Accept-Ranges: bytes\r\n";
        head += "Content-Length: " + std::to_string(length) + "\r\n";
        if (!origin.empty()) {
            // The app's pages are of another origin; an isolated page needs leave to embed.
            head += "Access-Control-Allow-Origin: " + origin + "\r\n";
            head += "Cross-Origin-Resource-Policy: cross-origin\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (headOnly) {
            for (GBytes* piece : body) g_bytes_unref(piece);
            body.clear();
        }
        pieces = std::move(body);
        writeNext();
    }

    // One step of the answer, run again by onWritten after each finished write. With two pieces it
    // runs four times: head, first piece, second piece, close.
    void writeNext() {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(socket));
        if (!headWritten) {
            // Set before the write starts, so the next step goes on to the pieces. GLib does not
            // copy the text, so head must stay unchanged until the callback.
            headWritten = true;
            g_output_stream_write_all_async(out, head.data(), head.size(), G_PRIORITY_DEFAULT,
                                            cancellable, &Connection::onWritten, hold());
            return;
        }
        // Pieces already sent are let go, so a long answer holds only what is still to go.
        if (nextPiece > 0 && pieces[nextPiece - 1]) {
            g_bytes_unref(pieces[nextPiece - 1]);
            pieces[nextPiece - 1] = nullptr;
        }
        if (nextPiece >= pieces.size()) {
            close();
            return;
        }
        GBytes* piece = pieces[nextPiece++];
        gsize size = 0;
        const void* bytes = g_bytes_get_data(piece, &size);
        g_output_stream_write_all_async(out, bytes, size, G_PRIORITY_DEFAULT, cancellable,
                                        &Connection::onWritten, hold());
    }

    static void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
        auto self = release(data);
        // The call writes the full size or fails, so there is no partly sent piece to resume.
        const gboolean done =
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
        if (self->closed) return;
        if (!done) {
            self->close();
            return;
        }
        self->writeNext();
    }

    // Ends the connection from whichever side gets here first; a second call does nothing.
    void close() {
        if (closed) return;
        closed = true;
        // A read or write still under way finishes with an error. Its callback then finds closed
        // set and just lets go of its hold.
        g_cancellable_cancel(cancellable);
        g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
        // The last reference may be this set's: keep it through the erase.
        auto self = shared_from_this();
        server->connections.erase(self);
    }
};

// The handler's answer to one request of the server, passed on when the handler finishes.
class ServerTask : public platform::URLSchemeTask {
public:
    // Holding the connection strongly keeps it in memory as long as the handler keeps the task,
    // even if the client has gone; answer() then drops the data.
    ServerTask(std::shared_ptr<Connection> connection, platform::URLRequest request,
               std::string origin)
        : connection_(std::move(connection)),
          request_(std::move(request)),
          origin_(std::move(origin)) {}
    ~ServerTask() override {
        for (GBytes* piece : pieces_) g_bytes_unref(piece);
        // A handler that lets go of the task without finishing would leave the client waiting, so
        // it gets an error instead. After didFinish() this is skipped.
        if (!finished_) connection_->answerStatus(502);
    }
    ServerTask(const ServerTask&) = delete;
    ServerTask& operator=(const ServerTask&) = delete;

    [[nodiscard]] const platform::URLRequest& request() const override { return request_; }
    void didReceiveResponse(const platform::URLResponse& response) override {
        // The first response counts; later ones are ignored.
        if (!finished_ && !response_) response_ = response;
    }
    void didReceiveData(const std::uint8_t* data, std::size_t size) override {
        if (finished_ || size == 0) return;
        // Copies the bytes, so the caller's buffer need not outlive the call.
        pieces_.push_back(g_bytes_new(data, size));
    }
    void didReceiveSharedData(const std::shared_ptr<const void>& owner, const std::uint8_t* data,
                              std::size_t size) override {
        if (finished_ || size == 0) return;
        // Uses the caller's bytes without a copy. A heap copy of owner travels with the piece and
        // is deleted with its last reference, normally once the piece has been written.
        pieces_.push_back(g_bytes_new_with_free_func(
            data, size,
            [](gpointer keep) { delete static_cast<std::shared_ptr<const void>*>(keep); },
            new std::shared_ptr<const void>(owner)));
    }
    // Sends what was gathered in one go, as the head needs the total length. Data that came
    // without a response is not sent; the answer is then 502.
    void didFinish() override {
        if (finished_) return;
        finished_ = true;
        if (!response_) {
            connection_->answerStatus(502);
            return;
        }
        // Leaves pieces_ empty: answer() now owns the references, and the destructor must not drop
        // them a second time.
        connection_->answer(*response_, std::exchange(pieces_, {}), origin_);
    }

private:
    std::shared_ptr<Connection> connection_;
    platform::URLRequest request_;
    std::string origin_;
    std::optional<platform::URLResponse> response_;
    std::vector<GBytes*> pieces_;
    bool finished_ = false;
};

void Connection::handleRequest() {
    // The views below point into received, which does not change after this point.
    const std::string_view text(received);
    const auto lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    // Both spaces are needed: in "GET /a HTTP/1.1" they stand at 3 and 6, which leaves "/a" as the
    // target.
    if (secondSpace == std::string_view::npos ||
        !line.substr(secondSpace + 1).starts_with("HTTP/1.")) {
        answerStatus(400);
        return;
    }
    const std::string_view method = line.substr(0, firstSpace);
    std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    if (method != "GET" && method != "HEAD") {
        answerStatus(405);
        return;
    }
    // Must be set before an answer is built, as answer() leaves out the body by it. The handler
    // still sees HEAD as the method.
    headOnly = method == "HEAD";

    std::optional<std::string> range;
    if (lineEnd != std::string_view::npos) {
        std::string_view rest = text.substr(lineEnd + 2);
        while (!rest.empty()) {
            const auto end = rest.find("\r\n");
            const std::string_view field = rest.substr(0, end);
            // The last field has no line break after it; rest then becomes empty and the loop
            // ends.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
            const auto colon = field.find(':');
            if (colon == std::string_view::npos) continue;
            // Header names ignore case. Range is the one field passed on, and the first one counts
            // if it is repeated.
            if (utf::toLowerAscii(trim(field.substr(0, colon))) == "range" && !range) {
                range = std::string(trim(field.substr(colon + 1)));
            }
        }
    }

    // /<secret>/<route>/<host><path>
    if (const auto hash = target.find('#'); hash != std::string_view::npos) {
        target = target.substr(0, hash);
    }
    if (!target.starts_with('/')) {
        answerStatus(400);
        return;
    }
    target.remove_prefix(1);
    const auto secretEnd = target.find('/');
    // A wrong secret gets the same 404 as an unknown route.
    if (secretEnd == std::string_view::npos ||
        !sameSecret(target.substr(0, secretEnd), server->secret)) {
        answerStatus(404);
        return;
    }
    target.remove_prefix(secretEnd + 1);
    const auto routeEnd = target.find('/');
    std::uint64_t routeId = 0;
    // routeEnd is npos when no slash follows, so the end is held to the text's size.
    const auto parsed = std::from_chars(target.data(), target.data() + std::min(routeEnd, target.size()),
                                        routeId);
    // Looked up before the number is checked, which does no harm: a failed parse leaves 0, and ids
    // start at 1.
    const auto route = server->routes.find(routeId);
    if (routeEnd == std::string_view::npos || parsed.ec != std::errc() ||
        parsed.ptr != target.data() + routeEnd || route == server->routes.end()) {
        answerStatus(404);
        return;
    }
    target.remove_prefix(routeEnd + 1);
    // The host may be followed directly by a query: "main?x=1" gives host "main" and, with the
    // slash added below, the path "/?x=1". With nothing after the host the path is "/".
    const auto hostEnd = target.find_first_of("/?");
    const std::string_view host = target.substr(0, hostEnd);
    if (!validHost(host)) {
        answerStatus(400);
        return;
    }
    std::string path(hostEnd == std::string_view::npos ? "" : target.substr(hostEnd));
    if (path.empty() || path.front() != '/') path.insert(0, "/");

    // The locked pointers keep the web view and handler alive until startURLSchemeTask returns.
    auto view = route->second.webView.lock();
    auto handler = route->second.handler.lock();
    if (!view || !handler) {
        answerStatus(404);
        return;
    }
    const std::string origin = route->second.scheme + "://" + std::string(host);
    platform::URLRequest request(origin + path);
    request.httpMethod = std::string(method);
    if (range) request.headers.emplace_back("Range", *range);
    // From here the task owes the answer: through didFinish(), or through its destructor if the
    // handler drops it.
    auto task = std::make_shared<ServerTask>(shared_from_this(), std::move(request), origin);
    handler->startURLSchemeTask(*view, task);
}

}  // namespace

// Builds on ServerState so that Connection can reach the shared state without knowing this type.
struct DesktopMediaServer::Native : ServerState {
    GSocketService* service = nullptr;
    std::uint16_t port = 0;
    // The last id given out; counting up means a removed route's id is not given to a later one.
    std::uint64_t lastRoute = 0;

    void listen();
    static gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data);
};

// On failure service stays null. addRoute() then returns an empty prefix and mediaSourceScript()
// an empty script, so pages keep their media URLs as they are.
void DesktopMediaServer::Native::listen() {
    secret = randomSecret();
    if (secret.empty()) {
        platform::systemLog().write("The media server has no secret to serve under; media of "
                                    "the app scheme will not play.");
        return;
    }
    service = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port; the real one is read from effective below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    const gboolean added = g_socket_listener_add_address(
        G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
        &effective, &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!added) {
        platform::systemLog().write(std::string("The media server cannot listen on 127.0.0.1: ") +
                                    (error ? error->message : "unknown error"));
        if (error) g_error_free(error);
        g_object_unref(service);
        service = nullptr;
        return;
    }
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    // The handler gets this as plain data, so the object must stay in place while the service
    // runs.
    g_signal_connect(service, "incoming", G_CALLBACK(&Native::onIncoming), this);
    g_socket_service_start(service);
}

gboolean DesktopMediaServer::Native::onIncoming(GSocketService*, GSocketConnection* socket,
                                                GObject*, gpointer data) {
    auto* server = static_cast<Native*>(data);
    if (server->connections.size() >= kMaxConnections) {
        g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
        // TRUE tells GLib that the connection has been dealt with.
        return TRUE;
    }
    g_socket_set_timeout(g_socket_connection_get_socket(socket), kSocketTimeoutSeconds);
    // Must be made as a shared pointer, since hold() calls shared_from_this().
    auto connection = std::make_shared<Connection>();
    connection->server = server;
    // The signal lends the socket for the length of the call, so a reference is taken to keep it.
    connection->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
    server->connections.insert(connection);
    connection->readMore();
    return TRUE;
}

DesktopMediaServer::DesktopMediaServer() : native_(std::make_unique<Native>()) {
    native_->listen();
}

DesktopMediaServer::~DesktopMediaServer() {
    // Null when listening failed, and then there is nothing to stop.
    if (native_->service) {
        g_socket_service_stop(native_->service);
        g_socket_listener_close(G_SOCKET_LISTENER(native_->service));
        g_object_unref(native_->service);
    }
}

DesktopMediaServer& DesktopMediaServer::shared() {
    // Never destroyed: connections may still be answering while the program ends.
    static auto* server = new DesktopMediaServer();
    return *server;
}

std::string DesktopMediaServer::addRoute(std::weak_ptr<platform::WebView> webView,
                                         std::weak_ptr<platform::URLSchemeHandler> handler,
                                         const std::string& scheme) {
    // An empty prefix means there is no server to send media to.
    if (!native_->service) return {};
    const std::uint64_t id = ++native_->lastRoute;
    // In lower case because browsers report a URL's scheme that way, and the route's scheme
    // becomes part of the origin they compare.
    native_->routes[id] = Route{std::move(webView), std::move(handler), utf::toLowerAscii(scheme)};
    return "http://127.0.0.1:" + std::to_string(native_->port) + "/" + native_->secret + "/" +
           std::to_string(id) + "/";
}

// Reads the id back from between the last two slashes: a prefix ending in "/3/" removes route 3.
// An id no longer there is ignored. Requests already with a handler go on, as their task has its
// own copy of the origin.
void DesktopMediaServer::removeRoute(const std::string& prefix) {
    if (prefix.empty() || prefix.back() != '/') return;
    const auto start = prefix.find_last_of('/', prefix.size() - 2);
    if (start == std::string::npos) return;
    std::uint64_t id = 0;
    const char* first = prefix.data() + start + 1;
    const char* last = prefix.data() + prefix.size() - 1;
    if (std::from_chars(first, last, id).ptr == last) native_->routes.erase(id);
}


std::string mediaSourceScript(const std::string& scheme, const std::string& prefix) {
    if (prefix.empty()) return {};
    // Both texts are plain (a scheme, digits and hex), so they go in as they are.
    std::string script = R"JS((function () {
  'use strict';
  var protocol = '@SCHEME@:';
  var prefix = '@PREFIX@';
  if (location.protocol !== protocol || typeof HTMLMediaElement === 'undefined') return;
  function toServer(value) {
    if (value === null || value === undefined) return value;
    var url;
    try { url = new URL(String(value), document.baseURI); } catch (e) { return value; }
    if (url.protocol !== protocol) return value;
    return prefix + url.host + url.pathname + url.search + url.hash;
  }
  function fromServer(value) {
    if (typeof value !== 'string' || value.lastIndexOf(prefix, 0) !== 0) return value;
    return protocol + '//' + value.slice(prefix.length);
  }
  function isMedia(node) {
    return node instanceof HTMLMediaElement || node instanceof HTMLSourceElement;
  }
  var setAttribute = Element.prototype.setAttribute;
  var getAttribute = Element.prototype.getAttribute;
  function patchSource(proto) {
    var own = Object.getOwnPropertyDescriptor(proto, 'src');
    if (!own || !own.set) return;
    Object.defineProperty(proto, 'src', {
      configurable: true, enumerable: own.enumerable,
      get: function () { return fromServer(own.get.call(this)); },
      set: function (value) { own.set.call(this, toServer(value)); }
    });
  }
  patchSource(HTMLMediaElement.prototype);
  patchSource(HTMLSourceElement.prototype);
  var current = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'currentSrc');
  if (current && current.get) {
    Object.defineProperty(HTMLMediaElement.prototype, 'currentSrc', {
      configurable: true, enumerable: current.enumerable,
      get: function () { return fromServer(current.get.call(this)); }
    });
  }
  Element.prototype.setAttribute = function (name, value) {
    if (isMedia(this) && String(name).toLowerCase() === 'src') value = toServer(value);
    return setAttribute.call(this, name, value);
  };
  Element.prototype.getAttribute = function (name) {
    var value = getAttribute.call(this, name);
    return isMedia(this) && String(name).toLowerCase() === 'src' ? fromServer(value) : value;
  };
  function fix(node) {
    if (!isMedia(node)) return;
    var value = getAttribute.call(node, 'src');
    if (value === null) return;
    var moved = toServer(value);
    if (moved !== value) setAttribute.call(node, 'src', moved);
  }
  function fixTree(node) {
    if (!node || node.nodeType !== 1) return;
    fix(node);
    var inner = node.querySelectorAll('audio,video,source');
    for (var i = 0; i < inner.length; i++) fix(inner[i]);
  }
  // Markup the parser or innerHTML made: moved before the element picks its source, which it
  // does on a later task.
  new MutationObserver(function (records) {
    for (var i = 0; i < records.length; i++) {
      var record = records[i];
      if (record.type === 'attributes') { fix(record.target); continue; }
      for (var j = 0; j < record.addedNodes.length; j++) fixTree(record.addedNodes[j]);
    }
  }).observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['src']});
  // Elements never put in the document (sound effects, mostly) are moved when they are used.
  ['load', 'play'].forEach(function (name) {
    var original = HTMLMediaElement.prototype[name];
    HTMLMediaElement.prototype[name] = function () {
      fixTree(this);
      return original.apply(this, arguments);
    };
  });
  var NativeAudio = window.Audio;
  if (typeof NativeAudio === 'function') {
    var Audio = function Audio(src) {
      var audio = new NativeAudio();
      if (src !== undefined) audio.src = src;
      return audio;
    };
    Audio.prototype = NativeAudio.prototype;
    Object.defineProperty(window, 'Audio', {configurable: true, writable: true, value: Audio});
  }
})();
)JS";
    const auto replace = [&script](std::string_view marker, const std::string& value) {
        for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at)) {
            script.replace(at, marker.size(), value);
            // Goes on after the inserted text, so a value that held the marker itself could not
            // loop forever.
            at += value.size();
        }
    };
    // In lower case to match location.protocol, which the script compares exactly.
    replace("@SCHEME@", utf::toLowerAscii(scheme));
    replace("@PREFIX@", prefix);
    return script;
}

}  // namespace pendra::desktop
