#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/Value.h"

namespace pendra {

// An app bundle's information property list (Info.plist), XML or binary, as values: strings,
// integers, reals, booleans, arrays, dictionaries, dates and data (as bytes). The getters
// read the keys the host relies on leniently: a missing key or one of the wrong type gives
// the getter's default.
class PDRInfoPlist {
public:
    // No entries: every getter answers its default.
    PDRInfoPlist() = default;
    explicit PDRInfoPlist(Dictionary entries) : entries_(std::move(entries)) {}

    // Reads the property list in `file`. On failure returns none and sets `error` to why.
    [[nodiscard]] static std::optional<PDRInfoPlist> fromFile(const std::filesystem::path& file,
                                                              std::string& error);
    // The same for the contents of a file.
    [[nodiscard]] static std::optional<PDRInfoPlist> fromData(std::string_view data,
                                                              std::string& error);

    [[nodiscard]] const Dictionary& entries() const { return entries_; }

    // UISupportedInterfaceOrientations: its strings in order; empty when absent.
    [[nodiscard]] std::vector<std::string> supportedInterfaceOrientations() const;
    // UILaunchStoryboardName.
    [[nodiscard]] std::optional<std::string> launchStoryboardName() const;
    // UIApplicationExitsOnSuspend: true for a non-zero number (booleans included).
    [[nodiscard]] bool applicationExitsOnSuspend() const;
    // CFBundleDisplayName.
    [[nodiscard]] std::optional<std::string> bundleDisplayName() const;
    // CFBundleExecutable.
    [[nodiscard]] std::optional<std::string> bundleExecutable() const;
    // CFBundleIdentifier.
    [[nodiscard]] std::optional<std::string> bundleIdentifier() const;
    // The first string of CFBundleURLSchemes in the first entry of CFBundleURLTypes.
    [[nodiscard]] std::optional<std::string> firstURLScheme() const;
    // UIViewControllerBasedStatusBarAppearance: true when absent.
    [[nodiscard]] bool viewControllerBasedStatusBarAppearance() const;
    // UIStatusBarHidden (the status bar hidden at launch): false when absent.
    [[nodiscard]] bool statusBarHidden() const;

private:
    [[nodiscard]] std::optional<std::string> stringEntry(std::string_view key) const;

    Dictionary entries_;
};

}  // namespace pendra
