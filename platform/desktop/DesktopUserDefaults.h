#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/UserDefaults.h"

namespace pendra::desktop {

// User defaults in an SQLite database in a folder: one row per key holding the value's
// compact JSON (platform/UserDefaultsValue.h). Every change is written through in its own
// transaction. The database is this user's alone (mode 0600). A database that cannot be read
// is logged, moved aside under a name no earlier copy has, and replaced by an empty one. In a
// folder that cannot be written, the stored values are still read; changes are refused.
class DesktopUserDefaults final : public platform::UserDefaults {
public:
    static constexpr const char* kFileName = "UserDefaults.sqlite";

    explicit DesktopUserDefaults(std::filesystem::path directory);
    ~DesktopUserDefaults() override;
    DesktopUserDefaults(const DesktopUserDefaults&) = delete;
    DesktopUserDefaults& operator=(const DesktopUserDefaults&) = delete;

    [[nodiscard]] std::optional<Value> objectForKey(const std::string& key) const override;
    // A null value removes the key; values JSON cannot hold (bytes, dates, non-finite
    // numbers) are refused with a log line.
    void setObject(const Value& value, const std::string& key) override;
    void removeObject(const std::string& key) override;
    // Whether the last change reached the database.
    bool synchronize() override;

    [[nodiscard]] std::filesystem::path file() const { return directory_ / kFileName; }

private:
    struct native;

    // These expect mutex_ to be held.
    native* database() const;
    void recover(const std::string& reason) const;
    // Stores the JSON text under key, or removes the key when json is null.
    void change(const std::string& key, const std::string* json);

    std::filesystem::path directory_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<native> native_;
    bool lastWriteSucceeded_ = true;
    // An unusable store is reported once, not on every call.
    mutable bool reportedUnavailable_ = false;
};

}  // namespace pendra::desktop
