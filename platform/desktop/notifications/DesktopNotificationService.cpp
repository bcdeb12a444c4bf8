/*
 * Shows the app's notifications through libnotify and brings the user's answers back to the
 * response handler. show() keeps one entry per identifier in shown_ and gives libnotify that
 * entry's address as callback data. The static callbacks onClosed() and onAction() only mark the
 * entry and queue a task with later(); the task finds the entry again by identifier and serial,
 * since another showing may have taken its place by then. show() first asks available(), over a
 * private bus connection, before it lets libnotify talk to the server. notificationSoundFile()
 * finds the sound files play() uses.
 */
#include "platform/desktop/notifications/DesktopNotificationService.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopSoundTheme.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/notifications/DesktopBusProbe.h"
#include "platform/desktop/notifications/DesktopNotificationPrompt.h"

namespace pendra::desktop {

namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
// The action key of a click on the notification's body.
constexpr const char* kBodyActionKey = "default";
// NotificationClosed reason: dismissed by the user (1 is expired, 3 closed by a call).
constexpr gint kClosedByUser = 2;
// The sound theme's event for an incoming message.
constexpr const char* kDefaultSoundEvent = "message-new-instant";

void writeLog(const std::string& line) { platform::systemLog().write(line); }

// Texts from the page may carry broken UTF-8, which D-Bus and GTK refuse.
std::string validText(const std::string& text) {
    // The length is passed, so a zero byte inside the text counts as invalid too. The bytes 61 FF
    // 62 come back as "a", the replacement character U+FFFD and "b".
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

// The line break is added only between two texts, so a notification without a subtitle doesn't
// start with a blank line.
std::string joinLines(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + "\n" + second;
}

// The local file of the first attachment that is an image, as a file URI.
std::optional<std::string> imageOf(
    const std::vector<platform::NotificationAttachment>& attachments) {
    for (const auto& attachment : attachments) {
        // Gives null for anything but a local file URI, such as an https address; the search then
        // goes on with the next attachment.
        gchar* path = g_filename_from_uri(attachment.url.c_str(), nullptr, nullptr);
        if (!path) continue;
        std::optional<std::string> uri;
        if (g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
            // With no data passed, the type is guessed from the file's name alone; the content
            // isn't read.
            gchar* type = g_content_type_guess(path, nullptr, 0, nullptr);
            gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
            if (mime && g_str_has_prefix(mime, "image/")) {
                // The URI is built again from the path, so the server gets GLib's own escaping
                // whatever form the attachment used.
                gchar* normal = g_filename_to_uri(path, nullptr, nullptr);
                if (normal) uri = normal;
                g_free(normal);
            }
            g_free(mime);
            g_free(type);
        }
        g_free(path);
        if (uri) return uri;
    }
    return std::nullopt;
}

class LibnotifyService;

// One notification on the server, under the app's identifier for it.
struct Shown {
    // Lets the static callbacks reach the service. It stays valid because the service's destructor
    // disconnects them.
    LibnotifyService* owner = nullptr;
    std::string identifier;
    // The entry's own reference, dropped by release().
    NotifyNotification* notification = nullptr;
    // The title as shown, kept for the text prompt, which repeats it above its field.
    std::string summary;
    std::vector<platform::NotificationAction> actions;
    // Taken from the category's custom-dismiss option; without it a dismissal is not passed to the
    // handler.
    bool reportsDismissal = false;
    // Told apart from a later showing under the same identifier.
    std::uint64_t serial = 0;
    // The user answered it; the server's close that may follow is not a dismissal.
    bool responded = false;
    // Set at once when the server closes it, while the entry stays in the map until the queued
    // task runs. show() checks it for a new showing that comes in between.
    bool closed = false;
};

class LibnotifyService final : public DesktopNotificationService {
public:
    LibnotifyService(std::string applicationId, std::string displayName,
                     std::string bundleDirectory)
        : applicationId_(std::move(applicationId)),
          displayName_(std::move(displayName)),
          bundleDirectory_(std::move(bundleDirectory)),
          handler_(std::make_shared<ResponseHandler>()),
          alive_(std::make_shared<LibnotifyService*>(this)) {
        // libnotify's state belongs to the whole process, and a second notify_init() would leave
        // the first name in place, so the name is set directly.
        if (notify_is_initted()) {
            notify_set_app_name(displayName_.c_str());
        } else {
            notify_init(displayName_.c_str());
        }
    }

    // libnotify still holds the addresses of the entries as callback data, so each has to be
    // released before the map frees it. Queued tasks find alive_ expired and do nothing.
    ~LibnotifyService() override {
        // Notifications stay on the server when the app goes, as they do on the phone;
        // only their callbacks are let go.
        for (auto& [identifier, shown] : shown_) release(*shown);
        if (probe_) g_object_unref(probe_);
    }

    // The entries' owner pointers and alive_ hold this object's address, which a copy would not
    // match.
    LibnotifyService(const LibnotifyService&) = delete;
    LibnotifyService& operator=(const LibnotifyService&) = delete;

    bool available() override {
        // A connection closes when its bus goes away. It is dropped here so that a later bus is
        // found by a new connection.
        if (probe_ && g_dbus_connection_is_closed(probe_)) {
            g_object_unref(probe_);
            probe_ = nullptr;
        }
        if (!probe_) {
            auto address = sessionBusAddress();
            if (!address) return false;
            probe_ = connectToBus(*address);
            if (!probe_) return false;
        }
        // Asked anew on each call, because a server may start or stop while the connection stays
        // open.
        return busNameReachable(probe_, kServerName);
    }

    void show(const platform::DeliveredNotification& delivered,
              const platform::NotificationCategory* category) override {
        const auto& request = delivered.request;
        const auto& content = request.content;
        if (!available()) {
            writeLog("No notification server is running; notification " + request.identifier +
                     " is not shown.");
            return;
        }
        std::string title = validText(content.title);
        std::string body = validText(joinLines(content.subtitle, content.body));
        // Only a server that reads markup gets escaped text: there a body of "a < b" must arrive
        // as "a &lt; b", while any other server would show the escape itself.
        if (hasCapability("body-markup")) {
            gchar* escaped = g_markup_escape_text(body.c_str(), -1);
            body = escaped;
            g_free(escaped);
        }

        auto& slot = shown_[request.identifier];
        // The server has closed this one, but its queued removal hasn't run yet. A fresh entry
        // with a new serial keeps that removal from touching the new notification.
        if (slot && slot->closed) {
            release(*slot);
            slot.reset();
        }
        if (!slot) {
            slot = std::make_unique<Shown>();
            slot->owner = this;
            slot->identifier = request.identifier;
            slot->notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
            // release() disconnects by this same pointer, so the data must stay the entry's
            // address.
            g_signal_connect(slot->notification, "closed", G_CALLBACK(&LibnotifyService::onClosed),
                             slot.get());
        } else {
            // The same notification object keeps its server id, so the server replaces it.
            notify_notification_update(slot->notification, title.c_str(), body.c_str(), nullptr);
            // Buttons and hints of the earlier showing would stay otherwise, such as an image the
            // new content no longer has.
            notify_notification_clear_actions(slot->notification);
            notify_notification_clear_hints(slot->notification);
        }
        Shown& shown = *slot;
        shown.summary = title;
        // Counts every showing, replacements included. If showing 1 is clicked and the identifier
        // is shown again as 2 before the task runs, current() finds serial 2, not 1, and the click
        // is dropped.
        shown.serial = ++serial_;
        shown.responded = false;
        shown.actions = category ? category->actions : std::vector<platform::NotificationAction>{};
        shown.reportsDismissal =
            category && (category->options & platform::kNotificationCategoryCustomDismissAction);

        NotifyNotification* notification = shown.notification;
        notify_notification_set_app_name(notification, displayName_.c_str());
        // The hint takes over the new floating variant, so nothing has to be freed here or for the
        // hints below.
        notify_notification_set_hint(notification, "desktop-entry",
                                     g_variant_new_string(applicationId_.c_str()));
        // The app plays its own sound (or none): the server adds none of its own.
        notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
        if (auto image = imageOf(content.attachments)) {
            notify_notification_set_hint(notification, "image-path",
                                         g_variant_new_string(image->c_str()));
        }
        // A server without this capability shows no buttons and reports no clicks, so none are
        // registered.
        if (hasCapability("actions")) {
            notify_notification_add_action(notification, kBodyActionKey, "Open",
                                           &LibnotifyService::onAction, &shown, nullptr);
            for (const auto& action : shown.actions) {
                std::string key = actionKey(action.identifier);
                // libnotify copies the key and the title, so both may be temporaries.
                notify_notification_add_action(notification, key.c_str(),
                                               validText(action.title).c_str(),
                                               &LibnotifyService::onAction, &shown, nullptr);
            }
        }

        GError* error = nullptr;
        if (!notify_notification_show(notification, &error)) {
            writeLog("Could not show notification " + request.identifier + ": " +
                     (error ? error->message : "unknown error"));
            g_clear_error(&error);
            // Nothing is on the screen, so the entry must not stay behind as if it were.
            forget(request.identifier);
            return;
        }
        // Reached only after the server took the notification; one that could not be shown makes
        // no sound.
        if (content.sound) play(*content.sound);
    }

    // The entry leaves the map first, so queued tasks for it find nothing. Closing comes before
    // release(), which gives up the notification and disconnects the handler, so the app's own
    // close is not reported as a dismissal.
    void withdraw(const std::string& identifier) override {
        auto found = shown_.find(identifier);
        if (found == shown_.end()) return;
        std::unique_ptr<Shown> shown = std::move(found->second);
        shown_.erase(found);
        close(*shown);
        release(*shown);
    }

    // Assigns into the shared object instead of replacing the pointer, so a text prompt that is
    // already open answers to the new handler.
    void setResponseHandler(ResponseHandler handler) override { *handler_ = std::move(handler); }

    void playSound(const platform::NotificationSound& sound) override { play(sound); }

    void askPermission(const std::string& appName,
                       std::function<void(bool allowed)> answer) override {
        DesktopNotificationPrompt::askPermission(validText(appName), std::move(answer));
    }

private:
    // Action keys are the action identifiers, except one that would read as a body click.
    static std::string actionKey(const std::string& identifier) {
        // An action the app itself calls "default" becomes "action.default". acted() compares keys
        // through this same function, so the change, and any UTF-8 repair, doesn't hide the match.
        return validText(identifier == kBodyActionKey ? std::string("action.") + identifier
                                                      : identifier);
    }

    bool hasCapability(const std::string& name) {
        // The server is asked once and its answer kept for the life of the service.
        if (!capabilities_) {
            capabilities_.emplace();
            GList* caps = notify_get_server_caps();
            for (GList* item = caps; item; item = item->next) {
                capabilities_->insert(static_cast<const char*>(item->data));
            }
            g_list_free_full(caps, g_free);
            // An unanswered query is asked again next time.
            if (capabilities_->empty()) {
                capabilities_.reset();
                return false;
            }
        }
        return capabilities_->count(name) > 0;
    }

    static void close(Shown& shown) {
        GError* error = nullptr;
        // A failed close is ignored; only its error is freed.
        if (!notify_notification_close(shown.notification, &error)) g_clear_error(&error);
    }

    // Ends the callbacks and gives up the reference, but does not close the notification on the
    // server. Disconnecting and clearing the actions come before the unref, because libnotify may
    // hold the object longer and both point at this entry.
    static void release(Shown& shown) {
        g_signal_handlers_disconnect_by_data(shown.notification, &shown);
        notify_notification_clear_actions(shown.notification);
        g_object_unref(shown.notification);
        shown.notification = nullptr;
    }

    // Like withdraw() but without the close call, for a notification the server has closed already
    // or did not accept.
    void forget(const std::string& identifier) {
        auto found = shown_.find(identifier);
        if (found == shown_.end()) return;
        std::unique_ptr<Shown> shown = std::move(found->second);
        shown_.erase(found);
        release(*shown);
    }

    void respond(const std::string& identifier, const std::string& action,
                 std::optional<std::string> text) {
        // Until a handler is set, answers are dropped.
        if (*handler_) (*handler_)(identifier, action, std::move(text));
    }

    // Runs on a later turn: libnotify's signals must not see their notification go away
    // under them.
    void later(std::function<void(LibnotifyService&)> task) {
        platform::mainRunLoop().dispatchMain(
            [alive = std::weak_ptr<LibnotifyService*>(alive_), task = std::move(task)] {
                if (auto self = alive.lock()) task(**self);
            });
    }

    // The entry still showing the notification of that serial.
    Shown* current(const std::string& identifier, std::uint64_t serial) {
        auto found = shown_.find(identifier);
        if (found == shown_.end() || found->second->serial != serial) return nullptr;
        return found->second.get();
    }

    static void onClosed(NotifyNotification* notification, gpointer data) {
        auto* shown = static_cast<Shown*>(data);
        shown->closed = true;
        // Decided now, because by the time the task runs the entry may be gone or belong to
        // another showing. The dismissal is then reported even if the identifier has been shown
        // again.
        bool dismissed = notify_notification_get_closed_reason(notification) == kClosedByUser &&
                         !shown->responded && shown->reportsDismissal;
        shown->owner->later([identifier = shown->identifier, serial = shown->serial,
                             dismissed](LibnotifyService& self) {
            if (Shown* gone = self.current(identifier, serial); gone && gone->closed) {
                self.forget(identifier);
            }
            if (dismissed) {
                self.respond(identifier, platform::kNotificationDismissActionIdentifier,
                             std::nullopt);
            }
        });
    }

    static void onAction(NotifyNotification*, char* key, gpointer data) {
        auto* shown = static_cast<Shown*>(data);
        // Only the first answer to a showing counts. The flag also tells onClosed() that the close
        // which often follows a click is no dismissal.
        if (shown->responded) return;
        shown->responded = true;
        // The key belongs to libnotify, so the task takes a copy.
        shown->owner->later([identifier = shown->identifier, serial = shown->serial,
                             key = std::string(key)](LibnotifyService& self) {
            self.acted(identifier, serial, key);
        });
    }

    void acted(const std::string& identifier, std::uint64_t serial, const std::string& key) {
        Shown* shown = current(identifier, serial);
        if (!shown) return;
        // withdraw() below frees the entry, so the title and the chosen action are copied out
        // before it.
        std::string summary = shown->summary;
        std::optional<platform::NotificationAction> chosen;
        if (key != kBodyActionKey) {
            for (const auto& action : shown->actions) {
                if (actionKey(action.identifier) == key) chosen = action;
            }
            // A key that belongs to none of the current actions has no answer to give.
            if (!chosen) return;
        }
        // The user acted on it: it leaves the screen, as on the phone.
        withdraw(identifier);
        // A click on the body, or an action with the foreground option, brings the app's window to
        // the front; other actions are answered without it.
        if (!chosen || (chosen->options & platform::kNotificationActionForeground)) {
            if (auto* window = DesktopWindow::keyWindow()) gtk_window_present(window->gtkWindow());
        }
        if (!chosen) {
            respond(identifier, platform::kNotificationDefaultActionIdentifier, std::nullopt);
            return;
        }
        if (!chosen->textInput) {
            respond(identifier, chosen->identifier, std::nullopt);
            return;
        }
        DesktopNotificationPrompt::TextRequest ask;
        ask.title = validText(chosen->title);
        ask.message = summary;
        ask.buttonTitle =
            validText(chosen->textInputButtonTitle.empty() ? "Send" : chosen->textInputButtonTitle);
        if (chosen->textInputPlaceholder) {
            ask.placeholder = validText(*chosen->textInputPlaceholder);
        }
        // The prompt may still be open when the service is gone. It holds the handler weakly, so a
        // late text is then dropped.
        DesktopNotificationPrompt::askText(
            ask, [handler = std::weak_ptr<ResponseHandler>(handler_), identifier,
                  action = chosen->identifier](std::optional<std::string> text) {
                auto live = handler.lock();
                // Closing the window sends nothing, like leaving the phone's text field.
                if (live && *live && text) (*live)(identifier, action, std::move(text));
            });
    }

    // The default sound is an event of the sound theme and leaves file empty. A named sound must
    // be found in the bundle; an empty name means silence.
    void play(const platform::NotificationSound& sound) {
        std::optional<std::string> file;
        if (!sound.isDefault) {
            if (sound.name.empty()) return;
            file = notificationSoundFile(bundleDirectory_, sound.name);
            if (!file) {
                writeLog("Notification sound not found in the app: " + sound.name);
                return;
            }
        }
        auto& theme = DesktopSoundTheme::shared();
        if (auto off = theme.openError()) {
            // Said once: without a sound server every notification would repeat it.
            if (!soundsOffLogged_) writeLog("Notification sounds are off: " + *off);
            soundsOffLogged_ = true;
            return;
        }
        auto error = file ? theme.playFile(*file, "Notification")
                          : theme.playEvent(kDefaultSoundEvent, "Notification");
        if (error) writeLog("Could not play the notification sound: " + *error);
    }

    std::string applicationId_;
    std::string displayName_;
    std::string bundleDirectory_;
    // Shared so that open text prompts can hold it weakly; it is this service that keeps it alive.
    std::shared_ptr<ResponseHandler> handler_;
    // Tasks queued for a later turn run only while the service exists.
    std::shared_ptr<LibnotifyService*> alive_;
    std::uint64_t serial_ = 0;
    // Held by pointer, so an entry keeps the address libnotify was given while others come and go.
    std::map<std::string, std::unique_ptr<Shown>> shown_;
    // Empty until the server has answered with at least one capability.
    std::optional<std::set<std::string>> capabilities_;
    // Owned; null until available() first finds a bus.
    GDBusConnection* probe_ = nullptr;
    bool soundsOffLogged_ = false;
};

}  // namespace

std::optional<std::string> notificationSoundFile(const std::string& bundleDirectory,
                                                 const std::string& name) {
    namespace fs = std::filesystem;
    if (bundleDirectory.empty() || name.empty()) return std::nullopt;
    std::error_code error;
    // The root is resolved as well, because the comparison below needs both paths free of links.
    fs::path root = fs::canonical(bundleDirectory, error);
    if (error) return std::nullopt;
    fs::path relative(name);
    // Joining an absolute path to root would drop root altogether.
    if (relative.is_absolute()) return std::nullopt;
    // Resolving links first: a link inside the bundle must not lead out of it.
    fs::path file = fs::canonical(root / relative, error);
    if (error || !fs::is_regular_file(file, error)) return std::nullopt;
    // Compares whole path components. With root /app/b, the file /app/b/s/a.wav uses up all of
    // root and is accepted, while /app/b2/a.wav stops at "b" against "b2" and is refused, though
    // it starts with the same characters.
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end()) return std::nullopt;
    return file.string();
}

std::unique_ptr<DesktopNotificationService> makeDesktopNotificationService(
    std::string applicationId, std::string displayName, std::string bundleDirectory) {
    return std::make_unique<LibnotifyService>(std::move(applicationId), std::move(displayName),
                                              std::move(bundleDirectory));
}

}  // namespace pendra::desktop
