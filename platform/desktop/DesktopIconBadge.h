#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pendra::desktop {

// The number on the app's icon, as the desktop's launchers show it: announced with the
// launcher-entry signal (com.canonical.Unity.LauncherEntry.Update) on the session bus for the
// app's .desktop file, and kept in a small file of its own in the data folder so it survives
// a restart. Without a session bus the number is still kept; that is logged once. Main
// thread only.
class DesktopIconBadge {
public:
    static constexpr const char* kFileName = "IconBadgeNumber";
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

    // applicationId names the .desktop file; the number is kept in directory.
    DesktopIconBadge(std::string applicationId, std::filesystem::path directory);
    ~DesktopIconBadge();
    DesktopIconBadge(const DesktopIconBadge&) = delete;
    DesktopIconBadge& operator=(const DesktopIconBadge&) = delete;

    // The stored number; 0 when none was stored or the file cannot be read.
    [[nodiscard]] std::int64_t number();
    // Stores the number and announces it, also when it did not change.
    void setNumber(std::int64_t number);
    // Announces the stored number unless it is 0. Launchers drop an app's badge when the app
    // leaves the bus, so a new launch announces it again.
    void announceStoredNumber();

    // "application://<applicationId>.desktop".
    [[nodiscard]] std::string appURI() const;
    // The object path the signal is sent from: /org/pendra/LauncherEntry/<id as a path element>.
    [[nodiscard]] std::string objectPath() const;
    [[nodiscard]] std::filesystem::path file() const { return directory_ / kFileName; }

private:
    struct native;

    void announce(std::int64_t number);

    std::string applicationId_;
    std::filesystem::path directory_;
    std::unique_ptr<native> native_;
};

// The app's badge, for the desktop options (created on first use).
[[nodiscard]] DesktopIconBadge& iconBadge();

}  // namespace pendra::desktop
