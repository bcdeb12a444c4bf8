/*
 * Stands in for the screen, windows, URL opening and app folders with one process-wide record
 * behind a mutex. The sim functions set or inspect that record, and the platform functions answer
 * from it. Each locks the mutex itself, and it is not recursive, so none may call another while
 * holding it.
 */
#include "platform/sim/SimApplication.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>


namespace pendra::sim {

namespace {

struct State {
    std::mutex mutex;
    platform::Rect screen{0, 0, 390, 844};
    platform::EdgeInsets safeArea{47, 0, 34, 0};
    std::vector<std::string> opened;
    bool refuseURLs = false;
    // Weak, so listing a window does not keep it alive; expired entries stay until
    // resetApplication and are skipped by liveWindows.
    std::vector<std::weak_ptr<SimWindow>> windows;
    std::string temporary, documents;
};

State& state() {
    static State s;
    return s;
}

// The process id keeps parallel runs apart: process 4321 gets pendra-sim-4321/tmp under the
// system's temporary folder. A failed creation is ignored and the path returned anyway. Runs with
// the state mutex held, so it must not call state-locking functions.
std::string processFolder(const char* leaf) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("pendra-sim-" + std::to_string(::getpid())) / leaf;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder.string();
}

}  // namespace

void setScreenBounds(const platform::Rect& bounds) {
    std::lock_guard lock(state().mutex);
    state().screen = bounds;
}

void setScreenSafeAreaInsets(const platform::EdgeInsets& insets) {
    std::lock_guard lock(state().mutex);
    state().safeArea = insets;
}

void setRefusesToOpenURLs(bool refuse) {
    std::lock_guard lock(state().mutex);
    state().refuseURLs = refuse;
}

std::vector<std::shared_ptr<SimWindow>> liveWindows() {
    std::lock_guard lock(state().mutex);
    std::vector<std::shared_ptr<SimWindow>> live;
    for (const auto& weak : state().windows) {
        if (auto window = weak.lock()) live.push_back(window);
    }
    return live;
}

std::vector<std::string> openedURLs() {
    std::lock_guard lock(state().mutex);
    return state().opened;
}

void setTemporaryDirectory(const std::string& path) {
    std::lock_guard lock(state().mutex);
    state().temporary = path;
}

void setDocumentsDirectory(const std::string& path) {
    std::lock_guard lock(state().mutex);
    state().documents = path;
}

void resetApplication() {
    std::lock_guard lock(state().mutex);
    // These values repeat the initialisers in State; change both together.
    state().screen = platform::Rect{0, 0, 390, 844};
    state().safeArea = platform::EdgeInsets{47, 0, 34, 0};
    state().opened.clear();
    state().refuseURLs = false;
    // Only forgets the windows: one still owned elsewhere lives on, but windowBoundsOf no longer
    // finds it.
    state().windows.clear();
    state().temporary.clear();
    state().documents.clear();
}

}  // namespace pendra::sim

namespace pendra::platform {

Rect mainScreenBounds() {
    std::lock_guard lock(sim::state().mutex);
    return sim::state().screen;
}

EdgeInsets screenSafeAreaInsets() {
    std::lock_guard lock(sim::state().mutex);
    return sim::state().safeArea;
}

Rect windowBoundsOf(const View& root) {
    // Takes no lock here because liveWindows locks for itself; its strong pointers keep the
    // windows alive during the search. Only a window's root view matches, so a nested or
    // unattached view gets an empty Rect.
    for (const auto& window : sim::liveWindows()) {
        if (window->rootView().get() == &root) {
            return Rect{0, 0, window->frame.width, window->frame.height};
        }
    }
    return Rect{};
}

std::shared_ptr<Window> createWindow(const Rect& frame) {
    auto window = std::make_shared<sim::SimWindow>(frame);
    std::lock_guard lock(sim::state().mutex);
    sim::state().windows.push_back(window);
    return window;
}

bool openURL(const std::string& url) {
    std::lock_guard lock(sim::state().mutex);
    sim::state().opened.push_back(url);
    return !sim::state().refuseURLs;
}

std::string temporaryDirectory() {
    std::lock_guard lock(sim::state().mutex);
    // Empty means not chosen yet; the default is made on first use and kept until it is set or
    // reset.
    if (sim::state().temporary.empty()) sim::state().temporary = sim::processFolder("tmp");
    return sim::state().temporary;
}

std::string documentsDirectory() {
    std::lock_guard lock(sim::state().mutex);
    if (sim::state().documents.empty()) sim::state().documents = sim::processFolder("Documents");
    return sim::state().documents;
}

}  // namespace pendra::platform
