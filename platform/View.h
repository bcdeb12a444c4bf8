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

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Components from 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
    static Color white() { return Color{1, 1, 1, 1}; }
};

// Insets of a rectangle's edges.
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// How a view follows its superview's size: the flexible parts share the change in proportion
// to their sizes; a view with none flexible keeps its place and size (anchored top left).
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
    AutoresizingFlexibleSize = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight,
    AutoresizingFlexibleMargins = AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                                  AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin,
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
    // Subviews outlive their superview only by their own references; they are left without one.
    virtual ~View();

    Rect frame;
    double alpha = 1.0;
    bool hidden = false;
    unsigned autoresizingMask = AutoresizingNone;
    // Off, a size change of this view leaves its subviews as they are.
    bool autoresizesSubviews = true;
    std::optional<Color> backgroundColor;
    // Drawing and touch flags as the core sets them; platforms apply what they can.
    bool opaque = false;
    bool clipsToBounds = false;
    bool clearsContextBeforeDrawing = true;
    bool userInteractionEnabled = true;
    bool multipleTouchEnabled = false;

    // Sets the frame; when the size changes, the subviews follow by their autoresizing masks
    // (and theirs in turn) unless autoresizesSubviews is off.
    void setFrame(const Rect& newFrame);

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

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // Asked when the status bar is tapped; false keeps the scroll view where it is.
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
};

class ScrollView : public View {
public:
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    enum class ContentInsetAdjustment { Automatic, Never };

    bool bounces = true;
    bool scrollEnabled = true;
    double decelerationRate = kDecelerationRateNormal;
    EdgeInsets contentInset;
    ContentInsetAdjustment contentInsetAdjustmentBehavior = ContentInsetAdjustment::Automatic;
    Size contentSize;
    // The content's point shown at the view's top left corner.
    Point contentOffset;
    // Whether a tap on the status bar may scroll this view to its top.
    bool scrollsToTop = true;

    // Held weakly.
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    // Shows the content's top (below its top inset), as a status bar tap does.
    virtual void scrollToTop() { contentOffset = Point{contentOffset.x, -contentInset.top}; }

private:
    std::weak_ptr<ScrollViewDelegate> delegate_;
};

// What the platform does when the user taps the status bar: every shown scroll view under
// root that has scrollsToTop on is offered the tap, in the order of the tree; those whose
// delegate agrees (or that have none) scroll to their top.
void scrollToTopOnStatusBarTap(View& root);

// A view a window shows, as a tap on the status bar reaches it.
struct TappableLayer {
    std::shared_ptr<View> view;
    // Covers everything shown before it (a full-screen presentation, or the window's root).
    bool fullScreen = true;
};
// The same for a window's root view and the views presented over it, lowest first: only the
// last one covering the screen and those above it are offered the tap.
void scrollToTopOnStatusBarTap(const std::vector<TappableLayer>& layers);

// The parts of the view that the status bar, a notch or the home indicator cover: the
// screen's safe-area insets less the distance from each screen edge to the view's (never
// below 0). Zero for a view that is in no window.
[[nodiscard]] EdgeInsets safeAreaInsets(const View& view);

// One line (or more) of text.
class Label : public View {
public:
    // The platform's standard label font size, in points.
    static constexpr double kLabelFontSize = 17;
    enum class TextAlignment { Natural, Left, Center, Right };
    enum class LineBreakMode { WordWrap, TruncatingHead, TruncatingMiddle, TruncatingTail };
    enum class BaselineAdjustment { AlignBaselines, AlignCenters, None };

    std::string text;
    Color textColor{0, 0, 0, 1};
    TextAlignment textAlignment = TextAlignment::Natural;
    int numberOfLines = 1;
    LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail;
    std::optional<Color> shadowColor;
    Size shadowOffset{0, -1};
    BaselineAdjustment baselineAdjustment = BaselineAdjustment::AlignBaselines;
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
};

// An item of a toolbar: a button (the platform's own done button, or one with a title) or a
// space between buttons.
class BarButtonItem {
public:
    enum class Kind { Done, Titled, FlexibleSpace, FixedSpace };
    enum class Style { Plain, Bordered, Done };

    static std::shared_ptr<BarButtonItem> done(std::function<void()> action);
    static std::shared_ptr<BarButtonItem> titled(std::string title, Style style,
                                                 std::function<void()> action);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    Kind kind = Kind::Titled;
    Style style = Style::Plain;
    std::string title;
    double width = 0;
    bool enabled = true;
    std::optional<Color> tintColor;
    EdgeInsets imageInsets;
    // Called on the main thread when the button is tapped while enabled.
    std::function<void()> action;
};

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    enum class BarStyle { Default, Black };

    std::vector<std::shared_ptr<BarButtonItem>> items;
    BarStyle barStyle = BarStyle::Default;
    std::optional<Color> barTintColor;
    bool translucent = true;
};

// The spinning activity indicator.
class ActivityIndicatorView : public View {
public:
    enum class Style { Gray, White, WhiteLarge };

    Style style = Style::White;
    // While stopped the indicator is hidden (kept in step by start and stop).
    bool hidesWhenStopped = true;

    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return animating_; }

private:
    bool animating_ = false;
};

// A view showing an image file.
class ImageView : public View {
public:
    std::string imagePath;
};

}  // namespace pendra::platform
