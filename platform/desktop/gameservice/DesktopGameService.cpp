/*
 * Serves the platform's game service from a local store and the desktop account. Requests run one
 * after another on a single worker thread, and their completions are called there too, in the
 * order of the calls. Score reports made in a row share one queued task and one write to the
 * store, and any other request closes that batch so that nothing overtakes it. The player's id and
 * sign-in state are written on the worker and read from other threads, so they have a mutex of
 * their own.
 */
#include "platform/desktop/gameservice/DesktopGameService.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/SerialWorker.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

namespace fs = std::filesystem;
using platform::GameAchievement;
using platform::GameServiceError;

namespace {

constexpr const char* kNoPhoto = "The player has no photo.";
// Longest side of the photo in the small size (0) and the others.
constexpr int kSmallPhotoSide = 128;
constexpr int kNormalPhotoSide = 256;

// Seconds with their fraction, from GLib's microseconds: 1,500,000 becomes 1.5.
double nowSince1970() { return static_cast<double>(g_get_real_time()) / G_USEC_PER_SEC; }

// No value means the identifier is accepted. The length is counted in bytes, so a letter outside
// ASCII counts more than once in UTF-8. `what` names the kind of identifier in the message.
GameServiceError checkIdentifier(const std::string& identifier, const char* what) {
    if (identifier.empty()) return std::string("The ") + what + " identifier is empty.";
    if (identifier.size() > kMaximumGameIdentifierLength) {
        return std::string("The ") + what + " identifier is longer than " +
               std::to_string(kMaximumGameIdentifierLength) + " bytes.";
    }
    return std::nullopt;
}

// An account picture, flattened onto white: JPEG has no transparency.
class DesktopGameServiceImage final : public platform::GameServiceImage {
public:
    // Takes over the caller's reference without adding one, and the destructor gives it up.
    // Copying is ruled out because two copies would release the same reference twice.
    explicit DesktopGameServiceImage(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
    ~DesktopGameServiceImage() override { g_object_unref(pixbuf_); }
    DesktopGameServiceImage(const DesktopGameServiceImage&) = delete;
    DesktopGameServiceImage& operator=(const DesktopGameServiceImage&) = delete;

    [[nodiscard]] Bytes jpegData(double quality) const override {
        // The JPEG writer takes its quality as text from "0" to "100": 0.856 becomes "86", and 1.7
        // is first limited to 1 and becomes "100".
        const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
        const std::string text = std::to_string(percent);
        gchar* buffer = nullptr;
        gsize size = 0;
        GError* error = nullptr;
        Bytes bytes;
        // When encoding fails the bytes stay empty, and that is all the caller learns; the error
        // text is dropped.
        if (gdk_pixbuf_save_to_buffer(pixbuf_, &buffer, &size, "jpeg", &error, "quality",
                                      text.c_str(), nullptr)) {
            bytes.assign(reinterpret_cast<const std::uint8_t*>(buffer),
                         reinterpret_cast<const std::uint8_t*>(buffer) + size);
        }
        // Both calls accept null, so success and failure share this clean-up.
        g_clear_error(&error);
        g_free(buffer);
        return bytes;
    }

private:
    GdkPixbuf* pixbuf_;
};

// The picture at `file` scaled to fit `side`, or none with `error` set.
std::shared_ptr<platform::GameServiceImage> loadPicture(const fs::path& file, int side,
                                                        std::string& error) {
    GError* failure = nullptr;
    // The shape is kept within a square of `side`: a 512 by 256 picture with side 128 becomes 128
    // by 64.
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_scale(file.c_str(), side, side, TRUE, &failure);
    if (!loaded) {
        error = failure ? failure->message : "cannot read " + file.string();
        g_clear_error(&failure);
        return nullptr;
    }
    GdkPixbuf* flat = loaded;
    if (gdk_pixbuf_get_has_alpha(loaded)) {
        const int width = gdk_pixbuf_get_width(loaded);
        const int height = gdk_pixbuf_get_height(loaded);
        flat = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        if (flat) {
            // Opaque white in red, green, blue, alpha order. It has to be filled before
            // compositing, since a new pixbuf's memory is not initialized.
            gdk_pixbuf_fill(flat, 0xFFFFFFFF);
            gdk_pixbuf_composite(loaded, flat, 0, 0, width, height, 0, 0, 1, 1, GDK_INTERP_NEAREST,
                                 255);
        }
        // Released before the check below, so the loaded picture is freed whether or not there was
        // memory for the flat one.
        g_object_unref(loaded);
        if (!flat) {
            error = "out of memory";
            return nullptr;
        }
    }
    return std::make_shared<DesktopGameServiceImage>(flat);
}

}  // namespace

// The service's working half, and the local player itself. alias_ and displayName_ are set in the
// constructor and not changed afterwards, so they are read without a lock; playerID_ and
// authenticated_ need `mutex`.
struct DesktopGameService::State : platform::LocalPlayer {
    // The store is built from the member `setup`, because `settings` has been moved from by then.
    // This relies on `setup` being declared before `store`.
    explicit State(Setup settings) : setup(std::move(settings)), store(setup.directory) {
        alias_ = setup.userName;
        // GLib answers "Unknown" when the account has no real name, and the user name is the
        // better text then.
        const bool hasRealName = !setup.realName.empty() && setup.realName != "Unknown";
        displayName_ = hasRealName ? setup.realName : setup.userName;
    }

    // --- The service's thread ---

    void post(std::function<void()> fn) {
        // Closing the batch and queuing the task happen under one lock. With report A, a load,
        // then report B, B opens a new batch behind the load instead of joining A's ahead of it.
        std::lock_guard lock(batchMutex);
        // Anything else ends the batch, so answers keep the order of the calls.
        openBatch.reset();
        worker.post(std::move(fn));
    }

    // Score reports made in a row are stored in one transaction, then answered in order.
    struct ScoreBatch {
        std::vector<
            std::pair<std::vector<platform::GameScore>, std::function<void(GameServiceError)>>>
            calls;
    };
    // Counts calls, not scores: a single report may carry several. The call that reaches the limit
    // is still in the batch, and the next one opens another.
    static constexpr std::size_t kMaximumBatch = 1024;

    void postScores(std::vector<platform::GameScore> scores,
                    std::function<void(GameServiceError)> completion) {
        std::lock_guard lock(batchMutex);
        // The first report queues the task, and later ones join its batch while the task waits its
        // turn.
        if (!openBatch) {
            openBatch = std::make_shared<ScoreBatch>();
            worker.post([this, batch = openBatch] { storeScores(batch); });
        }
        openBatch->calls.emplace_back(std::move(scores), std::move(completion));
        // Only closes the batch to new calls; the queued task has its own reference to it.
        if (openBatch->calls.size() >= kMaximumBatch) openBatch.reset();
    }

    void storeScores(const std::shared_ptr<ScoreBatch>& batch) {
        {
            // Once closed, nobody adds to the batch, so the rest reads it without the lock. The
            // comparison matters because this batch may have been closed earlier and a newer one
            // opened, which has to stay open.
            std::lock_guard lock(batchMutex);
            if (openBatch == batch) openBatch.reset();
        }
        std::vector<GameServiceError> refused;
        std::vector<platform::GameScore> accepted;
        for (const auto& [scores, completion] : batch->calls) {
            GameServiceError error;
            // One bad identifier refuses the whole report, so none of its scores are stored. Other
            // reports in the batch are not affected.
            for (const auto& score : scores) {
                error = checkIdentifier(score.leaderboardIdentifier, "leaderboard");
                if (error) break;
            }
            if (!error) accepted.insert(accepted.end(), scores.begin(), scores.end());
            // One entry per call, accepted or not, so that the index matches `calls` when
            // answering.
            refused.push_back(std::move(error));
        }
        GameServiceError stored;
        if (!accepted.empty())
            stored = store.addScores(accepted, nowSince1970(), currentPlayerID());
        // With three reports of which the second has an empty identifier, the first and third get
        // the store's answer and the second its own refusal. batchMutex is not held here, so a
        // completion may report more scores without a deadlock.
        for (std::size_t i = 0; i < batch->calls.size(); ++i) {
            batch->calls[i].second(refused[i] ? refused[i] : stored);
        }
    }

    void waitUntilIdle() { worker.waitUntilIdle(); }

    // --- The local player ---

    void setAuthenticateHandler(AuthenticateHandler handler) override {
        post([this, handler = std::move(handler)] {
            // The desktop account is signed in already: no sign-in screen, only the player id.
            std::optional<std::string> id = store.playerID();
            {
                // The lock ends with this block, before the handler is called: the handler may
                // well ask isAuthenticated() or playerID(), which take the same mutex.
                std::lock_guard lock(mutex);
                if (id) playerID_ = *id;
                authenticated_ = id.has_value();
            }
            handler(nullptr,
                    id ? GameServiceError() : GameServiceError(DesktopGameStore::kUnavailable));
        });
    }

    [[nodiscard]] bool isAuthenticated() const override {
        std::lock_guard lock(mutex);
        return authenticated_;
    }
    [[nodiscard]] std::string alias() const override { return alias_; }
    [[nodiscard]] std::string displayName() const override { return displayName_; }
    [[nodiscard]] std::string playerID() const override {
        // Empty until authentication or the first record has fetched the id from the store.
        std::lock_guard lock(mutex);
        return playerID_;
    }

    void loadPhoto(
        int size, std::function<void(std::shared_ptr<platform::GameServiceImage>, GameServiceError)>
                      completion) override {
        post([this, size, completion = std::move(completion)] {
            const int side = size == 0 ? kSmallPhotoSide : kNormalPhotoSide;
            std::string lastError;
            for (const auto& file : setup.photoFiles) {
                // With an error code, a missing file or a folder that cannot be entered counts as
                // no regular file and is passed over instead of throwing.
                std::error_code ignored;
                if (!fs::is_regular_file(file, ignored)) continue;
                // The first picture that loads is the answer. A failure leaves its reason in
                // lastError and the next file is tried.
                if (auto image = loadPicture(file, side, lastError)) {
                    completion(std::move(image), std::nullopt);
                    return;
                }
            }
            // A picture that cannot be read is no photo either; its reason is the better text.
            completion(nullptr, lastError.empty() ? std::string(kNoPhoto)
                                                  : std::string(kNoPhoto) + " " + lastError);
        });
    }

    // The player id for records, made when the store is first asked.
    std::string currentPlayerID() {
        {
            // The lock is let go before the store is asked, so threads reading the player's state
            // do not wait for the store.
            std::lock_guard lock(mutex);
            if (!playerID_.empty()) return playerID_;
        }
        // Without an id this gives an empty string, which does not count as known above, so the
        // next call asks the store again.
        std::string id = store.playerID().value_or("");
        std::lock_guard lock(mutex);
        playerID_ = id;
        return id;
    }

    Setup setup;
    DesktopGameStore store;

    // Taken before the worker's own lock: a batch is opened and queued in one step.
    std::mutex batchMutex;
    // Null while no batch is open; guarded by batchMutex.
    std::shared_ptr<ScoreBatch> openBatch;

    // Mutable because the const getters lock it.
    mutable std::mutex mutex;
    std::string alias_;
    std::string displayName_;
    std::string playerID_;
    bool authenticated_ = false;

    // Last, so that it finishes queued work while the store and the player still stand.
    platform::SerialWorker worker;
};

DesktopGameService::Setup DesktopGameService::defaultSetup() {
    Setup setup;
    setup.directory = appDataDirectory();
    setup.userName = g_get_user_name();
    setup.realName = g_get_real_name();
    // The account service's picture first, then the one in the home folder.
    if (setup.userName.find('/') == std::string::npos && setup.userName != "." &&
        setup.userName != "..") {
        // The conditions above keep the name a single path component. One with a slash, or "." or
        // "..", would lead to something other than a file in this folder.
        setup.photoFiles.push_back(fs::path("/var/lib/AccountsService/icons") / setup.userName);
    }
    setup.photoFiles.push_back(fs::path(g_get_home_dir()) / ".face");
    return setup;
}

DesktopGameService::DesktopGameService(Setup setup)
    : state_(std::make_unique<State>(std::move(setup))) {}

// Defined here, where State is complete, because unique_ptr needs the whole type to delete it.
DesktopGameService::~DesktopGameService() = default;

platform::LocalPlayer& DesktopGameService::localPlayer() { return *state_; }

// Does not go through post(), which would close the open batch and leave each report with a write
// of its own.
void DesktopGameService::reportScores(std::vector<platform::GameScore> scores,
                                      std::function<void(GameServiceError)> completion) {
    state_->postScores(std::move(scores), std::move(completion));
}

// Refuses just an empty identifier; the length is checked when the achievement is reported.
std::optional<GameAchievement> DesktopGameService::makeAchievement(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    GameAchievement achievement;
    achievement.identifier = identifier;
    return achievement;
}

void DesktopGameService::reportAchievements(std::vector<GameAchievement> achievements,
                                            std::function<void(GameServiceError)> completion) {
    post([this, achievements = std::move(achievements), completion = std::move(completion)] {
        // All identifiers are checked before anything is stored, so one bad entry refuses the
        // whole list, and the first problem found is the answer.
        for (const auto& achievement : achievements) {
            if (auto error = checkIdentifier(achievement.identifier, "achievement")) {
                completion(error);
                return;
            }
        }
        completion(state_->store.putAchievements(achievements, nowSince1970()));
    });
}

void DesktopGameService::resetAchievements(std::function<void(GameServiceError)> completion) {
    post([this, completion = std::move(completion)] {
        completion(state_->store.resetAchievements());
    });
}

void DesktopGameService::loadAchievements(
    std::function<void(std::optional<std::vector<GameAchievement>>, GameServiceError)> completion) {
    post([this, completion = std::move(completion)] {
        // No list means the store could not be read and is answered as an error, while an empty
        // list is a success.
        auto list = state_->store.achievements();
        if (!list) {
            completion(std::nullopt, std::string(DesktopGameStore::kUnavailable));
            return;
        }
        // The records take the current player's id here. If there is no id, they keep what the
        // store gave them.
        std::string player = state_->currentPlayerID();
        for (auto& achievement : *list) {
            if (!player.empty()) achievement.playerID = player;
        }
        completion(std::move(list), std::nullopt);
    });
}

std::shared_ptr<platform::GameCenterViewController>
DesktopGameService::makeGameCenterViewController() {
    return makeDesktopGameCenterScreen(*this);
}

void DesktopGameService::post(std::function<void()> fn) { state_->post(std::move(fn)); }

void DesktopGameService::waitUntilIdle() { state_->waitUntilIdle(); }

// The Game Center screen calls this inside a posted task, so its reads take their turn with the
// service's own work; other users have to do the same to keep that order.
DesktopGameStore& DesktopGameService::store() { return state_->store; }

}  // namespace pendra::desktop

namespace pendra::platform {

GameService& gameService() {
    // Never destroyed: its thread may still be answering while the process exits.
    static auto* service =
        new desktop::DesktopGameService(desktop::DesktopGameService::defaultSetup());
    return *service;
}

}  // namespace pendra::platform
