// Loaded by WebKit into every web process of the shell. WebKitGTK lets a file page read any
// file the user may read once file pages may read files at all; this extension refuses the
// requests for file URLs outside the folders the shell names (the app's bundle and its own
// data folders), before they are sent.

#include <webkit/webkit-web-process-extension.h>

#include <string>
#include <vector>

namespace {

// Each with a trailing slash, so "/app" does not admit "/app-other".
std::vector<std::string> allowedFolders;

bool allowedFile(const char* uri) {
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (!path) return false;
    // Dots and doubled slashes resolved as written, so "../" cannot lead out of a folder.
    gchar* normal = g_canonicalize_filename(path, "/");
    g_free(path);
    const std::string file(normal);
    g_free(normal);
    for (const std::string& folder : allowedFolders) {
        if (file.compare(0, folder.size(), folder) == 0 || file + "/" == folder) return true;
    }
    return false;
}

gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || g_ascii_strncasecmp(uri, "file:", 5) != 0) return FALSE;
    if (allowedFile(uri)) return FALSE;
    g_warning("A file outside the app's folders was refused: %s", uri);
    return TRUE;
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* userData) {
    if (userData && g_variant_is_of_type(const_cast<GVariant*>(userData), G_VARIANT_TYPE("as"))) {
        gsize count = 0;
        const gchar** folders = g_variant_get_strv(const_cast<GVariant*>(userData), &count);
        for (gsize i = 0; i < count; ++i) {
            std::string folder(folders[i]);
            if (folder.empty() || folder.front() != '/') continue;
            if (folder.back() != '/') folder += '/';
            allowedFolders.push_back(folder);
        }
        g_free(folders);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
