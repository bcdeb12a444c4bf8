/*
 * Plays short sounds through a libcanberra context that is opened once and then reused. Both play
 * methods go through openError first, which opens the context on the first call and afterwards
 * repeats the stored outcome, so a failed opening makes every later play return the same reason.
 */
#include "platform/desktop/DesktopSoundTheme.h"

#include <canberra.h>

#include <string>

#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

DesktopSoundTheme& DesktopSoundTheme::shared() {
    static DesktopSoundTheme theme;
    return theme;
}

DesktopSoundTheme::~DesktopSoundTheme() {
    if (context_) ca_context_destroy(context_);
}

std::optional<std::string> DesktopSoundTheme::openError() {
    if (tried_) return openError_;
    tried_ = true;
    // Kept local until it is open, so a non-null `context_` means a usable one.
    ca_context* context = nullptr;
    int status = ca_context_create(&context);
    if (status == CA_SUCCESS) {
        const auto& options = desktopOptions();
        // Set on the context rather than per sound, so each play call carries the app's name and
        // id. A failure here does not prevent opening.
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, options.displayName.c_str(),
                                CA_PROP_APPLICATION_ID, options.applicationId.c_str(), nullptr);
        status = ca_context_open(context);
    }
    if (status != CA_SUCCESS) {
        // Null when creation itself failed; otherwise the unopened context is released here, as
        // the destructor only knows `context_`.
        if (context) ca_context_destroy(context);
        openError_ = ca_strerror(status);
        return openError_;
    }
    context_ = context;
    return std::nullopt;
}

std::optional<std::string> DesktopSoundTheme::playEvent(const std::string& eventId,
                                                        const std::string& description,
                                                        int volumeDecibels) {
    // Also guarantees that `context_` is not null below.
    if (auto error = openError()) return error;
    // Whole decibels: no decimal separator for the locale to change.
    std::string volume = std::to_string(volumeDecibels);
    // Properties go in as name and value pairs ended by nullptr, with values as text: -6 is passed
    // as "-6".
    int status =
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId.c_str(), CA_PROP_EVENT_DESCRIPTION,
                        description.c_str(), CA_PROP_CANBERRA_VOLUME, volume.c_str(), nullptr);
    if (status != CA_SUCCESS) return std::string(ca_strerror(status));
    return std::nullopt;
}

std::optional<std::string> DesktopSoundTheme::playFile(const std::string& path,
                                                       const std::string& description) {
    if (auto error = openError()) return error;
    // No volume is passed, so the file plays at its own level.
    int status = ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                 CA_PROP_EVENT_DESCRIPTION, description.c_str(), nullptr);
    if (status != CA_SUCCESS) return std::string(ca_strerror(status));
    return std::nullopt;
}

}  // namespace pendra::desktop
