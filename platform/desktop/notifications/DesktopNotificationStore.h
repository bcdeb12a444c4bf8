#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/UserNotificationCenter.h"

namespace pendra::desktop {

// What the desktop notification centre keeps across launches, in an SQLite database in the
// app's data folder: pending requests (with the date each was added and its next fire date,
// so that interval triggers keep their dates and missed ones are found), delivered
// notifications, the categories and the user's decision on notifications. Records are kept
// as JSON; dates and bytes inside user information come back as dates and bytes. Every
// batch of changes is one transaction: a process killed mid-write loses nothing committed.
// Like the user defaults, the file is this user's alone, a broken one is moved aside and
// replaced, and a folder that cannot be written is still read.
class DesktopNotificationStore {
public:
    static constexpr const char* kFileName = "Notifications.sqlite";

    struct Pending {
        platform::NotificationRequest request;
        // Seconds since 1970.
        double added = 0;
        std::optional<double> nextFire;
        // Position in the centre's lists.
        std::int64_t order = 0;
    };
    struct Delivered {
        platform::DeliveredNotification notification;
        std::int64_t order = 0;
    };
    struct Contents {
        // In list order.
        std::vector<Pending> pending;
        std::vector<Delivered> delivered;
        std::vector<platform::NotificationCategory> categories;
        // None: the user was never asked.
        std::optional<bool> authorized;
    };

    struct PutPending {
        Pending entry;
    };
    struct RemovePending {
        std::vector<std::string> identifiers;
    };
    struct RemoveAllPending {};
    struct SetNextFire {
        std::string identifier;
        std::optional<double> nextFire;
    };
    struct PutDelivered {
        Delivered entry;
    };
    struct RemoveDelivered {
        std::vector<std::string> identifiers;
    };
    struct RemoveAllDelivered {};
    struct SetCategories {
        std::vector<platform::NotificationCategory> categories;
    };
    struct SetAuthorization {
        bool authorized = false;
    };
    using Change =
        std::variant<PutPending, RemovePending, RemoveAllPending, SetNextFire, PutDelivered,
                     RemoveDelivered, RemoveAllDelivered, SetCategories, SetAuthorization>;

    enum class WriteResult {
        Written,
        // Nothing written: the folder cannot be written or the database failed (logged).
        Failed,
        // The database was broken, set aside and replaced by an empty one: the caller should
        // write everything it holds again (replaceAll).
        Replaced,
    };

    explicit DesktopNotificationStore(std::filesystem::path directory);
    ~DesktopNotificationStore();
    DesktopNotificationStore(const DesktopNotificationStore&) = delete;
    DesktopNotificationStore& operator=(const DesktopNotificationStore&) = delete;

    // Everything stored; records that cannot be read are logged and left out.
    [[nodiscard]] Contents load();
    // The changes in order, in one transaction.
    WriteResult write(const std::vector<Change>& changes);
    // The store's whole contents replaced by these, in one transaction.
    WriteResult replaceAll(const Contents& contents);

    [[nodiscard]] std::filesystem::path file() const { return directory_ / kFileName; }

private:
    struct native;

    // These expect mutex_ to be held.
    native* database();
    void recover(const std::string& reason);
    WriteResult run(const std::vector<Change>& changes, bool clearFirst);

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::unique_ptr<native> native_;
    bool reportedUnavailable_ = false;
    bool reportedReadOnly_ = false;
};

// The JSON text a request, a delivered notification or the categories are kept as, and back.
// Exposed for the store's tests.
[[nodiscard]] std::optional<std::string> encodeNotificationRequest(
    const platform::NotificationRequest& request);
[[nodiscard]] std::optional<platform::NotificationRequest> decodeNotificationRequest(
    std::string_view text);
[[nodiscard]] std::optional<std::string> encodeNotificationCategories(
    const std::vector<platform::NotificationCategory>& categories);
[[nodiscard]] std::optional<std::vector<platform::NotificationCategory>>
decodeNotificationCategories(std::string_view text);

}  // namespace pendra::desktop
