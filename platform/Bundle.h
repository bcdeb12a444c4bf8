#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pendra::platform {

// An app bundle: a folder holding Info.plist, config.xml, www/ and the app's resources.
// The same on every platform, since a bundle is a folder on all of them.
class Bundle {
public:
    explicit Bundle(std::filesystem::path root);

    // The bundle the running app was started from.
    static Bundle& main();
    static void setMain(std::filesystem::path root);

    [[nodiscard]] const std::filesystem::path& bundlePath() const { return root_; }

    // The full path of the resource `name` (with ".type" appended when type is not empty) in
    // `directory` below the bundle root, when such a regular file exists. Names and
    // directories that would lead outside the bundle find nothing.
    [[nodiscard]] std::optional<std::string> pathForResource(std::string_view name,
                                                             std::string_view type,
                                                             std::string_view directory = {}) const;

    // True when path, after resolving "." and ".." lexically, lies inside the bundle root.
    [[nodiscard]] bool contains(const std::filesystem::path& path) const;

private:
    std::filesystem::path root_;
};

}  // namespace pendra::platform
