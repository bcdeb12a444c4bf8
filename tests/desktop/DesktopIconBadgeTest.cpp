/*
 * Tests the number shown on the application's launcher icon, both as a signal on the session bus
 * and as a file kept for the next launch. A listener with its own bus connection records the
 * signals while the main loop turns, and the tests compare the whole record with the expected
 * updates. The listener has to exist before a badge sends anything, because signals are not
 * repeated for late subscribers. Further tests take away the bus or the folder and check that the
 * other half still works.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/desktop/DesktopIconBadge.h"

namespace pendra::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "org.example.Game";

// The defaults stay in place for whatever a signal lacks. A count of -1 therefore marks a signal
// without a usable count, which equals none of the expected updates.
struct Update {
    std::string path;
    std::string uri;
    std::int64_t count = -1;
    bool visible = false;
    bool operator==(const Update&) const = default;
};

// Lets a failed comparison print the updates in readable form.
std::ostream& operator<<(std::ostream& out, const Update& u) {
    return out << u.path << " " << u.uri << " count=" << u.count << " visible=" << u.visible;
}

// Every launcher-entry Update signal on the session bus, as a launcher sees it.
class Listener {
public:
    // Opens a connection of its own instead of sharing the process's one. If that fails, the
    // pointer stays null, the destructor does nothing, and the test has already been marked as
    // failed.
    Listener() {
        GError* error = nullptr;
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            ADD_FAILURE() << "listener: " << error->message;
            g_clear_error(&error);
            return;
        }
        // No sender or path is given, so a signal with a wrong object path is recorded too and
        // shows up in the comparison. Delivery happens in the main context, so nothing arrives
        // until the loop turns.
        subscription_ = g_dbus_connection_signal_subscribe(
            connection_, nullptr, DesktopIconBadge::kInterface, "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Listener::onSignal, this, nullptr);
        // A round trip after the match rule, so the bus has it before anything is sent.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        // What the reply says does not matter. It only shows that the bus has worked through
        // everything sent before it.
        if (reply) g_variant_unref(reply);
        g_clear_error(&error);
    }
    // The subscription holds a bare pointer to this object, so it is ended first, before the
    // connection is closed and released.
    ~Listener() {
        if (!connection_) return;
        g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // A copy would release the same connection a second time, and the signals would still go to
    // the first object.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The first `count` updates; fewer if they do not come within a generous bound.
    std::vector<Update> waitFor(std::size_t count) {
        test::turnUntil([&] { return updates_.size() >= count; });
        // The record is never emptied, so a later call includes the earlier updates. Updates
        // beyond the count are returned as well and make an exact comparison fail.
        return updates_;
    }

private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                         const gchar*, GVariant* parameters, gpointer data) {
        Update update;
        update.path = path;
        // The unpacking below needs exactly this type. A signal of another shape is still
        // recorded, with its path alone.
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) {
            const gchar* uri = nullptr;
            GVariant* properties = nullptr;
            // The address is borrowed from the parameters and must be copied, while the dictionary
            // comes as a new reference that has to be released.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            update.uri = uri;
            g_variant_lookup(properties, "count", "x", &update.count);
            // GLib writes a gboolean, which is as wide as an int. Passing the bool member directly
            // would overwrite the memory after it.
            gboolean visible = FALSE;
            g_variant_lookup(properties, "count-visible", "b", &visible);
            update.visible = visible;
            g_variant_unref(properties);
        }
        static_cast<Listener*>(data)->updates_.push_back(update);
    }

    GDBusConnection* connection_ = nullptr;
    guint subscription_ = 0;
    std::vector<Update> updates_;
};

// A private session bus for the whole suite; the badge and the listener reach it through
// DBUS_SESSION_BUS_ADDRESS.
class DesktopIconBadgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        environment_ = new test::EnvironmentOverride;
        // The variable is cleared first; starting the test bus then sets it to the private
        // address.
        environment_->set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    static void TearDownTestSuite() {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        // Deleted last, because stopping the test bus changes the same variable.
        delete environment_;
    }

    // The update expected for a number. Zero is sent with visible off, any other number with
    // visible on.
    static Update update(std::int64_t count) {
        return {"/org/pendra/LauncherEntry/org_example_Game", "application://org.example.Game.desktop",
                count, count != 0};
    }

    static std::string fileText(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::TemporaryFolder folder;
    // Not made by the fixture, so the badge has to create it when it first saves.
    fs::path directory() const { return folder.path() / "data"; }

private:
    static inline GTestDBus* bus_ = nullptr;
    static inline test::EnvironmentOverride* environment_ = nullptr;
};

TEST_F(DesktopIconBadgeTest, EveryNumberSetIsAnnouncedForTheDesktopFile) {
    Listener listener;
    DesktopIconBadge badge(kAppId, directory());
    EXPECT_EQ(badge.number(), 0);
    // The last number is 1099511627776, which needs more than 32 bits and would be lost in a
    // narrower count.
    const std::int64_t numbers[] = {5, 5, 0, std::int64_t{1} << 40};
    for (auto n : numbers) badge.setNumber(n);
    // Setting the same number again announces it again, for a launcher that missed it.
    EXPECT_EQ(listener.waitFor(4),
              (std::vector<Update>{update(5), update(5), update(0), update(std::int64_t{1} << 40)}));
    EXPECT_EQ(badge.number(), std::int64_t{1} << 40);
}

TEST_F(DesktopIconBadgeTest, NumberSurvivesARestartAndIsAnnouncedAgainAtStart) {
    Listener listener;
    {
        DesktopIconBadge first(kAppId, directory());
        first.setNumber(7);
    }
    EXPECT_EQ(fileText(directory() / DesktopIconBadge::kFileName), "7\n");
    DesktopIconBadge restarted(kAppId, directory());
    EXPECT_EQ(restarted.number(), 7);
    // The first update came from setting the number, the second comes from this call, though the
    // number has not changed.
    restarted.announceStoredNumber();
    EXPECT_EQ(listener.waitFor(2), (std::vector<Update>{update(7), update(7)}));

    // A cleared badge is not announced at start: the next signal is the next number set.
    restarted.setNumber(0);
    DesktopIconBadge cleared(kAppId, directory());
    cleared.announceStoredNumber();
    cleared.setNumber(1);
    // Had the cleared badge been announced, a second update(0) would stand where update(1) is
    // expected.
    EXPECT_EQ(listener.waitFor(4),
              (std::vector<Update>{update(7), update(7), update(0), update(1)}));
}

TEST_F(DesktopIconBadgeTest, UnreadableStoredNumberStartsAtZero) {
    // Spaces around the number and a minus sign are accepted, but text after the digits is not.
    // The last case is larger than a 64-bit integer can hold and counts as unreadable, not as the
    // largest value.
    struct Case {
        const char* text;
        std::int64_t number;
        bool logged;
    } cases[] = {
        {" 42 \n", 42, false},
        {"-3", -3, false},
        {"", 0, true},
        {"abc", 0, true},
        {"12abc", 0, true},
        {"99999999999999999999", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        folder.write(DesktopIconBadge::kFileName, c.text);
        DesktopIconBadge badge(kAppId, folder.path());
        ::testing::internal::CaptureStderr();
        // The capture began after the badge was made, so the message has to come from this call:
        // the file is read when the number is first asked for.
        std::int64_t number = badge.number();
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(log.find("ignoring the unreadable number") != std::string::npos, c.logged) << log;
    }
}

TEST_F(DesktopIconBadgeTest, WithoutASessionBusTheNumberIsKeptAndThatIsLoggedOnce) {
    test::EnvironmentOverride environment;
    // No socket exists at this path, so connecting fails. The override is local, and the private
    // bus address is needed again by the other tests.
    std::string nowhere = "unix:path=" + (folder.path() / "no-bus").string();
    environment.set("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
    ::testing::internal::CaptureStderr();
    {
        DesktopIconBadge badge(kAppId, directory());
        badge.setNumber(4);
        badge.setNumber(5);
        EXPECT_EQ(badge.number(), 5);
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    // The first and the last match are at the same place, so the message is there at most once.
    // The next check rules out that it is not there at all.
    EXPECT_EQ(log.find("no session bus"), log.rfind("no session bus")) << log;
    EXPECT_NE(log.find("Icon badge: no session bus"), std::string::npos) << log;
    // A new badge can know the number only from the file, so saving worked without a bus.
    EXPECT_EQ(DesktopIconBadge(kAppId, directory()).number(), 5);
}

TEST_F(DesktopIconBadgeTest, AFolderThatCannotBeWrittenStillShowsTheNumber) {
    Listener listener;
    // A file where the folder should be: no folder can be made below it, even as root.
    std::ofstream(folder.path() / "blocked") << "x";
    DesktopIconBadge badge(kAppId, folder.path() / "blocked" / "data");
    ::testing::internal::CaptureStderr();
    badge.setNumber(3);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the number is not kept for the next launch"), std::string::npos) << log;
    EXPECT_EQ(badge.number(), 3);
    // The failed save does not hold back the signal.
    EXPECT_EQ(listener.waitFor(1), std::vector<Update>{update(3)});
}

TEST(DesktopIconBadgeNames, ObjectPathIsMadeOfTheApplicationId) {
    // Dots and hyphens become underscores, since a part of a D-Bus object path may hold only
    // letters, digits and underscores. Such a part may not be empty either, so an empty identifier
    // becomes "app".
    struct Case {
        const char* id;
        const char* path;
    } cases[] = {
        {"org.example.Game", "/org/pendra/LauncherEntry/org_example_Game"},
        {"org.example.my-game2", "/org/pendra/LauncherEntry/org_example_my_game2"},
        {"", "/org/pendra/LauncherEntry/app"},
    };
    for (const auto& c : cases) {
        // Only the names are asked for, so neither a bus nor an existing folder is needed.
        DesktopIconBadge badge(c.id, "/nonexistent");
        EXPECT_EQ(badge.objectPath(), c.path);
        EXPECT_TRUE(g_variant_is_object_path(badge.objectPath().c_str())) << c.id;
        // The address keeps the identifier unchanged, hyphens included, because it names the
        // desktop file.
        EXPECT_EQ(badge.appURI(), std::string("application://") + c.id + ".desktop");
    }
}

}  // namespace
}  // namespace pendra::desktop
