/*
 * Resolves resource names to files below one bundle folder and keeps the process-wide main bundle.
 * The mutex guards creating and replacing that instance, not later use of the reference handed
 * out.
 */
#include "platform/Bundle.h"

#include <memory>
#include <mutex>
#include <system_error>

namespace pendra::platform {

namespace {
std::mutex mainMutex;
std::unique_ptr<Bundle> mainBundle;
}  // namespace

Bundle::Bundle(std::filesystem::path root) : root_(std::filesystem::absolute(root).lexically_normal()) {
    // Keep the root without a trailing separator so prefix checks compare whole components.
    if (root_.has_relative_path() && root_.filename().empty()) root_ = root_.parent_path();
}

Bundle& Bundle::main() {
    std::lock_guard lock(mainMutex);
    // Created on first use from the working directory, unless setMain has already supplied a root.
    if (!mainBundle) {
        std::error_code ec;
        mainBundle = std::make_unique<Bundle>(std::filesystem::current_path(ec));
    }
    return *mainBundle;
}

// Destroys the previous main bundle, so references obtained from main() earlier end here.
void Bundle::setMain(std::filesystem::path root) {
    std::lock_guard lock(mainMutex);
    mainBundle = std::make_unique<Bundle>(std::move(root));
}

bool Bundle::contains(const std::filesystem::path& path) const {
    auto normal = (path.is_absolute() ? path : root_ / path).lexically_normal();
    // For root "/apps/demo", "/apps/demo2/x" gives "../demo2/x" and is outside, though the strings
    // share a prefix. The root itself gives "." and counts as inside. Symbolic links are not
    // followed.
    auto rel = normal.lexically_relative(root_);
    if (rel.empty()) return false;
    auto first = *rel.begin();
    return first != ".." && !rel.is_absolute();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view directory) const {
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    std::filesystem::path dir = directory.empty() ? root_ : root_ / std::filesystem::path(directory);
    // Joining an absolute path discards what stands before it, so containment is tested on the
    // joined result.
    auto full = (dir / file).lexically_normal();
    if (!contains(full)) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full.string();
}

}  // namespace pendra::platform
