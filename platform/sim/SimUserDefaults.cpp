/*
 * Keeps key-value settings in memory and saves them as one JSON file. The first access loads the
 * file, changes only mark the store dirty, and synchronize writes the whole store back. One mutex
 * guards the state, and the helpers that expect it held must not take it again. The shared store
 * starts in a temporary folder made for this process.
 */
#include "platform/sim/SimUserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/SystemLog.h"
#include "platform/UserDefaultsValue.h"
#include "value/Json.h"

namespace pendra::sim {

namespace fs = std::filesystem;

namespace {

void writeLog(const std::string& line) { platform::systemLog().write(line); }

std::string quoted(const fs::path& path) { return std::string("'") + path.string() + "'"; }

// The store as the file holds it; none (with the reason) when the file is there but unusable.
std::optional<Dictionary> readStore(const fs::path& file, std::string& reason) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        reason = "read failed";
        return std::nullopt;
    }
    auto parsed = json::read(text, json::ReadMode::Containers);
    if (!parsed.value) {
        reason = parsed.error;
        return std::nullopt;
    }
    if (!parsed.value->isDictionary()) {
        reason = "the top level is not an object";
        return std::nullopt;
    }
    return std::move(parsed.value->asDictionary());
}

// One write may take only part of the text: if 6 of 10 bytes go out, the loop continues with the
// last 4. An interrupted call is retried; on any other failure errno is left for the caller to
// read.
bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes a sibling temp file and renames it over the target, so a reader (or a crash) sees
// either the old store or the new one, never half of one.
bool writeAtomically(const fs::path& file, const std::string& text, std::string& reason) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    fs::path temp = file;
    temp += ".tmp";
    // The temp file lies in the target's own folder because rename is atomic only within one file
    // system. O_TRUNC empties a leftover from an earlier run, O_NOFOLLOW refuses a symbolic link
    // in its place, and 0600 limits access to the owner.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!ok) reason = std::strerror(errno);
    // Closed whether or not the write worked; an earlier failure keeps its own reason.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// A fresh folder of this process under the system temp folder, removed at exit.
class ProcessFolder {
public:
    ProcessFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "pendra-sim-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a
        // null character.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) {
            path_ = name.data();
        } else {
            writeLog("SimUserDefaults: could not create a folder under " + quoted(base) + ": " +
                     std::strerror(errno));
        }
    }
    ~ProcessFolder() {
        std::error_code ec;
        // The error_code form reports failure without throwing, which a destructor must not do.
        // The path is empty when no folder could be made.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& processFolder() {
    // The folder is made on the first call and shared by later ones. If that failed, the path
    // stays empty and the store lives in memory only.
    static ProcessFolder folder;
    return folder.path();
}

}  // namespace

SimUserDefaults::SimUserDefaults(fs::path directory) : directory_(std::move(directory)) {}

std::optional<Value> SimUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // Returned as a copy, because a reference into the store would outlive the lock.
    if (const Value* value = values().find(key)) return *value;
    return std::nullopt;
}

void SimUserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        // Called before the lock is taken, since removeObject locks the same non-recursive mutex.
        removeObject(key);
        return;
    }
    std::string error;
    std::optional<Value> stored = platform::storedForm(value, error);
    std::lock_guard lock(mutex_);
    if (!stored) {
        writeLog("SimUserDefaults: refusing the value for key '" + key + "': " + error);
        // The key's old value stays. The flag makes synchronize answer false until a later change
        // is accepted or the store is reset.
        lastChangeRefused_ = true;
        return;
    }
    values().set(key, std::move(*stored));
    dirty_ = true;
    lastChangeRefused_ = false;
}

void SimUserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values().erase(key)) dirty_ = true;
    lastChangeRefused_ = false;
}

bool SimUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // With nothing to save the file is not touched, but a refused change is still reported.
    if (!dirty_) return !lastChangeRefused_;
    fs::path target = fileLocked();
    if (target.empty()) {
        writeLog("SimUserDefaults: no folder to write the store in");
        return false;
    }
    auto text = json::write(values(), json::WriteStyle::Pretty);
    std::string reason = text.error;
    if (!text.text || !writeAtomically(target, *text.text, reason)) {
        writeLog("SimUserDefaults: could not write " + quoted(target) + ": " + reason);
        // dirty_ stays set, so the next synchronize tries again.
        return false;
    }
    dirty_ = false;
    return !lastChangeRefused_;
}

void SimUserDefaults::setDirectory(fs::path directory) {
    std::lock_guard lock(mutex_);
    directory_ = std::move(directory);
    // Leaves the store unloaded, so the next access reads from the new folder.
    values_.reset();
    dirty_ = false;
    lastChangeRefused_ = false;
}

void SimUserDefaults::reload() {
    std::lock_guard lock(mutex_);
    values_.reset();
    dirty_ = false;
    lastChangeRefused_ = false;
}

void SimUserDefaults::erase() {
    std::lock_guard lock(mutex_);
    fs::path target = fileLocked();
    std::error_code ec;
    if (!target.empty()) fs::remove(target, ec);
    // An empty dictionary, not an unloaded one: the next access then does not read the file, even
    // if deleting it failed.
    values_ = Dictionary();
    dirty_ = false;
    lastChangeRefused_ = false;
}

fs::path SimUserDefaults::file() const {
    std::lock_guard lock(mutex_);
    return fileLocked();
}

fs::path SimUserDefaults::fileLocked() const {
    return directory_.empty() ? fs::path() : directory_ / kFileName;
}

// Loads on first use, and is const so that reads can trigger it. Storing an empty dictionary first
// means a failed load counts as loaded: it is logged once and not tried again until the store is
// reloaded or moved.
Dictionary& SimUserDefaults::values() const {
    if (values_) return *values_;
    values_ = Dictionary();
    fs::path source = fileLocked();
    if (source.empty()) return *values_;
    std::error_code ec;
    auto status = fs::status(source, ec);
    // Checked before ec, which may also be set for a missing file. Having no file yet is normal
    // and is not logged.
    if (status.type() == fs::file_type::not_found) return *values_;
    std::string reason;
    if (ec) {
        reason = ec.message();
    } else if (status.type() != fs::file_type::regular) {
        reason = "not a regular file";
    } else if (auto stored = readStore(source, reason)) {
        values_ = std::move(*stored);
        return *values_;
    }
    writeLog("SimUserDefaults: ignoring unreadable store " + quoted(source) + ": " + reason);
    return *values_;
}

SimUserDefaults& userDefaults() {
    static SimUserDefaults store(processFolder());
    return store;
}

void setUserDefaultsDirectory(const fs::path& directory) { userDefaults().setDirectory(directory); }

void reloadUserDefaults() { userDefaults().reload(); }

void resetUserDefaults() {
    auto& store = userDefaults();
    // Switching first means erase deletes the file in the process folder; the other order would
    // delete the one in a folder the caller had chosen.
    store.setDirectory(processFolder());
    store.erase();
}

}  // namespace pendra::sim

namespace pendra::platform {

UserDefaults& standardUserDefaults() { return sim::userDefaults(); }

}  // namespace pendra::platform
