// The notification service against a real notification server (dunst on the session bus),
// the confinement of sound files to the bundle, and the region crossings the location monitor
// reports. The dunst checks skip without a display, a session bus or dunst; ctest runs them
// under xvfb-run and dbus-run-session.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/notifications/DesktopBusProbe.h"
#include "platform/desktop/notifications/DesktopNotificationService.h"
#include "platform/desktop/notifications/DesktopRegionCrossings.h"
#include "tests/desktop/TestSupport.h"

namespace pendra::desktop {
namespace {

using test::EnvironmentOverride;
using test::TemporaryFolder;
using test::turnFor;
using test::turnUntil;

// --- Sound files -------------------------------------------------------------------------

TEST(NotificationSoundFile, StaysInsideTheBundle) {
    // The case that climbs out with "../" names the outside folder by its last path component, so
    // it reaches a file that exists only because both folders share a parent. That makes it a test
    // of confinement, not just of a missing file.
    TemporaryFolder outside("pendra-sound-outside");
    TemporaryFolder bundle("pendra-sound-bundle");
    std::filesystem::create_directories(bundle.path() / "www" / "sounds");
    bundle.write("www/sounds/bell.caf", "x");
    bundle.write("chime.wav", "x");
    auto secret = outside.write("secret.wav", "x");
    // One link leads out of the bundle and the next stays within it. Together they tell resolving
    // a link and checking its target apart from refusing links altogether.
    std::filesystem::create_symlink(secret, bundle.path() / "www" / "escape.wav");
    std::filesystem::create_symlink(bundle.path() / "chime.wav",
                                    bundle.path() / "www" / "alias.wav");

    // canonical throws when the file is missing and resolves links on the way, so the expected
    // value stays right even if the temporary folder is itself reached through a link.
    auto inBundle = [&](const std::string& relative) {
        return std::filesystem::canonical(bundle.path() / relative).string();
    };
    struct Case {
        std::string name;
        std::optional<std::string> file;
    };
    // Dots alone are no reason to refuse: www/sounds/../../chime.wav climbs two levels, back to
    // the bundle's root, and is accepted. The absolute name matters because joining an absolute
    // path with std::filesystem drops the left side, which would leave the bundle. A folder, a
    // missing file and an empty name give none as well.
    std::vector<Case> cases = {
        {"www/sounds/bell.caf", inBundle("www/sounds/bell.caf")},
        {"chime.wav", inBundle("chime.wav")},
        {"www/sounds/../../chime.wav", inBundle("chime.wav")},
        {"www/alias.wav", inBundle("chime.wav")},
        {"../" + outside.path().filename().string() + "/secret.wav", std::nullopt},
        {secret.string(), std::nullopt},
        {"www/escape.wav", std::nullopt},
        {"www/sounds", std::nullopt},
        {"www/missing.caf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationSoundFile(bundle.path().string(), c.name), c.file) << c.name;
    }
    // With an empty root a joined name would be relative to the working directory, so even an
    // ordinary name has to give none.
    EXPECT_EQ(notificationSoundFile("", "chime.wav"), std::nullopt);
}

// --- Region crossings --------------------------------------------------------------------

TEST(DesktopRegionCrossings, GreatCircleDistances) {
    // On a sphere of radius 6371 km, one degree along a meridian is 6371000 * pi / 180, about
    // 111195 m.
    EXPECT_NEAR(greatCircleDistance(0, 0, 1, 0), 111195, 5);
    EXPECT_NEAR(greatCircleDistance(48.8566, 2.3522, 51.5074, -0.1278), 343.5e3, 1e3);
    // These points lie 0.2 degree apart across the date line, so 0.2 * 111195 = 22239 m. The plain
    // difference of the longitudes is 359.8 degrees and must not be taken for the way between
    // them.
    EXPECT_NEAR(greatCircleDistance(0, 179.9, 0, -179.9), 22239, 5);
    // Equal points must give zero. A formula that takes the arc cosine of a value rounded to just
    // above 1 would give NaN here.
    EXPECT_DOUBLE_EQ(greatCircleDistance(10, 20, 10, 20), 0);
}

// Latitude comes before longitude, both in degrees, and the radius is in metres.
platform::CircularRegion region(std::string identifier, double latitude, double longitude,
                                double radius) {
    platform::CircularRegion r;
    r.identifier = std::move(identifier);
    r.latitude = latitude;
    r.longitude = longitude;
    r.radius = radius;
    return r;
}

TEST(DesktopRegionCrossings, ReportsCrossingsNotTheStartingSide) {
    using Crossings = std::vector<std::pair<std::string, bool>>;
    DesktopRegionCrossings crossings;
    // About 111 m per 0.001 degree of latitude.
    crossings.watch({region("home", 0, 0, 200), region("work", 0.01, 0, 200)});
    // The first fix after watching only settles on which side of each region the device is. Being
    // inside home is not reported as an entry.
    EXPECT_EQ(crossings.locate(0, 0), Crossings{});  // starts inside home, outside work
    // About 111 m from the centre of home, still within its 200 m, so no side changes.
    EXPECT_EQ(crossings.locate(0.001, 0), Crossings{});
    // About 1112 m from home and at the centre of work: one fix yields two crossings, in the order
    // the regions were watched.
    EXPECT_EQ(crossings.locate(0.01, 0), (Crossings{{"home", false}, {"work", true}}));
    EXPECT_EQ(crossings.locate(0.0101, 0), Crossings{});

    // Watching again keeps what is known of an unchanged region; a moved one starts afresh.
    crossings.watch({region("work", 0.01, 0, 200), region("home", 0, 0.5, 200)});
    // Work is still known as inside, so leaving it is reported. The moved home contains this
    // point, but this is its first fix since the move, so nothing is said about it.
    EXPECT_EQ(crossings.locate(0, 0.5), (Crossings{{"work", false}}));
    // Work now comes first because the second watch listed it first.
    EXPECT_EQ(crossings.locate(0.01, 0), (Crossings{{"work", true}, {"home", false}}));

    crossings.watch({});
    // The last fix was inside work and this one is about 1112 m from it, so a region still being
    // watched would report an exit here.
    EXPECT_EQ(crossings.locate(0, 0), Crossings{});
}

// --- GeoClue on a bus ----------------------------------------------------------------------

constexpr const char* kGeoClueXml = R"(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
  </interface>
</node>)";

// A location service of GeoClue's shape on the test's bus: one client, locations the test
// makes up.
struct FakeGeoClue {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    // The id of the request for the bus name, zero as long as none was made.
    guint name = 0;
    // Registration ids of the exported objects: the manager, the client, then one for each
    // location made up.
    std::vector<guint> objects;
    // Set from a callback of the main loop, so it stays false until the test turns the loop.
    bool owned = false;
    std::string desktopId;
    // Optional so that a threshold never written differs from one written as zero.
    std::optional<guint32> threshold;
    bool started = false;
    // Latitude and longitude pairs. The entry at index 0 is exported under the path ending in 1,
    // the next under 2, and so on.
    std::vector<std::pair<double, double>> locations;

    // GetClient hands out this path and LocationUpdated is sent from it; the two must agree for a
    // client listening on the path it was given.
    static constexpr const char* kClient = "/org/freedesktop/GeoClue2/Client/1";

    // The objects are exported before the name is requested, so whoever sees the name on the bus
    // finds them in place. If the connection or the XML fails, the constructor returns early,
    // owned stays false and the test's wait for it fails.
    explicit FakeGeoClue(const std::string& address) {
        bus = connectToBus(address);
        node = g_dbus_node_info_new_for_xml(kGeoClueXml, nullptr);
        if (!bus || !node) return;
        registerObject("/org/freedesktop/GeoClue2/Manager", 0);
        registerObject(kClient, 1);
        // The callback gets a bare pointer to this object, so the object must neither move nor go
        // away while the name is held.
        name = g_bus_own_name_on_connection(
            bus, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<FakeGeoClue*>(data)->owned = true;
            },
            nullptr, this, nullptr);
    }

    // The connection is released last because unregistering needs it. The objects are unregistered
    // here because their handlers hold a bare pointer to this struct. After an early return from
    // the constructor the id is zero and the list empty, so those steps do nothing.
    ~FakeGeoClue() {
        if (name) g_bus_unown_name(name);
        for (guint object : objects) g_dbus_connection_unregister_object(bus, object);
        if (node) g_dbus_node_info_unref(node);
        if (bus) g_object_unref(bus);
    }

    // The interface number is the position in kGeoClueXml: 0 for the manager, 1 for the client, 2
    // for a location. Reordering the XML would break the callers. One set of handlers serves all
    // three kinds.
    void registerObject(const std::string& path, int interface) {
        static const GDBusInterfaceVTable vtable = {&FakeGeoClue::onCall, &FakeGeoClue::onGet,
                                                    &FakeGeoClue::onSet, {}};
        objects.push_back(g_dbus_connection_register_object(
            bus, path.c_str(), node->interfaces[interface], &vtable, this, nullptr, nullptr));
    }

    // Makes up a location and tells the client about it.
    void moveTo(double latitude, double longitude) {
        // Stored before the path is built, so the new size is the number of this location: the
        // first one ends in 1.
        locations.emplace_back(latitude, longitude);
        std::string path = "/org/freedesktop/GeoClue2/Location/" + std::to_string(locations.size());
        // Exported before the signal goes out, because the receiver gets just the path and has to
        // read the coordinates from the object behind it.
        registerObject(path, 2);
        // With no destination the signal is broadcast. The old location is given as "/", a valid
        // object path that names no location.
        g_dbus_connection_emit_signal(bus, nullptr, kClient, "org.freedesktop.GeoClue2.Client",
                                      "LocationUpdated", g_variant_new("(oo)", "/", path.c_str()),
                                      nullptr);
    }

    // Dispatches on the method name alone. GDBus turns away methods the XML does not declare, so
    // GetClient, Start and Stop are the ones to expect.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        if (g_strcmp0(method, "GetClient") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClient));
            return;
        }
        // Like GeoClue, no start before the app has said who it is.
        if (g_strcmp0(method, "Start") == 0 && self->desktopId.empty()) {
            // The refusal leaves started as it was, so a monitor that calls Start before setting
            // its desktop id never satisfies the test's wait.
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.AccessDenied", "no desktop id");
            return;
        }
        // Only Start and Stop get this far, so anything but Start means stopped. Both are answered
        // with an empty reply.
        self->started = g_strcmp0(method, "Start") == 0;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Finds the location by the number at the end of the object path: ".../Location/2" gives index
    // 2 and so locations[1]. A last part that is not a number parses as 0, which counts as no
    // location and reads as 0.0, as does a number past the end.
    static GVariant* onGet(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                           const gchar* property, GError**, gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        const char* digits = std::strrchr(path, '/');
        std::size_t index = digits ? std::strtoul(digits + 1, nullptr, 10) : 0;
        if (index == 0 || index > self->locations.size()) return g_variant_new_double(0);
        const auto& [latitude, longitude] = self->locations[index - 1];
        return g_variant_new_double(g_strcmp0(property, "Latitude") == 0 ? latitude : longitude);
    }

    // Keeps the two properties the test checks and accepts the others without storing them.
    // Returning TRUE tells GDBus that the write succeeded; FALSE would require an error to be set.
    static gboolean onSet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GVariant* value, GError**, gpointer data) {
        auto* self = static_cast<FakeGeoClue*>(data);
        if (g_strcmp0(property, "DesktopId") == 0) {
            self->desktopId = g_variant_get_string(value, nullptr);
        } else if (g_strcmp0(property, "DistanceThreshold") == 0) {
            self->threshold = g_variant_get_uint32(value);
        }
        return TRUE;
    }
};

TEST(DesktopRegionMonitorOnABus, ReportsCrossingsFromTheLocationService) {
    auto address = sessionBusAddress();
    if (!address) GTEST_SKIP() << "no session bus";
    // The session bus stands in for the system bus.
    EnvironmentOverride environment;
    // Must be set before the monitor is made, since GeoClue is looked for on the system bus.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", address->c_str());
    FakeGeoClue geoclue(*address);
    // The name is granted asynchronously. Without this wait the monitor could look for the service
    // before it is there.
    ASSERT_TRUE(turnUntil([&] { return geoclue.owned; }));

    auto monitor = makeDesktopRegionMonitor("org.pendra.RegionTest");
    ASSERT_TRUE(monitor->available());
    std::vector<std::pair<std::string, bool>> crossings;
    // The centres are 0.01 degree of latitude apart, about 1112 m, so the centre of home also lies
    // within the park's 2000 m.
    monitor->monitor({region("home", 52.52, 13.405, 400), region("park", 52.53, 13.405, 2000)},
                     [&](const std::string& identifier, bool entered) {
                         crossings.emplace_back(identifier, entered);
                     });
    ASSERT_TRUE(turnUntil([&] { return geoclue.started; }));
    EXPECT_EQ(geoclue.desktopId, "org.pendra.RegionTest");
    EXPECT_EQ(geoclue.threshold, std::optional<guint32>(100));

    using Crossings = std::vector<std::pair<std::string, bool>>;
    geoclue.moveTo(52.52, 13.405);  // inside both: where they start
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // to give a wrong report the chance to arrive.
    turnFor(std::chrono::milliseconds(200));
    EXPECT_EQ(crossings, Crossings{});
    geoclue.moveTo(52.5, 13.405);   // about 2.2 km south: out of home, out of the park
    // About 2224 m from home's centre and 3336 m from the park's, beyond 400 m and 2000 m. Waiting
    // for both exits keeps them apart from the entries that follow.
    ASSERT_TRUE(turnUntil([&] { return crossings.size() == 2; }));
    geoclue.moveTo(52.5201, 13.405);
    // About 11 m from home's centre and 1101 m from the park's, so both are entered again.
    ASSERT_TRUE(turnUntil([&] { return crossings.size() == 4; }));
    EXPECT_EQ(crossings,
              (Crossings{{"home", false}, {"park", false}, {"home", true}, {"park", true}}));

    // Watching nothing stops the client.
    monitor->monitor({}, [&](const std::string&, bool) {});
    // Stop travels over the bus and is handled on this loop, so the flag changes only once the
    // loop has turned.
    EXPECT_TRUE(turnUntil([&] { return !geoclue.started; }));
}

// --- Without a bus -----------------------------------------------------------------------

TEST(DesktopNotificationServiceNoBus, NotAvailableAndQuick) {
    EnvironmentOverride environment;
    TemporaryFolder folder;
    // A well-formed address with no socket behind it, so connecting fails because nothing listens
    // and not because the address cannot be parsed.
    std::string nowhere = "unix:path=" + (folder.path() / "no-bus").string();
    environment.set("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str());
    auto started = std::chrono::steady_clock::now();
    auto service =
        makeDesktopNotificationService("org.pendra.Test", "Test", folder.path().string());
    EXPECT_FALSE(service->available());
    auto monitor = makeDesktopRegionMonitor("org.pendra.Test");
    EXPECT_FALSE(monitor->available());
    bool called = false;
    monitor->monitor({region("home", 0, 0, 100)}, [&](const std::string&, bool) { called = true; });
    // The time covers making both objects, asking both whether they are available and starting to
    // monitor. A call that waited out a long bus timeout would show up here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    // With the variable gone, GLib may look for a socket called bus in XDG_RUNTIME_DIR. Pointing
    // that at the empty folder keeps the machine's real session bus from being found.
    environment.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    environment.set("XDG_RUNTIME_DIR", folder.path().c_str());
    EXPECT_FALSE(service->available());
    EXPECT_FALSE(called);
}

// --- Against dunst -----------------------------------------------------------------------

// What dunstctl prints, or none when it fails.
std::optional<std::string> dunstctl(const std::vector<std::string>& arguments) {
    // The spawn call wants writable, null-terminated arguments. The pointers lead into program and
    // copies, so neither may change until the call has returned.
    std::vector<char*> argv;
    std::string program = "dunstctl";
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    // Blocks until dunstctl has exited; the main loop does not turn meanwhile, so callbacks caused
    // by the command run only in a later wait.
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, &status, nullptr)) {
        return std::nullopt;
    }
    std::string text = out ? out : "";
    g_free(out);
    // A non-zero exit counts as failure even if something was printed.
    if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return text;
}

bool onPath(const char* program) {
    gchar* found = g_find_program_in_path(program);
    bool present = found != nullptr;
    g_free(found);
    return present;
}

// A failed call gives -1, so a dunstctl that cannot reach the server never passes for an empty
// screen.
int displayedCount() {
    auto text = dunstctl({"count", "displayed"});
    return text ? std::atoi(text->c_str()) : -1;
}

// The notifications dunst has closed, as its history prints them, newest first.
std::string history() { return dunstctl({"history"}).value_or(""); }

// Searches depth first, testing a widget before its children, and returns the first match or null.
// Children that GTK builds inside composite widgets are visited too. The root must not be null.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findWidget(child, match)) return found;
    }
    return nullptr;
}

// A button that holds a widget in place of text has a null label, which must be ruled out before
// the comparison with a std::string.
GtkWidget* buttonLabelled(GtkWidget* window, const std::string& label) {
    return findWidget(window, [&](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
               label == gtk_button_get_label(GTK_BUTTON(widget));
    });
}

GtkWidget* toplevelTitled(const std::string& title) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // The list model hands out a new reference. It is dropped at once because GTK itself keeps
        // its toplevels alive, so callers get a borrowed pointer that is good only until the
        // window is destroyed.
        g_object_unref(window);
        const char* current = gtk_window_get_title(GTK_WINDOW(window));
        // Hidden windows are passed over, so a window that was closed but not yet freed does not
        // count as open.
        if (current && title == current && gtk_widget_get_visible(window)) return window;
    }
    return nullptr;
}

// One call of the response handler, kept for the tests to compare. The text is none when the
// action did not ask for any.
struct Response {
    std::string identifier;
    std::string action;
    std::optional<std::string> text;
};

// One dunst serves the whole suite, while each test gets its own service and list of responses.
// Setup of the suite leaves the reason for skipping in skip_, and an empty string lets the tests
// run.
class DesktopNotificationServiceDunst : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static state outlives a run of the suite, so a reason left by an earlier round must not
        // carry over into a repeated one.
        skip_.clear();
        if (!std::getenv("DISPLAY")) {
            skip_ = "no display";
        } else if (!sessionBusAddress()) {
            skip_ = "no session bus";
        } else if (!onPath("dunst") || !onPath("dunstctl")) {
            skip_ = "no dunst";
        }
        // Returning here leaves the folder null and the process id zero, which the teardown of the
        // suite copes with.
        if (!skip_.empty()) return;
        // Comes after the check for a display because gtk_init ends the process when it cannot
        // open one.
        if (!gtk_is_initialized()) gtk_init();
        folder_ = new TemporaryFolder("pendra-dunst");
        // dunst's context menu runs this in place of dmenu: it picks the line of the action
        // whose label the test wrote to "choice".
        auto picker =
            folder_->write("pick.sh", "#!/bin/sh\ngrep -m1 -F -- \"$(cat '" +
                                          (folder_->path() / "choice").string() + "')\"\n");
        // dunst runs the picker as a program, so the file needs permission to execute.
        std::filesystem::permissions(picker, std::filesystem::perms::owner_all);
        auto config = folder_->write("dunstrc", "[global]\n    dmenu = " + picker.string() +
                                                    "\n    timeout = 0\n");
        std::vector<std::string> arguments = {"dunst", "-config", config.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        GPid pid = 0;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the process as a child of the test, so the suite's
        // teardown can wait for it by id.
        if (!g_spawn_async(
                nullptr, argv.data(), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid, nullptr)) {
            skip_ = "dunst did not start";
            return;
        }
        // Recorded before the wait for the name, so that a dunst which never becomes ready is
        // still stopped at the end.
        dunst_ = pid;
        GDBusConnection* bus = connectToBus(*sessionBusAddress());
        // A started process is not yet a ready server. GetNameOwner fails while nobody owns the
        // notification name, so the call is repeated until it answers.
        bool owned = bus && turnUntil([&] {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetNameOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
            return reply != nullptr;
        });
        if (bus) g_object_unref(bus);
        if (!owned) skip_ = "dunst did not take the notification name";
    }

    static void TearDownTestSuite() {
        if (dunst_) {
            // Waiting after the signal collects the child, so no zombie is left, and dunst has
            // exited before the folder with its configuration is deleted.
            kill(dunst_, SIGTERM);
            waitpid(dunst_, nullptr, 0);
            g_spawn_close_pid(dunst_);
            dunst_ = 0;
        }
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        // The skip leaves this method at once, so service_ stays null. TearDown runs all the same
        // and has to cope with that.
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        // The tests compare exact counts of displayed notifications, so each must begin with an
        // empty screen.
        dunstctl({"close-all"});
        service_ = makeDesktopNotificationService("org.pendra.NotifyTest", "Notify Test",
                                                  folder_->path().string());
        service_->setResponseHandler([this](const std::string& identifier,
                                            const std::string& action,
                                            std::optional<std::string> text) {
            responses_.push_back({identifier, action, std::move(text)});
        });
        ASSERT_TRUE(service_->available());
    }

    void TearDown() override {
        // The response handler holds a pointer to this fixture and writes to responses_, which is
        // declared after service_ and so would be destroyed before it. Resetting the service here
        // ends it while the list still exists.
        service_.reset();
        if (skip_.empty()) dunstctl({"close-all"});
    }

    // The picker reads this file when dunst opens its menu, so the label has to be written before
    // the context command.
    static void choose(const std::string& label) { folder_->write("choice", label); }

    // The body carries markup characters on purpose, so that a test can check they arrive as text.
    static platform::DeliveredNotification notification(const std::string& identifier,
                                                        const std::string& title) {
        platform::DeliveredNotification delivered;
        delivered.request.identifier = identifier;
        delivered.request.content.title = title;
        delivered.request.content.subtitle = "Sub";
        delivered.request.content.body = "Body <b>&</b>";
        return delivered;
    }

    // One plain action and one that asks for text. The option makes dismissals count as responses,
    // which a notification shown without this category does not report.
    static platform::NotificationCategory replies() {
        platform::NotificationCategory category;
        category.identifier = "replies";
        category.options = platform::kNotificationCategoryCustomDismissAction;
        platform::NotificationAction snooze;
        snooze.identifier = "snooze";
        snooze.title = "Snooze";
        platform::NotificationAction reply;
        reply.identifier = "reply";
        reply.title = "Reply";
        reply.textInput = true;
        reply.textInputButtonTitle = "Send it";
        reply.textInputPlaceholder = "Say something";
        category.actions = {snooze, reply};
        return category;
    }

    // Accepts more than asked for, so a surplus response does not stall the wait. Tests that need
    // an exact number check the size afterwards.
    bool waitForResponses(std::size_t count) {
        return turnUntil([&] { return responses_.size() >= count; });
    }

    // Each try starts a dunstctl process, between turns of the loop that let the service do its
    // own work.
    bool waitForDisplayed(int count) {
        return turnUntil([&] { return displayedCount() == count; });
    }

    static inline std::string skip_;
    static inline TemporaryFolder* folder_ = nullptr;
    static inline GPid dunst_ = 0;
    std::unique_ptr<DesktopNotificationService> service_;
    std::vector<Response> responses_;
};

TEST_F(DesktopNotificationServiceDunst, ShowsTextsImageAndAppOnTheServer) {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f,
        0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
        0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed along because the data contains zero bytes, at which a plain C string
    // would end.
    auto image =
        folder_->write("picture.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
    auto text = folder_->write("notes.txt", "not an image");
    auto delivered = notification("1", "Hello");
    // The text file comes first, so the image is shown only if attachments are chosen by being
    // images and not by position.
    delivered.request.content.attachments = {{"notes", "file://" + text.string()},
                                             {"picture", "file://" + image.string()}};
    service_->show(delivered, nullptr);
    ASSERT_TRUE(waitForDisplayed(1));
    // Showing the identifier again replaces it rather than adding a second one.
    delivered.request.content.title = "Hello again";
    service_->show(delivered, nullptr);
    // The count is already 1, so waiting for that value would return at once. The fixed time lets
    // a wrongly added second notification appear.
    turnFor(std::chrono::milliseconds(300));
    EXPECT_EQ(displayedCount(), 1);

    // The history lists closed notifications only, so this one has to be closed before its texts
    // can be read there.
    dunstctl({"close"});
    ASSERT_TRUE(waitForDisplayed(0));
    std::string closed = history();
    EXPECT_NE(closed.find("\"Hello again\""), std::string::npos) << closed;
    // The quotes make this match the whole title, so "Hello again" does not count as "Hello".
    EXPECT_EQ(closed.find("\"Hello\""), std::string::npos) << closed;
    // The body is subtitle and body, its markup characters shown as text.
    EXPECT_NE(closed.find("Sub\\nBody &lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos) << closed;
    EXPECT_NE(closed.find("Notify Test"), std::string::npos) << closed;
    EXPECT_NE(closed.find(image.string()), std::string::npos) << closed;
    // Without the category's dismiss option a dismissal is not reported.
    turnFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(responses_.empty());

    // Broken UTF-8 from a page still shows, with the broken bytes replaced.
    auto broken = notification("2", "Broken \xC3 title");
    auto category = replies();
    // FF never occurs in UTF-8. D-Bus strings must be valid UTF-8, so a bad label could cost the
    // whole notification just as a bad title could.
    category.actions[0].title = "Snooze \xFF";
    service_->show(broken, &category);
    ASSERT_TRUE(waitForDisplayed(1));
    dunstctl({"close"});
    ASSERT_TRUE(waitForDisplayed(0));
    closed = history();
    // EF BF BD is the replacement character U+FFFD in UTF-8, standing where the lone C3 was.
    EXPECT_NE(closed.find("Broken \xEF\xBF\xBD title"), std::string::npos) << closed;
}

TEST_F(DesktopNotificationServiceDunst, ActionsDismissalAndWithdrawal) {
    auto category = replies();
    choose("Snooze");
    service_->show(notification("7", "Wake up"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    ASSERT_TRUE(dunstctl({"context"}));
    ASSERT_TRUE(waitForResponses(1));
    EXPECT_EQ(responses_[0].identifier, "7");
    EXPECT_EQ(responses_[0].action, "snooze");
    EXPECT_EQ(responses_[0].text, std::nullopt);
    // The user acted on it: it is gone, and its going is no dismissal.
    EXPECT_TRUE(waitForDisplayed(0));
    turnFor(std::chrono::milliseconds(300));
    EXPECT_EQ(responses_.size(), 1U);

    service_->show(notification("8", "Body click"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    // The 0 is the position of the notification on the screen, not the number of an action. dunst
    // invokes the default action, as a click on the body would.
    ASSERT_TRUE(dunstctl({"action", "0"}));
    ASSERT_TRUE(waitForResponses(2));
    EXPECT_EQ(responses_[1].identifier, "8");
    EXPECT_EQ(responses_[1].action, platform::kNotificationDefaultActionIdentifier);

    service_->show(notification("9", "Dismiss me"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    // Closing through dunst counts as the user's dismissal, and this category asks to hear of it.
    dunstctl({"close"});
    ASSERT_TRUE(waitForResponses(3));
    EXPECT_EQ(responses_[2].identifier, "9");
    EXPECT_EQ(responses_[2].action, platform::kNotificationDismissActionIdentifier);

    service_->show(notification("10", "Withdrawn"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    // A withdrawal by the app also closes the notification but must not come back as a dismissal,
    // although the category reports those. An identifier that was never shown is ignored.
    service_->withdraw("10");
    service_->withdraw("unknown");
    EXPECT_TRUE(waitForDisplayed(0));
    turnFor(std::chrono::milliseconds(300));
    EXPECT_EQ(responses_.size(), 3U);
}

TEST_F(DesktopNotificationServiceDunst, TextInputActionAsksInAWindow) {
    auto category = replies();
    choose("Reply");
    service_->show(notification("3", "Message"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    ASSERT_TRUE(dunstctl({"context"}));
    GtkWidget* window = nullptr;
    // The wait assigns window as it looks, so the pointer is set once the assertion has passed.
    ASSERT_TRUE(turnUntil([&] { return (window = toplevelTitled("Reply")) != nullptr; }));
    GtkWidget* entry = findWidget(window, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "Say something");
    // Choosing the action only opens the window; the response has to wait for the text.
    EXPECT_TRUE(responses_.empty());
    gtk_editable_set_text(GTK_EDITABLE(entry), "On my way");
    GtkWidget* send = buttonLabelled(window, "Send it");
    ASSERT_NE(send, nullptr);
    g_signal_emit_by_name(send, "clicked");
    ASSERT_TRUE(waitForResponses(1));
    EXPECT_EQ(responses_[0].identifier, "3");
    EXPECT_EQ(responses_[0].action, "reply");
    EXPECT_EQ(responses_[0].text, std::optional<std::string>("On my way"));

    // Closing the window sends nothing.
    service_->show(notification("4", "Message"), &category);
    ASSERT_TRUE(waitForDisplayed(1));
    ASSERT_TRUE(dunstctl({"context"}));
    // The search goes by title alone, so it relies on the first reply window having gone once its
    // text was sent.
    ASSERT_TRUE(turnUntil([&] { return (window = toplevelTitled("Reply")) != nullptr; }));
    // Works like the window's close button. The window may be destroyed by it, so the pointer is
    // not used afterwards.
    gtk_window_close(GTK_WINDOW(window));
    turnFor(std::chrono::milliseconds(300));
    EXPECT_EQ(responses_.size(), 1U);
    EXPECT_EQ(toplevelTitled("Reply"), nullptr);
}

TEST_F(DesktopNotificationServiceDunst, PermissionPromptAnswers) {
    // The app's name stands in curly quotes, and the title must match exactly for the window to be
    // found.
    const std::string title = "Allow \u201cNotify\u201d to show notifications?";
    std::vector<bool> answers;
    service_->askPermission("Notify", [&](bool allowed) { answers.push_back(allowed); });
    GtkWidget* window = nullptr;
    ASSERT_TRUE(turnUntil([&] { return (window = toplevelTitled(title)) != nullptr; }));
    ASSERT_NE(buttonLabelled(window, "Don't Allow"), nullptr);
    g_signal_emit_by_name(buttonLabelled(window, "Allow"), "clicked");
    ASSERT_TRUE(turnUntil([&] { return answers.size() == 1; }));

    service_->askPermission("Notify", [&](bool allowed) { answers.push_back(allowed); });
    ASSERT_TRUE(turnUntil([&] { return (window = toplevelTitled(title)) != nullptr; }));
    // Closing the prompt without choosing still has to answer, and the answer is no. A caller left
    // without one would wait forever.
    gtk_window_close(GTK_WINDOW(window));
    ASSERT_TRUE(turnUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST_F(DesktopNotificationServiceDunst, SoundsOutsideTheBundleAreRefusedAndFailuresOnlyLog) {
    // The file exists, so the name resolves inside the bundle, but its content cannot be played.
    folder_->write("bell.wav", "not really a sound");
    struct Case {
        const char* identifier;
        platform::NotificationSound sound;
    };
    // No sound card here: the default and the bundle's sound are tried and their failure
    // logged; the one outside the bundle is never tried.
    std::vector<Case> cases = {{"5", {true, ""}},
                               {"6", {false, "bell.wav"}},
                               {"11", {false, "../../etc/passwd"}}};
    ::testing::internal::CaptureStderr();
    // Output is already being captured at this point because the refusal may be logged while show
    // is still running.
    for (const auto& c : cases) {
        auto delivered = notification(c.identifier, std::string("Sound ") + c.identifier);
        delivered.request.content.sound = c.sound;
        service_->show(delivered, nullptr);
    }
    // The result is kept and checked only after the capture has ended. A fatal assertion here
    // would leave the test with stderr still captured.
    bool shown = waitForDisplayed(3);
    std::string log = ::testing::internal::GetCapturedStderr();
    // All three notifications appear, so neither a refused sound nor one that fails to play holds
    // back the notification itself.
    EXPECT_TRUE(shown);
    EXPECT_NE(log.find("Notification sound not found in the app: ../../etc/passwd"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace pendra::desktop
