/*
 * Watches circular regions through the GeoClue location service on the system bus and tells a
 * handler when the user enters or leaves one. A call to monitor stores the regions and handler,
 * asks GeoClue for a client if there is none yet, then sets its properties and starts it. Each
 * LocationUpdated signal names a location object, whose coordinates are read and passed to
 * DesktopRegionCrossings, which compares them with what it last knew of each region. The bus work
 * is asynchronous and its callbacks share the monitor's members without a lock, so calls and
 * callbacks must run on one thread, with a running GLib main loop.
 */
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "platform/SystemLog.h"
#include "platform/desktop/notifications/DesktopBusProbe.h"
#include "platform/desktop/notifications/DesktopNotificationService.h"
#include "platform/desktop/notifications/DesktopRegionCrossings.h"

namespace pendra::desktop {

namespace {

constexpr double kEarthRadiusMetres = 6371008.8;
constexpr const char* kGeoClue = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// GeoClue's accuracy levels: regions of a few hundred metres need the exact one.
constexpr guint32 kAccuracyExact = 8;
// Updates closer together than this are not needed: a fraction of the smallest region.
constexpr double kThresholdShare = 0.25;
constexpr double kLargestThresholdMetres = 1000;

void writeLog(const std::string& line) { platform::systemLog().write(line); }

// Compares doubles exactly: a region moved or resized by any amount counts as new, so its old
// inside state is not carried over.
bool sameGeometry(const platform::CircularRegion& a, const platform::CircularRegion& b) {
    return a.identifier == b.identifier && a.latitude == b.latitude &&
           a.longitude == b.longitude && a.radius == b.radius;
}

// The client moves through three stages: none, requested, and known by its path. Once known, the
// path is kept through Stop, so watching again needs only a new Start.
class GeoClueRegionMonitor final : public DesktopRegionMonitor {
public:
    explicit GeoClueRegionMonitor(std::string applicationId)
        : applicationId_(std::move(applicationId)), cancellable_(g_cancellable_new()) {}

    ~GeoClueRegionMonitor() override {
        // Pending calls that carry this object finish later with a cancelled error, after it is
        // gone. Their callbacks must check for that error before touching their data pointer.
        g_cancellable_cancel(cancellable_);
        // Closing the private connection ends the client on GeoClue's side too.
        if (bus_) {
            if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
            g_object_unref(bus_);
        }
        g_object_unref(cancellable_);
    }

    GeoClueRegionMonitor(const GeoClueRegionMonitor&) = delete;
    GeoClueRegionMonitor& operator=(const GeoClueRegionMonitor&) = delete;

    bool available() override {
        if (!probed_) {
            // Set before probing, so the answer is found once and kept, failure included, and the
            // log line is written at most once.
            probed_ = true;
            if (auto address = systemBusAddress()) bus_ = connectToBus(*address);
            available_ = bus_ && busNameReachable(bus_, kGeoClue);
            if (!available_) {
                writeLog("No location service on the system bus: region triggers do not fire.");
            }
        }
        return available_;
    }

    void monitor(
        std::vector<platform::CircularRegion> regions,
        std::function<void(const std::string& identifier, bool entered)> handler) override {
        // Regions and handler are stored before any early return, because onClient and located
        // read them from the members when a reply comes later.
        crossings_.watch(std::move(regions));
        handler_ = std::move(handler);
        if (!available()) return;
        if (crossings_.regions().empty()) {
            // A null callback means no reply is awaited.
            if (started_) callClient("Stop", nullptr);
            started_ = false;
            return;
        }
        if (clientPath_.empty()) {
            // While a request is under way, further calls only replace the stored regions.
            // onClient configures the client with whatever is stored when the reply arrives.
            if (!requested_) requestClient();
            return;
        }
        configureAndStart();
    }

private:
    void requestClient() {
        requested_ = true;
        g_dbus_connection_call(bus_, kGeoClue, kManagerPath, kManagerInterface, "GetClient",
                               nullptr, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                               cancellable_, &GeoClueRegionMonitor::onClient, this);
    }

    static void onClient(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            // On cancellation the object may already be destroyed, so data is used only once this
            // is ruled out.
            bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled) {
                writeLog(std::string("The location service gave no client: ") + error->message);
                // Lets the next call to monitor ask for a client again.
                static_cast<GeoClueRegionMonitor*>(data)->requested_ = false;
            }
            g_error_free(error);
            return;
        }
        auto* self = static_cast<GeoClueRegionMonitor*>(data);
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // The path is borrowed from the reply, so it is copied before the reply is released.
        self->clientPath_ = path;
        g_variant_unref(reply);
        // Subscribed before Start is sent, so that the first location is not missed.
        self->subscription_ = g_dbus_connection_signal_subscribe(
            self->bus_, kGeoClue, kClientInterface, "LocationUpdated", self->clientPath_.c_str(),
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &GeoClueRegionMonitor::onLocationUpdated, self,
            nullptr);
        // The regions may have been emptied while the request was under way; then the client is
        // kept but not started.
        if (!self->crossings_.regions().empty()) self->configureAndStart();
    }

    // Messages on one connection arrive in order, so the properties are set before Start.
    void configureAndStart() {
        // Starts at 4000 m (1000 / 0.25), the radius beyond which the threshold would hit its cap
        // anyway. Regions of 200 m and 600 m give a threshold of 50 m; a lone region of 10000 m
        // gives 1000 m.
        double smallest = kLargestThresholdMetres / kThresholdShare;
        for (const auto& region : crossings_.regions()) {
            smallest = std::min(smallest, region.radius);
        }
        auto threshold = static_cast<guint32>(std::clamp(smallest * kThresholdShare, 0.0,
                                                         kLargestThresholdMetres));
        setClientProperty("DesktopId", g_variant_new_string(applicationId_.c_str()));
        setClientProperty("DistanceThreshold", g_variant_new_uint32(threshold));
        setClientProperty("RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact));
        // When already running, only the properties are sent again, so a changed set of regions
        // adjusts the threshold without a second Start.
        if (!started_) callClient("Start", &GeoClueRegionMonitor::onStarted);
        started_ = true;
    }

    // Takes over the floating value, which g_variant_new consumes when packing it. The call
    // carries neither this object nor its cancellable, so its reply may arrive after destruction.
    void setClientProperty(const char* name, GVariant* value) {
        g_dbus_connection_call(bus_, kGeoClue, clientPath_.c_str(), kPropertiesInterface, "Set",
                               g_variant_new("(ssv)", kClientInterface, name, value), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &GeoClueRegionMonitor::onDone,
                               nullptr);
    }

    void callClient(const char* method, GAsyncReadyCallback done) {
        g_dbus_connection_call(bus_, kGeoClue, clientPath_.c_str(), kClientInterface, method,
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, done,
                               nullptr);
    }

    // Replies that carry nothing but a possible refusal.
    static void onDone(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (error) {
            writeLog(std::string("The location service refused a setting: ") + error->message);
            g_error_free(error);
        }
    }

    static void onStarted(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (error) {
            // Without an agent that grants the app its location, GeoClue says no here.
            writeLog(std::string("The location service did not start: ") + error->message);
            g_error_free(error);
        }
    }

    static void onLocationUpdated(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<GeoClueRegionMonitor*>(data);
        // g_variant_get needs a matching type, so a signal of another shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
        const gchar* fresh = nullptr;
        // The first path, the previous location, is skipped. The second is borrowed from
        // parameters and is valid only during this callback.
        g_variant_get(parameters, "(&o&o)", nullptr, &fresh);
        g_dbus_connection_call(bus, kGeoClue, fresh, kPropertiesInterface, "GetAll",
                               g_variant_new("(s)", kLocationInterface),
                               G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1,
                               self->cancellable_, &GeoClueRegionMonitor::onLocation, self);
    }

    static void onLocation(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                writeLog(std::string("Could not read a location: ") + error->message);
            }
            g_error_free(error);
            return;
        }
        auto* self = static_cast<GeoClueRegionMonitor*>(data);
        GVariant* properties = g_variant_get_child_value(reply, 0);
        double latitude = 0;
        double longitude = 0;
        // A lookup fails when the key is missing or is not a double; a location lacking either
        // coordinate is ignored rather than taken as 0.
        bool complete = g_variant_lookup(properties, "Latitude", "d", &latitude) &&
                        g_variant_lookup(properties, "Longitude", "d", &longitude);
        g_variant_unref(properties);
        g_variant_unref(reply);
        if (complete) self->located(latitude, longitude);
    }

    void located(double latitude, double longitude) {
        // The inside states are updated even when there is no handler, so those crossings are not
        // reported later.
        auto crossings = crossings_.locate(latitude, longitude);
        // The handler may watch other regions; it is called from a copy.
        auto handler = handler_;
        if (!handler) return;
        for (const auto& [identifier, entered] : crossings) handler(identifier, entered);
    }

    std::string applicationId_;
    GCancellable* cancellable_;
    GDBusConnection* bus_ = nullptr;
    bool probed_ = false;
    bool available_ = false;
    bool requested_ = false;
    bool started_ = false;
    std::string clientPath_;
    // Zero while there is no subscription.
    guint subscription_ = 0;
    DesktopRegionCrossings crossings_;
    std::function<void(const std::string&, bool)> handler_;
};

}  // namespace

// The haversine formula. One degree of latitude gives about 111195 m. Longitudes 179 and -179
// differ by -358 degrees, yet the squared sine of the half angle makes that equal to 2 degrees, so
// the date line needs no special case.
double greatCircleDistance(double latitude1, double longitude1, double latitude2,
                           double longitude2) {
    constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
    double phi1 = latitude1 * kRadiansPerDegree;
    double phi2 = latitude2 * kRadiansPerDegree;
    double dPhi = phi2 - phi1;
    double dLambda = (longitude2 - longitude1) * kRadiansPerDegree;
    double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
               std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    // Rounding can push h just above 1 for opposite points, where asin would return NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::min(1.0, h)));
}

void DesktopRegionCrossings::watch(std::vector<platform::CircularRegion> regions) {
    // Stays parallel to regions, index for index. An empty entry means that no location has been
    // compared with that region yet.
    std::vector<std::optional<bool>> inside(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        for (std::size_t j = 0; j < regions_.size(); ++j) {
            if (sameGeometry(regions[i], regions_[j])) {
                // Matched against the old list before it is replaced. Without this, setting the
                // same regions again would forget where the user is, and the next crossing would
                // go unreported.
                inside[i] = inside_[j];
                break;
            }
        }
    }
    regions_ = std::move(regions);
    inside_ = std::move(inside);
}

std::vector<std::pair<std::string, bool>> DesktopRegionCrossings::locate(double latitude,
                                                                          double longitude) {
    std::vector<std::pair<std::string, bool>> crossings;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const auto& region = regions_[i];
        // A point exactly on the edge counts as inside.
        bool now = greatCircleDistance(latitude, longitude, region.latitude, region.longitude) <=
                   region.radius;
        // For a radius of 100 m and successive distances of 150, 80, 90 and 120 m, the first only
        // records outside, the second reports entering, the third nothing and the fourth leaving.
        if (inside_[i] && *inside_[i] != now) crossings.emplace_back(region.identifier, now);
        inside_[i] = now;
    }
    return crossings;
}

// Nothing touches the bus until available or monitor is first called.
std::unique_ptr<DesktopRegionMonitor> makeDesktopRegionMonitor(std::string applicationId) {
    return std::make_unique<GeoClueRegionMonitor>(std::move(applicationId));
}

}  // namespace pendra::desktop
