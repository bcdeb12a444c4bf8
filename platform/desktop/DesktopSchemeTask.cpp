#include "platform/desktop/DesktopSchemeTask.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "platform/SystemLog.h"

namespace pendra::desktop {

struct DesktopSchemeTask::Native {
    // Cleared when WebKit lets go of the request.
    WebKitURISchemeRequest* request = nullptr;
    std::weak_ptr<DesktopSchemeTask> self;
    std::weak_ptr<platform::WebView> webView;
    std::weak_ptr<platform::URLSchemeHandler> handler;
    platform::URLRequest urlRequest;
    std::optional<platform::URLResponse> response;
    GByteArray* body = g_byte_array_new();
    bool finished = false;

    ~Native() {
        if (body) g_byte_array_unref(body);
        if (request) g_object_weak_unref(G_OBJECT(request), &Native::onRequestGone, this);
    }

    static void onRequestGone(gpointer data, GObject*) {
        auto* native = static_cast<Native*>(data);
        native->request = nullptr;
        if (native->finished) return;
        native->finished = true;
        auto task = native->self.lock();
        auto view = native->webView.lock();
        auto handler = native->handler.lock();
        if (task && view && handler) handler->stopURLSchemeTask(*view, task);
    }

    void fail(const char* message) {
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
    std::shared_ptr<DesktopSchemeTask> task(new DesktopSchemeTask());
    Native& native = *task->native_;
    native.request = request;
    native.self = task;
    native.webView = std::move(webView);
    native.handler = std::move(handler);
    native.urlRequest.url = webkit_uri_scheme_request_get_uri(request);
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) {
        native.urlRequest.httpMethod = method;
    }
    g_object_weak_ref(G_OBJECT(request), &Native::onRequestGone, &native);
    return task;
}

DesktopSchemeTask::~DesktopSchemeTask() {
    if (!native_->finished) native_->fail("The request was dropped without an answer.");
}

const platform::URLRequest& DesktopSchemeTask::request() const { return native_->urlRequest; }

void DesktopSchemeTask::didReceiveResponse(const platform::URLResponse& response) {
    if (native_->finished || native_->response) return;
    native_->response = response;
    // Known lengths (media files) are filled into one buffer of that size: no regrowth, and
    // the buffer becomes the answer without another copy.
    if (response.expectedContentLength > 0 && response.expectedContentLength <= G_MAXUINT &&
        native_->body->len == 0) {
        g_byte_array_unref(native_->body);
        native_->body = g_byte_array_sized_new(static_cast<guint>(response.expectedContentLength));
    }
}

void DesktopSchemeTask::didReceiveData(const std::uint8_t* data, std::size_t size) {
    if (native_->finished || size == 0) return;
    if (size > G_MAXUINT - native_->body->len) {
        native_->fail("The answer is too large.");
        return;
    }
    g_byte_array_append(native_->body, data, static_cast<guint>(size));
}

void DesktopSchemeTask::didFinish() {
    Native& native = *native_;
    if (native.finished) return;
    if (!native.response) {
        native.fail("The scheme handler finished without a response.");
        return;
    }
    native.finished = true;
    if (!native.request) return;

    GBytes* bytes = g_byte_array_free_to_bytes(native.body);
    native.body = nullptr;
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);

    const platform::URLResponse& response = *native.response;
    if (!response.mimeType.empty()) {
        webkit_uri_scheme_response_set_content_type(answer, response.mimeType.c_str());
    }
    if (response.isHTTP) {
        webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.statusCode),
                                              soup_status_get_phrase(response.statusCode));
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(answer, headers);
    }
    webkit_uri_scheme_request_finish_with_response(native.request, answer);
    g_object_unref(answer);
}

}  // namespace pendra::desktop
