#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pendra::desktop {

// The desktop's rating prompt: a small window over the game asking for one to five stars.
// Like the phone's, it decides itself whether to show: never again once the user has rated,
// at most kMaxPromptsPerYear prompts in any 365 days, never while one is open. Each prompt
// shown and the stars given are kept with their dates in an SQLite store in the app's data
// folder; a store that cannot be written shows no prompt, since it could not keep the count.
// Main thread only.
class DesktopAppReview {
  public:
    static constexpr const char* kFileName = "AppReview.sqlite";
    static constexpr int kMaxPromptsPerYear = 3;
    static constexpr double kYearSeconds = 365.0 * 24 * 60 * 60;

    // Seconds since 1970.
    using Clock = std::function<double()>;

    // `appName` goes in the prompt's heading.
    DesktopAppReview(std::filesystem::path directory, std::string appName, Clock clock);
    ~DesktopAppReview();
    DesktopAppReview(const DesktopAppReview&) = delete;
    DesktopAppReview& operator=(const DesktopAppReview&) = delete;

    // Shows the prompt when the rules allow it now; false when it is not shown.
    bool requestReview();
    [[nodiscard]] bool isPromptOpen() const { return prompt_ != nullptr; }
    // The stars of the rating given, or none before the user rated (or without a store).
    [[nodiscard]] std::optional<int> rating();
    // The prompt's window title: "Rate <app name>".
    [[nodiscard]] std::string promptTitle() const { return "Rate " + appName_; }

    [[nodiscard]] std::filesystem::path file() const { return directory_ / kFileName; }

    // The app's: in its data folder, with its display name and the system clock.
    [[nodiscard]] static DesktopAppReview& shared();

  private:
    struct native;
    struct Prompt;

    native* database();
    // Runs body against the store, setting a broken file aside and trying once more.
    template <class Body>
    int withDatabase(Body&& body);
    // The stars of the rating given into `stars`; false when the store cannot be read.
    bool readRating(std::optional<int>& stars);
    // The number of prompts shown after `since`; none when the store cannot be read.
    std::optional<int> promptsShownAfter(double since);
    // Records a prompt shown now; its row, or none when it cannot be kept.
    std::optional<long long> recordPrompt();
    void recordRating(long long prompt, int stars);
    void promptClosed(std::optional<int> stars);

    std::filesystem::path directory_;
    std::string appName_;
    Clock clock_;
    std::unique_ptr<native> native_;
    bool reportedUnavailable_ = false;
    Prompt* prompt_ = nullptr;
};

}  // namespace pendra::desktop
