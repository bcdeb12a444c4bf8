/*
 * Carries one custom-scheme request from WebKit to a handler and the handler's answer back. create
 * copies the URL, method and header fields and registers for news of the request's end. The
 * handler's calls then store a response and queue body pieces in a memory stream, and didFinish
 * turns both into a single WebKit answer. The `finished` flag closes the task: it is set by an
 * answer, a failure or WebKit dropping the request, and later calls from the handler do nothing.
 */
#include "platform/desktop/DesktopSchemeTask.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "platform/SystemLog.h"

namespace pendra::desktop {

// GObject's weak reference holds this struct's raw address, so it must not move while the request
// lives; the task keeps it on the heap for its whole life.
struct DesktopSchemeTask::Native {
    // Cleared when WebKit lets go of the request.
    WebKitURISchemeRequest* request = nullptr;
    // Weak, since the task owns this struct: a strong pointer would form a cycle and the task
    // would never be destroyed.
    std::weak_ptr<DesktopSchemeTask> self;
    std::weak_ptr<platform::WebView> webView;
    std::weak_ptr<platform::URLSchemeHandler> handler;
    platform::URLRequest urlRequest;
    std::optional<platform::URLResponse> response;
    // The answer's pieces, kept as given: shared ones (a mapped file) are not copied.
    GMemoryInputStream* body = G_MEMORY_INPUT_STREAM(g_memory_input_stream_new());
    // Bytes queued in `body` so far; append keeps the two in step.
    std::uint64_t length = 0;
    bool finished = false;

    ~Native() {
        if (body) g_object_unref(body);
        // Without this, a request that outlives the task would call onRequestGone on freed memory.
        // `request` is null once the object is gone, when unreferencing it would be invalid.
        if (request) g_object_weak_unref(G_OBJECT(request), &Native::onRequestGone, this);
    }

    static void onRequestGone(gpointer data, GObject*) {
        auto* native = static_cast<Native*>(data);
        // Cleared before anything else, so neither fail nor the destructor touches an object that
        // is being disposed of.
        native->request = nullptr;
        // A request released after its answer or failure is the normal end, and the handler is not
        // told to stop.
        if (native->finished) return;
        native->finished = true;
        // The locked pointers keep all three alive through the call. If the task is already being
        // destroyed, lock() gives null and the handler is not called.
        auto task = native->self.lock();
        auto view = native->webView.lock();
        auto handler = native->handler.lock();
        if (task && view && handler) handler->stopURLSchemeTask(*view, task);
    }

    void fail(const char* message) {
        // Set before WebKit is told: finishing may release the request and run onRequestGone at
        // once, which must see the task as closed.
        finished = true;
        if (!request) return;
        GError* error =
            g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, message);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
};

DesktopSchemeTask::DesktopSchemeTask() : native_(std::make_unique<Native>()) {}

std::shared_ptr<DesktopSchemeTask> DesktopSchemeTask::create(
    WebKitURISchemeRequest* request, std::weak_ptr<platform::WebView> webView,
    std::weak_ptr<platform::URLSchemeHandler> handler) {
    // The constructor is private, which rules out make_shared. `self` can only be set once this
    // shared pointer exists.
    std::shared_ptr<DesktopSchemeTask> task(new DesktopSchemeTask());
    Native& native = *task->native_;
    native.request = request;
    native.self = task;
    native.webView = std::move(webView);
    native.handler = std::move(handler);
    native.urlRequest.url = webkit_uri_scheme_request_get_uri(request);
    // Without a method from WebKit, the URLRequest keeps its default.
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) {
        native.urlRequest.httpMethod = method;
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            native.urlRequest.headers.emplace_back(name, value);
        }
    }
    // Takes no ownership, so the task does not prolong the request's life. ~Native undoes the
    // registration.
    g_object_weak_ref(G_OBJECT(request), &Native::onRequestGone, &native);
    return task;
}

DesktopSchemeTask::~DesktopSchemeTask() {
    if (!native_->finished) native_->fail("The request was dropped without an answer.");
}

const platform::URLRequest& DesktopSchemeTask::request() const { return native_->urlRequest; }

void DesktopSchemeTask::didReceiveResponse(const platform::URLResponse& response) {
    // The first response wins; a repeated one is ignored.
    if (native_->finished || native_->response) return;
    native_->response = response;
}

void DesktopSchemeTask::didReceiveData(const std::uint8_t* data, std::size_t size) {
    if (native_->finished || size == 0) return;
    // Copies the bytes, so the caller may reuse its buffer as soon as this returns.
    GBytes* bytes = g_bytes_new(data, size);
    append(bytes);
    g_bytes_unref(bytes);
}

void DesktopSchemeTask::didReceiveSharedData(const std::shared_ptr<const void>& owner,
                                             const std::uint8_t* data, std::size_t size) {
    if (native_->finished || size == 0) return;
    // The heap-held copy of `owner` lives until the last reference to these bytes is dropped, and
    // is deleted then. `data` must stay valid for as long as `owner` does.
    GBytes* bytes = g_bytes_new_with_free_func(
        data, size, [](gpointer keep) { delete static_cast<std::shared_ptr<const void>*>(keep); },
        new std::shared_ptr<const void>(owner));
    append(bytes);
    g_bytes_unref(bytes);
}

void DesktopSchemeTask::append(GBytes* bytes) {
    native_->length += g_bytes_get_size(bytes);
    g_memory_input_stream_add_bytes(native_->body, bytes);
}

void DesktopSchemeTask::didFinish() {
    Native& native = *native_;
    if (native.finished) return;
    // Data alone is no answer: without a response the page gets an error, even if pieces were
    // queued.
    if (!native.response) {
        native.fail("The scheme handler finished without a response.");
        return;
    }
    // Set before answering for the same reason as in fail: the handler must not be told to stop a
    // request it has completed.
    native.finished = true;
    if (!native.request) return;

    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(
        G_INPUT_STREAM(native.body), static_cast<gint64>(native.length));

    const platform::URLResponse& response = *native.response;
    if (!response.mimeType.empty()) {
        webkit_uri_scheme_response_set_content_type(answer, response.mimeType.c_str());
    }
    // A plain answer (a whole media file) goes out as 200 with its type and length, so
    // fetch, Blob and the media player see them as they see an HTTP answer's.
    const int status = response.isHTTP ? response.statusCode : 200;
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(status),
                                          soup_status_get_phrase(static_cast<guint>(status)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // An HTTP answer's fields go out as the handler gave them; the gaps are filled for plain
    // answers only.
    if (!response.isHTTP) {
        if (!response.mimeType.empty() && !soup_message_headers_get_one(headers, "Content-Type")) {
            soup_message_headers_append(headers, "Content-Type", response.mimeType.c_str());
        }
        // The counted length overrides one given by the handler: pieces of 1000 and 500 bytes give
        // "1500". Content-Type and Accept-Ranges are added only when absent.
        soup_message_headers_replace(headers, "Content-Length",
                                     std::to_string(native.length).c_str());
        if (!soup_message_headers_get_one(headers, "Accept-Ranges")) {
            soup_message_headers_append(headers, "Accept-Ranges", "bytes");
        }
    }
    // The answer takes ownership of `headers`, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(native.request, answer);
    g_object_unref(answer);
}

}  // namespace pendra::desktop
