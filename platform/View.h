#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pendra::platform {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// Components from 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
    static Color white() { return Color{1, 1, 1, 1}; }
};

// The last alpha animation asked of a view (platforms run it; tests read it).
struct AlphaAnimation {
    double from = 0, to = 0, duration = 0;
    // Increases with every animation asked of any view, so a platform sees new ones.
    std::uint64_t serial = 0;
};

class ScrollView;

// A long press on a view; the platform calls action when one is recognised.
struct LongPressGestureRecognizer {
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    std::function<void()> action;
};

// A node of the view tree the core lays out; platforms realise it.
class View : public std::enable_shared_from_this<View> {
public:
    virtual ~View() = default;

    Rect frame;
    double alpha = 1.0;
    bool hidden = false;
    bool autoresizesWidthAndHeight = false;
    std::optional<Color> backgroundColor;

    // Sets alpha to `to`, animated over `duration` seconds by the platform.
    void animateAlpha(double to, double duration);
    [[nodiscard]] const std::optional<AlphaAnimation>& lastAlphaAnimation() const {
        return lastAlphaAnimation_;
    }

    std::vector<std::shared_ptr<LongPressGestureRecognizer>> gestureRecognizers;

    [[nodiscard]] Rect bounds() const { return Rect{0, 0, frame.width, frame.height}; }

    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    [[nodiscard]] View* superview() const { return superview_; }

    // A view with a scroll view of its own (the web view) returns it; others return none.
    [[nodiscard]] virtual ScrollView* scrollView() { return nullptr; }

private:
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    std::optional<AlphaAnimation> lastAlphaAnimation_;
};

class ScrollView : public View {
public:
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;

    bool bounces = true;
    bool scrollEnabled = true;
    double decelerationRate = kDecelerationRateNormal;
};

// A view showing an image file.
class ImageView : public View {
public:
    std::string imagePath;
};

}  // namespace pendra::platform
