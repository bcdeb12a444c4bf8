#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Presenter.h"

namespace pendra::sim {

// Keeps what is presented for tests to inspect, and lets them answer alerts. Main thread only.
class SimPresenter : public platform::Presenter {
public:
    struct PresentedView {
        std::shared_ptr<platform::View> view;
        bool animated = false;
        platform::ModalPresentationStyle presentationStyle =
            platform::ModalPresentationStyle::FullScreen;
        platform::ModalTransitionStyle transitionStyle =
            platform::ModalTransitionStyle::CoverVertical;
    };

    void presentAlert(const platform::Alert& alert,
                      std::function<void(std::size_t button, std::optional<std::string> text)>
                          completion) override;
    // The view takes the screen's bounds and hears willShow at once; didShow follows on the
    // next run-loop turn. Dismissal likewise ends on the next turn.
    void present(const platform::ModalPresentation& presentation, bool animated) override;
    void dismiss(const std::shared_ptr<platform::View>& view, bool animated,
                 std::function<void()> done) override;

    // Every alert presented, oldest first, answered or not.
    [[nodiscard]] const std::vector<platform::Alert>& alerts() const { return alerts_; }
    // The oldest alert still waiting for a tap, or none.
    [[nodiscard]] const platform::Alert* pendingAlert() const;
    [[nodiscard]] std::size_t pendingAlertCount() const { return pending_.size(); }

    // Taps button `index` of the oldest pending alert, with `text` typed into its text field
    // (the field keeps its pre-filled text when none is given). False, and nothing happens,
    // when no alert is pending or it has no such button.
    bool tapButton(std::size_t index, std::optional<std::string> text = std::nullopt);
    // The same, for the button with that caption.
    bool tapButtonWithCaption(const std::string& caption,
                              std::optional<std::string> text = std::nullopt);

    // Views shown now, in presentation order.
    [[nodiscard]] const std::vector<PresentedView>& presentedViews() const { return presented_; }
    // Views dismissed so far, oldest first.
    [[nodiscard]] const std::vector<PresentedView>& dismissedViews() const { return dismissed_; }

    // The user takes a presented view away (swipes a sheet down): false when the view is not
    // presented or is not a sheet.
    bool simulateUserDismissal(const std::shared_ptr<platform::View>& view);
    // The screen takes a new size: every presented view hears it, then takes it.
    void simulateResize(const platform::Size& size);

    // Forgets everything; pending alerts are dropped unanswered.
    void reset();

private:
    struct Pending {
        platform::Alert alert;
        std::function<void(std::size_t, std::optional<std::string>)> completion;
    };

    // Where the view is in presented_ (and presentations_, kept in step with it).
    [[nodiscard]] std::optional<std::size_t> indexOf(
        const std::shared_ptr<platform::View>& view) const;
    // Moves the presented view at index to the dismissed ones.
    void takeAway(std::size_t index, bool animated);

    std::vector<platform::Alert> alerts_;
    std::deque<Pending> pending_;
    std::vector<PresentedView> presented_;
    std::vector<platform::ModalPresentation> presentations_;
    std::vector<PresentedView> dismissed_;
};

// The presenter behind platform::presenter().
SimPresenter& presenter();

}  // namespace pendra::sim
