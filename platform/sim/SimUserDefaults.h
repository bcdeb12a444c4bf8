#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"

namespace pendra::sim {

// User defaults kept in memory and written through to one JSON file in a folder. Values are
// kept in the form every store answers (platform/UserDefaultsValue.h). The file is
// read on first use, replaced atomically on synchronize, and left alone while nothing changed,
// so a file that could not be read survives until a new value is written.
class SimUserDefaults : public platform::UserDefaults {
public:
    static constexpr const char* kFileName = "UserDefaults.json";

    explicit SimUserDefaults(std::filesystem::path directory);

    [[nodiscard]] std::optional<Value> objectForKey(const std::string& key) const override;
    // A null value removes the key; values JSON cannot hold (bytes, dates, non-finite
    // numbers) are refused with a log line.
    void setObject(const Value& value, const std::string& key) override;
    void removeObject(const std::string& key) override;
    // False when the store could not be written, or the last change was refused.
    bool synchronize() override;

    // Switches to another folder; values not yet synchronized are dropped.
    void setDirectory(std::filesystem::path directory);
    // Drops the in-memory copy (and unsynchronized changes); the file is read again on next use.
    void reload();
    // Drops the in-memory copy and deletes the store's file.
    void erase();
    [[nodiscard]] std::filesystem::path file() const;

private:
    // Both expect mutex_ to be held.
    Dictionary& values() const;
    [[nodiscard]] std::filesystem::path fileLocked() const;

    mutable std::mutex mutex_;
    std::filesystem::path directory_;
    mutable std::optional<Dictionary> values_;
    bool dirty_ = false;
    bool lastChangeRefused_ = false;
};

// The store behind platform::standardUserDefaults(). Its folder starts as a fresh per-process
// folder under the system temp folder, removed when the process ends.
SimUserDefaults& userDefaults();
void setUserDefaultsDirectory(const std::filesystem::path& directory);
// What a restart of the app sees: the store as last synchronized.
void reloadUserDefaults();
// Back to the per-process folder with an empty store.
void resetUserDefaults();

}  // namespace pendra::sim
