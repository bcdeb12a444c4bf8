#pragma once

#include <optional>
#include <string>

// libcanberra's context, kept opaque here.
struct ca_context;

namespace pendra::desktop {

// The desktop's sound theme through libcanberra: one context for the process, named after the
// app and opened on first use, shared by every part that plays short sounds (notifications,
// haptic feedback). Main thread only.
class DesktopSoundTheme {
public:
    // The process's theme; its context is made and opened on the first call that needs it.
    [[nodiscard]] static DesktopSoundTheme& shared();

    ~DesktopSoundTheme();
    DesktopSoundTheme(const DesktopSoundTheme&) = delete;
    DesktopSoundTheme& operator=(const DesktopSoundTheme&) = delete;

    // Why no sound can be played (the context cannot be made or opened), or none when it is
    // open. Opening is tried once; the reason is kept for the rest of the run.
    [[nodiscard]] std::optional<std::string> openError();

    // Plays the theme's sound for an event id (such as "dialog-warning"), `volumeDecibels`
    // louder or softer than the theme's own level; or a sound file. Returns at once; none
    // when the sound is playing, else why not.
    [[nodiscard]] std::optional<std::string> playEvent(const std::string& eventId,
                                                       const std::string& description,
                                                       int volumeDecibels = 0);
    [[nodiscard]] std::optional<std::string> playFile(const std::string& path,
                                                      const std::string& description);

private:
    DesktopSoundTheme() = default;

    ca_context* context_ = nullptr;
    std::optional<std::string> openError_;
    bool tried_ = false;
};

}  // namespace pendra::desktop
