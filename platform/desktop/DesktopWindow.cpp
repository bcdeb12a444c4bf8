#include "platform/desktop/DesktopWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopApplication.h"
#include "platform/desktop/DesktopCss.h"
#include "platform/desktop/DesktopNativeView.h"
#include "platform/desktop/DesktopOptions.h"
#include "platform/desktop/DesktopStatusBar.h"
#include "platform/desktop/DesktopStatusBarStrip.h"
#include "platform/desktop/DesktopToolbarItems.h"

namespace pendra::desktop {

namespace {

using platform::ModalPresentationStyle;
using platform::ModalTransitionStyle;

// Not owned. Set by the first window's constructor and cleared by its destructor; while it is set,
// a new window becomes an overlay of it.
DesktopWindow* appWindow = nullptr;
// Not owned. When the key window is an overlay that is hidden or destroyed, this falls back to the
// app window.
DesktopWindow* currentKeyWindow = nullptr;

// The length of a full transition; one that starts part of the way takes a matching part of it.
constexpr double kTransitionSeconds = 0.3;
// Below this alpha a view takes no pointer input, as on the phone.
constexpr double kMinimumTouchableAlpha = 0.01;
// A tablet's sheets: a page sheet as wide as the tablet held upright, a form sheet smaller;
// both keep this much of the window around them.
constexpr platform::Size kPageSheetSize{768, 1024};
constexpr platform::Size kFormSheetSize{540, 620};
constexpr double kSheetMargin = 20;
// The alpha of the black behind a fully shown sheet. The backdrop's opacity follows the
// transition, so at progress 0.5 it darkens by 0.2.
constexpr double kBackdropAlpha = 0.4;
// A toolbar's own colours, and the share of it that shows when it is translucent.
constexpr platform::Color kBlackBar{0.07, 0.07, 0.07, 1};
constexpr platform::Color kDefaultBar{0.97, 0.97, 0.97, 1};
constexpr double kTranslucentBarAlpha = 0.85;
// Room between a toolbar's ends and its first and last items.
constexpr int kToolbarMargin = 8;
// The label font of the phone, in points (one point is a pixel here).
constexpr double kLabelFontPixels = platform::Label::kLabelFontSize;

// Posts a callback to the main loop instead of calling it, so outside code cannot change layers or
// nodes while a sync is walking them. An empty function is dropped.
void runLater(std::function<void()> fn) {
    if (fn) platform::mainRunLoop().dispatchMain(std::move(fn));
}

// A value eased from one end to the other on the frame clock (times in microseconds).
struct Ramp {
    // The duration is in seconds, unlike start, and must be above zero because at() divides by it.
    double from = 0, to = 0, duration = 0;
    gint64 start = 0;

    // The value at `now`; none once the ramp has run its course.
    [[nodiscard]] std::optional<double> at(gint64 now) const {
        // With a duration of 0.3, a time 75,000 microseconds after start gives t = 0.25, which
        // eases to 0.15625 of the way.
        double t = static_cast<double>(now - start) / (duration * G_USEC_PER_SEC);
        if (t >= 1) return std::nullopt;
        // A frame's time can lie slightly before a start read from the monotonic clock; the value
        // then stays at its beginning.
        t = std::max(t, 0.0);
        double eased = t * t * (3 - 2 * t);  // ease in and out, the phone's default curve
        return from + (to - from) * eased;
    }
};

// Rounds to the nearest pixel. Negative and non-finite lengths become 0, since GTK reads a size
// request of -1 as no request at all.
int pixels(double length) {
    return std::isfinite(length) ? std::max(0, static_cast<int>(std::lround(length))) : 0;
}

// What a leaf shows besides its container, and the values last given to it.
struct LabelState {
    // Unset until the first sync, so even an empty text differs from it and is passed on once.
    std::optional<std::string> text;
    // The packed alignment, break mode and line setting computed in syncLeaf; -1 stands for
    // nothing applied yet.
    int layout = -1;
};

struct SpinnerState {
    std::optional<bool> spinning;
};

// One view of the tree as shown.
struct Node {
    // Weak, so a node does not keep its view alive, and nodeFor can tell a new view from an old
    // one that had the same address.
    std::weak_ptr<platform::View> view;
    GtkWidget* widget = nullptr;     // referenced; sits in `parent`
    GtkWidget* container = nullptr;  // where subviews go; none for views with their own widget
    GtkWidget* content = nullptr;    // a leaf's toolkit widget, inside the container
    // The container this code last put the widget in. If the widget's real parent is a different
    // one, other code has moved it.
    GtkWidget* parent = nullptr;
    // This and the optionals below hold what the widget was last given. Unset means nothing was
    // given yet, so the next sync writes the value.
    std::optional<platform::Rect> frame;
    std::optional<bool> hidden;
    std::optional<bool> clips;
    // The outer optional tells whether a colour was applied at all, the inner one whether the view
    // has a background colour.
    std::optional<std::optional<platform::Color>> color;
    std::string imagePath;
    std::optional<LabelState> label;
    std::unique_ptr<DesktopToolbarItems> toolbar;
    std::optional<SpinnerState> spinner;
    // The serial of the last alpha animation taken up, so that one animation does not start its
    // fade again on each sync.
    std::uint64_t animationSerial = 0;
    std::optional<Ramp> fade;
    // Cleared at the start of a sync and set when the walk meets the view; sweep releases nodes
    // where it is still false.
    bool seen = false;
};

// Centres a sheet in the window. In a window of 1000 by 700, a page sheet is 768 by 660 at (116,
// 20) and a form sheet 540 by 620 at (230, 40). In a tiny window neither side falls below 1.
platform::Rect frameFor(ModalPresentationStyle style, const platform::Rect& bounds) {
    if (style == ModalPresentationStyle::FullScreen) return bounds;
    const platform::Size sheet =
        style == ModalPresentationStyle::PageSheet ? kPageSheetSize : kFormSheetSize;
    const double width = std::max(1.0, std::min(sheet.width, bounds.width - 2 * kSheetMargin));
    const double height =
        style == ModalPresentationStyle::PageSheet
            ? std::max(1.0, bounds.height - 2 * kSheetMargin)
            : std::max(1.0, std::min(sheet.height, bounds.height - 2 * kSheetMargin));
    // Rounding keeps the card on whole pixels: a width of 1001 leaves 233 beside a page sheet, and
    // 116.5 becomes 117.
    return platform::Rect{std::round((bounds.width - width) / 2),
                          std::round((bounds.height - height) / 2), width, height};
}

}  // namespace

struct DesktopWindow::native {
    DesktopWindow* owner = nullptr;
    // Overlays: the app window's; the app window has none.
    native* host = nullptr;
    // The app window: its overlays, lowest first.
    std::vector<native*> overlays;
    // Overlays only: the app's window went first, so this one shows nothing any more.
    bool orphaned = false;
    // Overlays only: made key and visible and not hidden since.
    bool shown = false;

    GtkWidget* window = nullptr;
    // Sizes the content to the window without taking the content's size as its minimum, so
    // the window can shrink again after it grew.
    GtkWidget* scroller = nullptr;
    GtkWidget* stage = nullptr;
    // Where the root view and the layers lie: the stage, or an overlay's own container in it.
    GtkWidget* surface = nullptr;
    guint tick = 0;
    // The app window: the status bar, over everything in the stage.
    std::unique_ptr<DesktopStatusBarStrip> strip;
    // Set when GTK destroys the window while this object lives on, for instance when the user
    // closes it. The widget pointers must not be used as live widgets after that.
    bool destroyed = false;
    std::shared_ptr<platform::View> root;
    // The app window keeps the nodes of its overlays too, so a view may move between them.
    std::unordered_map<const platform::View*, Node> ownNodes;
    // Keeps the message about a widget shown elsewhere from being logged again on each frame.
    bool reportedForeignParent = false;
    // The topmost view with its own widget that can be seen; it gets the keyboard.
    GtkWidget* focusCandidate = nullptr;
    // The candidate that last accepted the focus. A different candidate takes the focus even if
    // another widget has it.
    GtkWidget* focusTarget = nullptr;

    // A presented view, above the root view and earlier presentations.
    struct Layer {
        platform::ModalPresentation presentation;
        // Not owned; the window whose list holds this layer, for callbacks that start from the
        // layer alone.
        native* window = nullptr;
        GtkWidget* widget = nullptr;  // referenced; fills the surface; a sheet's backdrop
        GtkWidget* dim = nullptr;     // sheets: the dimmed backdrop, inside widget
        GtkWidget* mover = nullptr;   // inside widget: holds the view's widget; the transition moves it
        // 1 when shown, 0 when off screen; the transition runs between them.
        double progress = 1;
        // Progress lies between 0 and 1, so -1 matches none of its values and makes the next apply
        // do its work.
        double appliedProgress = -1;
        platform::Rect appliedFrame;
        std::optional<Ramp> ramp;
        // Dismissal has begun: the layer may still be drawn while its ramp runs, but it no longer
        // counts as presented for keys or focus.
        bool leaving = false;
        // The dismissal is settled and its callbacks are posted; the widgets wait for
        // removeGoneLayers.
        bool gone = false;
        // Set when a backdrop click or Escape took the sheet away, which makes finish post
        // userDidDismiss.
        bool byUser = false;
        // A resize is already queued, so the ticks before it runs do not queue more.
        bool resizePending = false;
        // Completions of dismiss calls; several calls for the same view can wait on one layer.
        std::vector<std::function<void()>> done;
        // The window size the layer's widgets were last sized for, not the size of the card.
        std::optional<platform::Size> size;

        [[nodiscard]] bool sheet() const {
            return presentation.presentationStyle != ModalPresentationStyle::FullScreen;
        }

        // Settles a dismissal once; further calls do nothing. userDidDismiss is posted before the
        // completions. The widgets are left in place because this can run while syncSurface is
        // walking the layers.
        void finish() {
            if (gone) return;
            gone = true;
            leaving = true;
            if (byUser) runLater(presentation.userDidDismiss);
            for (auto& fn : done) runLater(std::move(fn));
            done.clear();
        }

        // Shows the transition at `progress`: a slide up from the window's bottom, a fade, or a
        // turn about the vertical axis; a sheet's backdrop darkens along.
        void apply(const platform::Rect& bounds) {
            const platform::Rect& frame = presentation.view->frame;
            // Ticks that change neither progress nor frame end here. The window's height matters
            // too, so fitToWindow resets appliedProgress when the size changes.
            if (progress == appliedProgress && frame == appliedFrame) return;
            appliedProgress = progress;
            appliedFrame = frame;
            const double p = std::clamp(progress, 0.0, 1.0);
            if (dim) gtk_widget_set_opacity(dim, p);
            GskTransform* transform = nullptr;
            double opacity = 1;
            switch (presentation.transitionStyle) {
                case ModalTransitionStyle::CoverVertical: {
                    // The way runs from the card's place to the bottom edge. In a window 700 high
                    // with the card at y = 20, progress 0 moves it down by 680, just out of sight,
                    // and progress 0.25 by 510.
                    graphene_point_t offset;
                    graphene_point_init(&offset, 0,
                                        static_cast<float>((1 - p) * (bounds.height - frame.y)));
                    transform = gsk_transform_translate(nullptr, &offset);
                    break;
                }
                case ModalTransitionStyle::CrossDissolve:
                    opacity = p;
                    break;
                case ModalTransitionStyle::FlipHorizontal: {
                    // At full progress the transform stays null, which puts the mover back at its
                    // untransformed place.
                    if (p >= 1) break;
                    graphene_point_t centre;
                    graphene_point_init(&centre, static_cast<float>(frame.x + frame.width / 2),
                                        static_cast<float>(frame.y + frame.height / 2));
                    graphene_point_t back;
                    graphene_point_init(&back, -centre.x, -centre.y);
                    // Rotation turns about the origin, so the card's centre is moved there first
                    // and back afterwards. Each step consumes the transform passed to it, so only
                    // the last result has to be released.
                    transform = gsk_transform_translate(nullptr, &centre);
                    transform = gsk_transform_perspective(
                        transform, static_cast<float>(2 * std::max(frame.width, frame.height)));
                    // The angle is 90 degrees at progress 0, 45 at one half and 0 when shown.
                    transform = gsk_transform_rotate_3d(transform, static_cast<float>((1 - p) * 90),
                                                        graphene_vec3_y_axis());
                    transform = gsk_transform_translate(transform, &back);
                    // Edge on, the card is gone.
                    opacity = p > 0 ? 1 : 0;
                    break;
                }
            }
            // GtkFixed keeps its own reference to the transform, so the one built here is released
            // next.
            gtk_fixed_set_child_transform(GTK_FIXED(widget), mover, transform);
            if (transform) gsk_transform_unref(transform);
            gtk_widget_set_opacity(mover, opacity);
        }
    };

    // Where a click on a sheet's backdrop goes.
    struct BackdropClick {
        // Weak because the click handler belongs to the layer's own widget and would otherwise
        // keep the layer alive.
        std::weak_ptr<Layer> layer;
    };
    static void onBackdropReleased(GtkGestureClick* gesture, int presses, double x, double y,
                                   gpointer data);

    // Lowest first. Shared ownership lets a walk or a callback hold on to a layer that leaves the
    // list meanwhile.
    std::vector<std::shared_ptr<Layer>> layers;

    // The app window for an overlay, or this window itself; the stage, the scroller and the nodes
    // must be reached through it.
    native& app() { return host ? *host : *this; }
    std::unordered_map<const platform::View*, Node>& nodes() { return app().ownNodes; }

    static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
        // Frame time runs on the same monotonic scale as g_get_monotonic_time, so ticks and direct
        // calls to sync can share one ramp.
        static_cast<native*>(data)->sync(gdk_frame_clock_get_frame_time(clock));
        return G_SOURCE_CONTINUE;
    }

    static void onDestroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<native*>(data);
        self->destroyed = true;
        self->tick = 0;
    }

    static gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                 gpointer data);

    // The area to fill, the same for overlays and the app window. Before GTK has given the
    // scroller a size, the root view's bounds stand in, and without a root view the configured
    // screen size.
    [[nodiscard]] platform::Rect bounds() {
        native& a = app();
        if (a.scroller) {
            int width = gtk_widget_get_width(a.scroller);
            int height = gtk_widget_get_height(a.scroller);
            if (width > 0 && height > 0) return platform::Rect{0, 0, double(width), double(height)};
        }
        if (a.root) return a.root->bounds();
        const platform::Size& screen = desktopOptions().screen;
        return platform::Rect{0, 0, screen.width, screen.height};
    }

    // Decides whether a transition is run or skipped: the stage must be mapped, and an overlay
    // must also be shown.
    [[nodiscard]] bool onScreen() {
        native& a = app();
        return !a.destroyed && a.stage && gtk_widget_get_mapped(a.stage) && (!host || shown);
    }

    // The app window and the overlays that are shown, lowest first.
    std::vector<native*> shownWindows() {
        // To be called on the app window, since it puts itself first without a check; an overlay
        // has an empty list of its own.
        std::vector<native*> result{this};
        for (native* overlay : overlays) {
            if (overlay->shown) result.push_back(overlay);
        }
        return result;
    }

    static void tapStatusBar();
    void sync(gint64 now);
    void syncStrip(const platform::Rect& full);
    void fitToWindow(native& w, const platform::Rect& full);
    void syncSurface(native& w, GtkWidget*& previous, gint64 now);
    void syncLayer(native& w, const std::shared_ptr<Layer>& layer, GtkWidget*& previous,
                   gint64 now);
    void giveFocus();
    Node& nodeFor(const std::shared_ptr<platform::View>& view);
    static void release(Node& node);
    void sweep();
    void removeGoneLayers(native& w);
    void syncView(const std::shared_ptr<platform::View>& view, GtkWidget* parent,
                  GtkWidget*& previous, bool shown, gint64 now);
    static void syncLeaf(Node& node, platform::View& view);
    static void applyAlpha(Node& node, const platform::View& view, gint64 now);

    void present(const platform::ModalPresentation& presentation, bool animated);
    void startLeaving(const std::shared_ptr<Layer>& layer, bool animated);
    void dropLayers();
    void userDismiss(const std::shared_ptr<Layer>& layer);
    void resize(const std::shared_ptr<Layer>& layer);
};

void DesktopWindow::native::sync(gint64 now) {
    if (host) {
        host->sync(now);
        return;
    }
    if (destroyed || orphaned || !stage) return;
    for (auto& [view, node] : ownNodes) node.seen = false;
    const platform::Rect full = bounds();
    const auto windows = shownWindows();
    for (native* w : windows) fitToWindow(*w, full);
    focusCandidate = nullptr;
    GtkWidget* previous = nullptr;
    syncSurface(*this, previous, now);
    // Overlays lie above the app's own layers, the last made on top.
    for (native* overlay : overlays) {
        if (gtk_widget_get_prev_sibling(overlay->surface) != previous) {
            gtk_widget_insert_after(overlay->surface, stage, previous);
        }
        previous = overlay->surface;
        gtk_widget_set_visible(overlay->surface, overlay->shown);
        GtkWidget* inner = nullptr;
        if (overlay->shown) syncSurface(*overlay, inner, now);
    }
    syncStrip(full);
    sweep();
    giveFocus();
    removeGoneLayers(*this);
    for (native* overlay : overlays) removeGoneLayers(*overlay);
}

// The key window's scroll views are offered a tap on the status bar: those under its root view
// and in what it presents, less what a full-screen presentation covers.
void DesktopWindow::native::tapStatusBar() {
    DesktopWindow* window = currentKeyWindow ? currentKeyWindow : appWindow;
    if (!window) return;
    const native& w = *window->native_;
    std::vector<platform::TappableLayer> layers;
    if (w.root) layers.push_back({w.root, true});
    for (const auto& layer : w.layers) {
        if (!layer->leaving) layers.push_back({layer->presentation.view, !layer->sheet()});
    }
    platform::scrollToTopOnStatusBarTap(layers);
}

// The status bar follows the window's size once it has one of its own, and is drawn over the
// app's layers and the overlays.
void DesktopWindow::native::syncStrip(const platform::Rect& full) {
    if (gtk_widget_get_width(scroller) > 0 && gtk_widget_get_height(scroller) > 0) {
        desktopStatusBar().setScreenSize(platform::Size{full.width, full.height});
    }
    strip->sync();
    GtkWidget* widget = strip->widget();
    if (gtk_widget_get_next_sibling(widget)) gtk_widget_insert_before(widget, stage, nullptr);
}

// Window resizes reach the root view, presented views and their autoresizing subviews. A
// presented view hears of its new size first, on a later turn (never inside the sync).
void DesktopWindow::native::fitToWindow(native& w, const platform::Rect& full) {
    // Setting the frame only on a difference keeps the root view from laying out its subviews on
    // each tick.
    if (w.root && w.root->frame != full) w.root->setFrame(full);
    // An overlay's surface is a child of the stage and has to be given the window's size; the app
    // window's surface is the stage itself.
    if (w.host) gtk_widget_set_size_request(w.surface, pixels(full.width), pixels(full.height));
    for (const auto& layer : w.layers) {
        const platform::Size size{full.width, full.height};
        if (layer->size != size) {
            // These widgets cover the whole window, not just the card, so the card's frame can be
            // used as a position inside them. Full-screen layers have no dim.
            for (GtkWidget* widget : {layer->widget, layer->dim, layer->mover}) {
                if (widget) gtk_widget_set_size_request(widget, pixels(full.width), pixels(full.height));
            }
            layer->size = size;
            // The slide's distance depends on the window's height, so the transform has to be
            // worked out again.
            layer->appliedProgress = -1;
        }
        // A leaving card keeps its frame to the end, and a queued resize will use the latest size
        // anyway.
        if (layer->leaving || layer->resizePending) continue;
        if (frameFor(layer->presentation.presentationStyle, full) == layer->presentation.view->frame) {
            continue;
        }
        layer->resizePending = true;
        // The layer may be removed before this turn comes, so the queued function does not own it.
        runLater([weak = std::weak_ptr<Layer>(layer)] {
            if (auto resized = weak.lock()) resized->window->resize(resized);
        });
    }
}

// Runs on its own turn of the main loop and works out the target again, as the window may have
// changed further since it was queued. The view's owner hears of the size before the frame
// changes.
void DesktopWindow::native::resize(const std::shared_ptr<Layer>& layer) {
    layer->resizePending = false;
    if (layer->leaving) return;
    const platform::Rect target = frameFor(layer->presentation.presentationStyle, bounds());
    if (target == layer->presentation.view->frame) return;
    if (layer->presentation.willResize) {
        layer->presentation.willResize(platform::Size{target.width, target.height});
    }
    // The callback may have dismissed the view, and a leaving card is not resized.
    if (layer->leaving) return;
    layer->presentation.view->setFrame(target);
    sync(g_get_monotonic_time());
}

// previous: the widget the window's content goes after; then the last of it.
void DesktopWindow::native::syncSurface(native& w, GtkWidget*& previous, gint64 now) {
    // The root view goes in first, so the layers added after it are drawn above it.
    if (w.root) syncView(w.root, w.surface, previous, true, now);
    // Walking a copy keeps the loop valid and each layer alive even if the list changes during the
    // walk.
    const auto layers = w.layers;
    for (const auto& layer : layers) {
        if (!layer->gone) syncLayer(w, layer, previous, now);
    }
}

// Places the layer above the previous one, advances its ramp, then either settles it or draws it
// at its new progress.
void DesktopWindow::native::syncLayer(native& w, const std::shared_ptr<Layer>& layer,
                                      GtkWidget*& previous, gint64 now) {
    if (gtk_widget_get_prev_sibling(layer->widget) != previous) {
        gtk_widget_insert_after(layer->widget, w.surface, previous);
    }
    previous = layer->widget;
    if (layer->ramp) {
        auto value = layer->ramp->at(now);
        // When the ramp has run out, its end value is taken exactly, so a shown layer rests at 1
        // and not just short of it.
        layer->progress = value.value_or(layer->ramp->to);
        if (!value) {
            layer->ramp.reset();
            // Shown: told once the transition has ended.
            if (!layer->leaving) runLater(layer->presentation.didShow);
        }
    }
    // Returning before syncView leaves the view's node unmarked, so the sweep of this same pass
    // takes its widget out.
    if (layer->leaving && !layer->ramp) {
        layer->finish();
        return;
    }
    layer->apply(bounds());
    GtkWidget* inner = nullptr;
    // A leaving view is passed on as not shown, which lets the keyboard focus go to what lies
    // below while the transition still runs.
    syncView(layer->presentation.view, layer->mover, inner, !layer->leaving, now);
}

// Removes the widgets of settled layers first, then the entries. It runs after the sweep and must
// not be called while the list is being walked.
void DesktopWindow::native::removeGoneLayers(native& w) {
    for (const auto& layer : w.layers) {
        if (!layer->gone) continue;
        if (gtk_widget_get_parent(layer->widget) == w.surface) {
            gtk_fixed_remove(GTK_FIXED(w.surface), layer->widget);
        }
        // Gives back the reference taken in present; GTK dropped its own when the widget left the
        // surface.
        g_object_unref(layer->widget);
        layer->widget = nullptr;
    }
    std::erase_if(w.layers, [](const auto& layer) { return layer->gone; });
}

// Keys go to the game (or to what is presented over it) without a click first, as touches
// do on the phone. A new topmost view takes the focus; otherwise it is only given when the
// window has none, so a click elsewhere keeps its focus.
void DesktopWindow::native::giveFocus() {
    // With no visible view that has its own widget, the focus is left as it is.
    if (!focusCandidate) return;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focusCandidate == focusTarget && focus) return;
    // The target is remembered only if the grab succeeds, so a widget that cannot take the focus
    // yet is tried again on the next sync.
    if (gtk_widget_grab_focus(focusCandidate)) focusTarget = focusCandidate;
}

// Finds the view's node or builds one with the widgets for its kind. The reference stays valid
// while syncView adds nodes for subviews, because an unordered_map does not move its elements when
// it grows.
Node& DesktopWindow::native::nodeFor(const std::shared_ptr<platform::View>& view) {
    auto& all = nodes();
    auto it = all.find(view.get());
    // Another view at the address of one that is gone.
    if (it != all.end() && it->second.view.lock() != view) {
        release(it->second);
        all.erase(it);
        it = all.end();
    }
    if (it != all.end()) return it->second;

    Node node;
    node.view = view;
    auto* nativeView = dynamic_cast<DesktopNativeView*>(view.get());
    if (GtkWidget* own = nativeView ? nativeView->nativeWidget() : nullptr) {
        // The view brings its own widget. It gets an extra reference and no container, so subviews
        // of such a view are not walked.
        node.widget = GTK_WIDGET(g_object_ref(own));
    } else {
        // A new widget's reference is floating; sinking it makes it the node's own, which release
        // gives back.
        node.widget = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
        node.container = node.widget;
        // The kind is settled once, here. The content widget goes in as the container's first
        // child, and subviews are placed after it.
        if (dynamic_cast<platform::ImageView*>(view.get())) {
            node.content = gtk_picture_new();
            gtk_picture_set_content_fit(GTK_PICTURE(node.content), GTK_CONTENT_FIT_COVER);
        } else if (dynamic_cast<platform::Label*>(view.get())) {
            node.content = gtk_label_new(nullptr);
            node.label.emplace();
        } else if (dynamic_cast<platform::Toolbar*>(view.get())) {
            // The items' own padding keeps them apart, as on the phone.
            node.content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            node.toolbar = std::make_unique<DesktopToolbarItems>(node.content);
        } else if (dynamic_cast<platform::ActivityIndicatorView*>(view.get())) {
            node.content = gtk_spinner_new();
            node.spinner.emplace();
        }
        if (node.content) gtk_fixed_put(GTK_FIXED(node.container), node.content, 0, 0);
    }
    return all.emplace(view.get(), std::move(node)).first->second;
}

// Undoes nodeFor. The toolbar items go first, while the box they work on still exists.
void DesktopWindow::native::release(Node& node) {
    node.toolbar.reset();
    // A widget that other code has moved elsewhere is left in its new place.
    if (node.parent && gtk_widget_get_parent(node.widget) == node.parent) {
        gtk_fixed_remove(GTK_FIXED(node.parent), node.widget);
    }
    // Drops the node's reference only; a view's own widget lives on if its view still holds it.
    g_object_unref(node.widget);
}

// Releases what the last walk did not meet, such as views taken out of the tree. erase returns the
// next entry, so the loop does not step past one.
void DesktopWindow::native::sweep() {
    for (auto it = ownNodes.begin(); it != ownNodes.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        release(it->second);
        it = ownNodes.erase(it);
    }
}

// shown: every superview can be seen (not hidden, not transparent).
void DesktopWindow::native::syncView(const std::shared_ptr<platform::View>& view,
                                     GtkWidget* parent, GtkWidget*& previous, bool shown,
                                     gint64 now) {
    // Brings one view's widget up to date and then its subviews, depth first. On return, previous
    // is this widget, so the next sibling is placed above it.
    Node& node = nodeFor(view);
    // Marked before the check below, so a view whose widget is shown elsewhere keeps its node.
    node.seen = true;
    const platform::Rect& frame = view->frame;
    if (GtkWidget* current = gtk_widget_get_parent(node.widget); current != parent) {
        // The parent is not one set here, so the widget belongs to another place. The view and its
        // subviews are skipped, and previous stays as it was for the next sibling.
        if (current && current != node.parent) {
            native& a = app();
            if (!a.reportedForeignParent) {
                platform::systemLog().write(
                    "A view's own widget is already shown elsewhere; it is left there.");
                a.reportedForeignParent = true;
            }
            return;
        }
        // The view has changed its superview or layer; the node's own reference keeps the widget
        // alive between the two parents.
        if (current) gtk_fixed_remove(GTK_FIXED(current), node.widget);
        gtk_fixed_put(GTK_FIXED(parent), node.widget, frame.x, frame.y);
        node.parent = parent;
        // A new parent knows neither position nor size, so forgetting the frame makes the block
        // below set both.
        node.frame.reset();
    }
    // Subview order is drawing order, the last on top.
    if (gtk_widget_get_prev_sibling(node.widget) != previous) {
        gtk_widget_insert_after(node.widget, parent, previous);
    }
    previous = node.widget;

    // GtkFixed does not stretch its children, so a leaf's content needs the same size request as
    // its container.
    if (node.frame != frame) {
        const int width = pixels(frame.width);
        const int height = pixels(frame.height);
        gtk_fixed_move(GTK_FIXED(parent), node.widget, frame.x, frame.y);
        gtk_widget_set_size_request(node.widget, width, height);
        if (node.content) gtk_widget_set_size_request(node.content, width, height);
        node.frame = frame;
    }
    if (node.hidden != view->hidden) {
        // A hidden web view goes on laying out its page, as on the phone: it stays mapped,
        // see-through and untouchable, so the page keeps its size and counts as visible.
        if (node.container) gtk_widget_set_visible(node.widget, !view->hidden);
        node.hidden = view->hidden;
    }
    // Clipping and background colour apply to the containers made here; a view's own widget is
    // left to look after both.
    if (node.container && node.clips != view->clipsToBounds) {
        gtk_widget_set_overflow(node.widget,
                                view->clipsToBounds ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
        node.clips = view->clipsToBounds;
    }
    if (node.container && node.color != view->backgroundColor) {
        setWidgetCss(node.widget, view->backgroundColor
                                      ? "* { background-color: " +
                                            cssRgba(*view->backgroundColor) + "; }"
                                      : "");
        node.color = view->backgroundColor;
    }
    if (node.content) syncLeaf(node, *view);
    applyAlpha(node, *view, now);

    // This uses the alpha the view is heading for, not the faded opacity, so a view fading out
    // gives up the focus at once.
    shown = shown && !view->hidden && view->alpha >= kMinimumTouchableAlpha;
    if (!node.container) {
        // The walk follows drawing order, so a later candidate replaces an earlier one and the
        // topmost remains.
        if (shown) app().focusCandidate = node.widget;
        return;
    }
    // Starting after the content keeps a leaf's own picture or text beneath its subviews; without
    // content the first child goes to the bottom.
    GtkWidget* previousChild = node.content;
    // Subviews of a hidden view are walked too, which keeps their nodes marked and their widgets
    // in place for when it shows again.
    for (const auto& child : view->subviews()) {
        syncView(child, node.container, previousChild, shown, now);
    }
}

// Updates the widget for an image, label, toolbar or spinner. The label, toolbar and spinner
// members are filled in nodeFor after a type check, so the casts here need no further one.
void DesktopWindow::native::syncLeaf(Node& node, platform::View& view) {
    if (auto* image = dynamic_cast<platform::ImageView*>(&view)) {
        if (image->imagePath != node.imagePath) {
            // A null file name clears the picture, which is how an empty path removes an image.
            gtk_picture_set_filename(GTK_PICTURE(node.content),
                                     image->imagePath.empty() ? nullptr : image->imagePath.c_str());
            node.imagePath = image->imagePath;
        }
        return;
    }
    if (node.label) {
        auto& label = static_cast<platform::Label&>(view);
        auto& state = *node.label;
        GtkLabel* widget = GTK_LABEL(node.content);
        if (state.text != label.text) {
            gtk_label_set_text(widget, label.text.c_str());
            state.text = label.text;
        }
        std::string css = "* { color: " + cssRgba(label.textColor) +
                          "; font-size: " + std::to_string(std::lround(kLabelFontPixels)) + "px;";
        if (label.shadowColor) {
            css += " text-shadow: " + std::to_string(std::lround(label.shadowOffset.width)) +
                   "px " + std::to_string(std::lround(label.shadowOffset.height)) + "px " +
                   cssRgba(*label.shadowColor) + ";";
        }
        css += " }";
        setWidgetCss(node.content, css);
        // Packs three settings into one number for a single comparison: alignment 1, break mode 4
        // and one line give 141. The break mode has to stay below 10, or different settings could
        // give the same number.
        const int layout = static_cast<int>(label.textAlignment) * 100 +
                           static_cast<int>(label.lineBreakMode) * 10 +
                           (label.numberOfLines == 1 ? 1 : 0);
        if (layout != state.layout) {
            using Align = platform::Label::TextAlignment;
            using Break = platform::Label::LineBreakMode;
            const float xalign = label.textAlignment == Align::Center  ? 0.5f
                                 : label.textAlignment == Align::Right ? 1.0f
                                                                       : 0.0f;
            // xalign places the text as a whole within the label; the justification below aligns
            // wrapped lines with each other.
            gtk_label_set_xalign(widget, xalign);
            gtk_label_set_yalign(widget, 0.5f);
            gtk_label_set_justify(widget, label.textAlignment == Align::Center ? GTK_JUSTIFY_CENTER
                                          : label.textAlignment == Align::Right
                                              ? GTK_JUSTIFY_RIGHT
                                              : GTK_JUSTIFY_LEFT);
            // A line count other than 1, 0 included, turns wrapping on; the count itself is not
            // passed to GTK.
            const bool oneLine = label.numberOfLines == 1;
            gtk_label_set_single_line_mode(widget, oneLine);
            gtk_label_set_wrap(widget, !oneLine);
            gtk_label_set_ellipsize(widget, label.lineBreakMode == Break::TruncatingHead
                                                ? PANGO_ELLIPSIZE_START
                                            : label.lineBreakMode == Break::TruncatingMiddle
                                                ? PANGO_ELLIPSIZE_MIDDLE
                                            : label.lineBreakMode == Break::TruncatingTail
                                                ? PANGO_ELLIPSIZE_END
                                                : PANGO_ELLIPSIZE_NONE);
            state.layout = layout;
        }
        return;
    }
    if (node.toolbar) {
        auto& toolbar = static_cast<platform::Toolbar&>(view);
        // A black bar is near black; a bar tint colours the bar; a translucent bar lets a
        // little of what is below show through. The items colour themselves.
        const bool black = toolbar.barStyle == platform::Toolbar::BarStyle::Black;
        // A bar tint wins over the bar style, which only chooses between the two default colours.
        platform::Color bar = toolbar.barTintColor.value_or(black ? kBlackBar : kDefaultBar);
        // Multiplying respects a tint that is see-through already: an alpha of 0.5 becomes 0.425.
        if (toolbar.translucent) bar.alpha *= kTranslucentBarAlpha;
        // Padding, not margins: the bar's colour reaches its edges and its size stays the frame's.
        setWidgetCss(node.content, "* { background-color: " + cssRgba(bar) + "; padding: 0 " +
                                       std::to_string(kToolbarMargin) + "px; }");
        node.toolbar->sync(toolbar);
        return;
    }
    if (node.spinner) {
        auto& spinner = static_cast<platform::ActivityIndicatorView&>(view);
        auto& state = *node.spinner;
        // The state is unset at first, so a new spinner is told whether to turn even when it
        // should stand still.
        if (state.spinning != spinner.isAnimating()) {
            gtk_spinner_set_spinning(GTK_SPINNER(node.content), spinner.isAnimating());
            state.spinning = spinner.isAnimating();
        }
        setWidgetCss(node.content, spinner.style == platform::ActivityIndicatorView::Style::Gray
                                       ? "* { color: rgb(128,128,128); }"
                                       : "* { color: white; }");
    }
}

// Sets the widget's opacity and whether it takes pointer input. Opacity follows the fade, while
// input depends on the target alpha.
void DesktopWindow::native::applyAlpha(Node& node, const platform::View& view, gint64 now) {
    // The core has set alpha to the target already; the fade only shows the way there.
    const auto& animation = view.lastAlphaAnimation();
    // A new serial replaces any fade under way. The new one starts at the time of this sync, and a
    // duration of 0 goes straight to the target.
    if (animation && animation->serial != node.animationSerial) {
        node.animationSerial = animation->serial;
        node.fade.reset();
        if (animation->duration > 0) {
            node.fade = Ramp{animation->from, animation->to, animation->duration, now};
        }
    }
    double opacity = view.alpha;
    // A fade counts only while it leads to the current alpha. If a fade from 1 to 0 is under way
    // and alpha is set to 0.8, the targets differ and 0.8 shows at once.
    if (node.fade && node.fade->to == view.alpha) {
        auto faded = node.fade->at(now);
        if (faded) {
            opacity = *faded;
        } else {
            node.fade.reset();
        }
    } else {
        node.fade.reset();  // alpha was set directly since
    }
    // A view with its own widget is not made invisible in syncView, so hiding it means zero
    // opacity and no pointer input here.
    const bool hiddenOwnWidget = !node.container && view.hidden;
    gtk_widget_set_opacity(node.widget, hiddenOwnWidget ? 0.0 : std::clamp(opacity, 0.0, 1.0));
    gtk_widget_set_can_target(node.widget, !hiddenOwnWidget && view.userInteractionEnabled &&
                                               view.alpha >= kMinimumTouchableAlpha);
}

// Presentation ---------------------------------------------------------------------------------

void DesktopWindow::native::onBackdropReleased(GtkGestureClick* gesture, int presses, double x,
                                               double y, gpointer data) {
    // The click's position is relative to the layer's widget, which fills the window, so it can be
    // compared with the card's frame directly.
    auto layer = static_cast<BackdropClick*>(data)->layer.lock();
    // Only the first press of a series counts, so the second half of a double click does nothing.
    if (!layer || presses != 1 || layer->leaving) return;
    const platform::Rect& card = layer->presentation.view->frame;
    // The right and bottom edges are outside: a card at x = 116 with width 768 covers 116 up to,
    // but not including, 884.
    const bool inside =
        x >= card.x && x < card.x + card.width && y >= card.y && y < card.y + card.height;
    if (inside) return;
    // Claiming the sequence keeps other gestures from acting on the same click.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    layer->window->userDismiss(layer);
}

// Adds a layer for the view on top of this window's layers and starts its transition. A null view
// is ignored, and so is one that is already presented in a shown window; its callbacks are not
// called again.
void DesktopWindow::native::present(const platform::ModalPresentation& presentation,
                                    bool animated) {
    const auto& view = presentation.view;
    if (!view) return;
    for (native* w : app().shownWindows()) {
        for (const auto& layer : w->layers) {
            if (layer->presentation.view != view || layer->gone) continue;
            if (!layer->leaving) return;
            // Presented again while on its way out: that dismissal ends here.
            layer->ramp.reset();
            // Settling the old layer posts its waiting completions. The sync at the end moves the
            // view's widget to the new layer and removes the old one.
            layer->finish();
        }
    }
    auto layer = std::make_shared<Layer>();
    layer->presentation = presentation;
    layer->window = this;
    const platform::Rect full = bounds();
    // The layer holds this reference until removeGoneLayers or a destructor gives it back.
    layer->widget = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
    if (layer->sheet()) {
        layer->dim = gtk_fixed_new();
        // The backdrop must not catch the pointer itself; the click is handled by the layer's
        // widget around it.
        gtk_widget_set_can_target(layer->dim, FALSE);
        setWidgetCss(layer->dim, "* { background-color: " +
                                     cssRgba(platform::Color{0, 0, 0, kBackdropAlpha}) + "; }");
        gtk_fixed_put(GTK_FIXED(layer->widget), layer->dim, 0, 0);
        GtkGesture* click = gtk_gesture_click_new();
        g_signal_connect_data(click, "released", G_CALLBACK(onBackdropReleased),
                              new BackdropClick{layer},
                              [](gpointer data, GClosure*) {
                                  // GTK calls this when the handler is disconnected or its gesture
                                  // goes away, which ends the life of the click data.
                                  delete static_cast<BackdropClick*>(data);
                              },
                              GConnectFlags(0));
        gtk_widget_add_controller(layer->widget, GTK_EVENT_CONTROLLER(click));
    }
    layer->mover = gtk_fixed_new();
    // Added after the backdrop, so the card is drawn above it.
    gtk_fixed_put(GTK_FIXED(layer->widget), layer->mover, 0, 0);
    gtk_fixed_put(GTK_FIXED(surface), layer->widget, 0, 0);
    // The frame is set before willShow, so the callback already finds the view at its final size.
    view->setFrame(frameFor(presentation.presentationStyle, full));
    // Without a visible window there is nothing to animate, and the layer starts at its end state.
    const bool transition = animated && onScreen();
    layer->progress = transition ? 0 : 1;
    if (transition) layer->ramp = Ramp{0, 1, kTransitionSeconds, g_get_monotonic_time()};
    // From here on dismiss can find the layer, even when it is called from within willShow.
    layers.push_back(layer);
    // The core lays the view out for its frame before the first frame shows it.
    if (presentation.willShow) presentation.willShow();
    // With a transition, syncLayer posts didShow when the ramp ends instead.
    if (!transition) runLater(presentation.didShow);
    sync(g_get_monotonic_time());
}

// Begins a dismissal, with a transition if the layer can be seen, or settles it at once. Callers
// check that the layer is not leaving already.
void DesktopWindow::native::startLeaving(const std::shared_ptr<Layer>& layer, bool animated) {
    layer->leaving = true;
    // Clicks go through to what lies below while the layer is still on its way out.
    gtk_widget_set_can_target(layer->widget, FALSE);
    if (animated && onScreen() && layer->progress > 0) {
        // The way back starts where the layer is now and keeps the pace: at progress 0.4 it takes
        // 0.12 seconds, so turning round midway does not jump.
        layer->ramp = Ramp{layer->progress, 0, kTransitionSeconds * layer->progress,
                           g_get_monotonic_time()};
    } else {
        layer->ramp.reset();
        layer->finish();
    }
    sync(g_get_monotonic_time());
}

// Takes a sheet away at the user's wish; full-screen presentations are left alone.
void DesktopWindow::native::userDismiss(const std::shared_ptr<Layer>& layer) {
    if (layer->leaving || !layer->sheet()) return;
    if (layer->presentation.userWillDismiss) layer->presentation.userWillDismiss();
    // This has to be set before startLeaving, which may finish the layer at once, and finish reads
    // it.
    layer->byUser = true;
    if (layer->leaving) return;  // the core took it away itself meanwhile
    startLeaving(layer, true);
}

// Settles the window's layers without a transition and posts their callbacks. The entries stay in
// the list, so the caller has to see to a sync or release the widgets itself.
void DesktopWindow::native::dropLayers() {
    for (const auto& layer : layers) {
        layer->ramp.reset();
        layer->finish();
    }
}

// Returns TRUE when the key was used. With FALSE the key goes on to the focused widget.
gboolean DesktopWindow::native::onKeyPressed(GtkEventControllerKey*, guint keyval, guint,
                                             GdkModifierType, gpointer data) {
    if (keyval != GDK_KEY_Escape) return FALSE;
    auto* self = static_cast<native*>(data);
    // The topmost presentation, if it is a sheet, goes the way a swipe down takes it.
    auto windows = self->shownWindows();
    // Goes from the top window and its top layer downwards, passing over leaving layers. A
    // full-screen presentation ends the search, so Escape does not reach a sheet beneath it.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        for (auto it = (*w)->layers.rbegin(); it != (*w)->layers.rend(); ++it) {
            if ((*it)->leaving) continue;
            if (!(*it)->sheet()) return FALSE;
            // A copy, because userDismiss calls outside code and syncs, which may take the layer
            // out of the list.
            auto layer = *it;
            layer->window->userDismiss(layer);
            return TRUE;
        }
    }
    return FALSE;
}

// ----------------------------------------------------------------------------------------------

DesktopWindow::DesktopWindow(const platform::Rect& frame) : native_(std::make_unique<native>()) {
    auto& n = *native_;
    n.owner = this;
    if (appWindow) {
        native& host = *appWindow->native_;
        n.host = &host;
        n.surface = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
        gtk_widget_set_visible(n.surface, FALSE);
        gtk_fixed_put(GTK_FIXED(host.stage), n.surface, 0, 0);
        host.overlays.push_back(&n);
        return;
    }
    appWindow = this;
    GtkApplication* application = gtkApplication();
    n.window = application ? gtk_application_window_new(application) : gtk_window_new();
    g_object_ref(n.window);
    g_signal_connect(n.window, "destroy", G_CALLBACK(&native::onDestroy), native_.get());
    gtk_window_set_title(GTK_WINDOW(n.window), desktopOptions().displayName.c_str());
    gtk_window_set_default_size(GTK_WINDOW(n.window), std::max(1, pixels(frame.width)),
                                std::max(1, pixels(frame.height)));

    n.scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(n.scroller), GTK_POLICY_EXTERNAL,
                                   GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_kinetic_scrolling(GTK_SCROLLED_WINDOW(n.scroller), FALSE);
    n.stage = gtk_fixed_new();
    n.surface = n.stage;
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(n.scroller), n.stage);
    gtk_window_set_child(GTK_WINDOW(n.window), n.scroller);
    n.strip = std::make_unique<DesktopStatusBarStrip>([] { runLater(&native::tapStatusBar); });
    gtk_fixed_put(GTK_FIXED(n.stage), n.strip->widget(), 0, 0);
    n.tick = gtk_widget_add_tick_callback(n.stage, &native::onTick, native_.get(), nullptr);
    // Before the web view sees the key: Escape takes a sheet away.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&native::onKeyPressed), native_.get());
    gtk_widget_add_controller(n.window, keys);
}

DesktopWindow::~DesktopWindow() {
    auto& n = *native_;
    if (n.host) {
        native& host = *n.host;
        if (currentKeyWindow == this) currentKeyWindow = appWindow;
        n.dropLayers();
        std::erase(host.overlays, &n);
        // Its nodes go in the app window's next sweep, which this sync is.
        host.sync(g_get_monotonic_time());
        for (const auto& layer : n.layers) {
            if (layer->widget) g_object_unref(layer->widget);
        }
        if (gtk_widget_get_parent(n.surface) == host.stage) {
            gtk_fixed_remove(GTK_FIXED(host.stage), n.surface);
        }
        g_object_unref(n.surface);
        return;
    }
    if (n.orphaned) {
        if (currentKeyWindow == this) currentKeyWindow = nullptr;
        return;
    }
    for (native* overlay : n.overlays) {
        if (currentKeyWindow == overlay->owner) currentKeyWindow = nullptr;
    }
    if (currentKeyWindow == this) currentKeyWindow = nullptr;
    if (appWindow == this) appWindow = nullptr;
    for (native* overlay : n.overlays) {
        overlay->dropLayers();
        for (const auto& layer : overlay->layers) g_object_unref(layer->widget);
        overlay->layers.clear();
        overlay->host = nullptr;
        overlay->orphaned = true;
        overlay->shown = false;
        g_object_unref(overlay->surface);
        overlay->surface = nullptr;
    }
    n.dropLayers();
    if (GtkWidget* stage = gtk_widget_get_parent(n.strip->widget())) {
        gtk_fixed_remove(GTK_FIXED(stage), n.strip->widget());
    }
    n.strip.reset();
    desktopStatusBar().setScreenSize(desktopOptions().screen);
    g_signal_handlers_disconnect_by_data(n.window, native_.get());
    if (n.tick) gtk_widget_remove_tick_callback(n.stage, n.tick);
    for (auto& [view, node] : n.ownNodes) native::release(node);
    for (auto& layer : n.layers) g_object_unref(layer->widget);
    if (!n.destroyed) gtk_window_destroy(GTK_WINDOW(n.window));
    g_object_unref(n.window);
}

void DesktopWindow::setRootView(const std::shared_ptr<platform::View>& view) {
    // The sync that follows fits the new view to the window and sweeps the widgets of the old one.
    native_->root = view;
    setNeedsDisplay();
}

std::shared_ptr<platform::View> DesktopWindow::rootView() const { return native_->root; }

// An overlay is only marked as shown on the app window's stage; it does not bring the GTK window
// to the front.
void DesktopWindow::makeKeyAndVisible() {
    auto& n = *native_;
    if (n.orphaned) return;
    currentKeyWindow = this;
    if (n.host) {
        n.shown = true;
        setNeedsDisplay();
        return;
    }
    // Syncing before the window is presented gives its first frame the current views.
    setNeedsDisplay();
    if (!n.destroyed) gtk_window_present(GTK_WINDOW(n.window));
}

// For the app window this hides the GTK window itself. An overlay loses its presentations when
// hidden, with their callbacks posted, and showing it again this way does not make it key.
void DesktopWindow::setHidden(bool hidden) {
    auto& n = *native_;
    if (n.orphaned) return;
    if (!n.host) {
        if (!n.destroyed) gtk_widget_set_visible(n.window, !hidden);
        return;
    }
    // Equal values mean the overlay is already in the wanted state.
    if (hidden == !n.shown) return;
    n.shown = !hidden;
    if (hidden) {
        n.dropLayers();
        if (currentKeyWindow == this) currentKeyWindow = appWindow;
    }
    setNeedsDisplay();
}

// The sync happens at once, within the call, rather than being put off to the next frame.
void DesktopWindow::setNeedsDisplay() { native_->sync(g_get_monotonic_time()); }

DesktopWindow* DesktopWindow::keyWindow() { return currentKeyWindow; }

// An overlay answers with the app window's GTK window; an orphaned one has none and returns null.
GtkWindow* DesktopWindow::gtkWindow() const {
    const native& n = native_->host ? *native_->host : *native_;
    return n.window ? GTK_WINDOW(n.window) : nullptr;
}

GtkWidget* DesktopWindow::contentWidget() const { return native_->surface; }

void DesktopWindow::present(const platform::ModalPresentation& presentation, bool animated) {
    if (native_->orphaned) {
        platform::systemLog().write("The window to present a view in is gone.");
        return;
    }
    native_->present(presentation, animated);
}

// Looks for the view in the app window and its shown overlays, whichever window it was called on.
// If the view is not presented, the completion is still posted, so a caller that waits for it goes
// on.
void DesktopWindow::dismiss(const std::shared_ptr<platform::View>& view, bool animated,
                            std::function<void()> done) {
    if (appWindow && view) {
        for (native* w : appWindow->native_->shownWindows()) {
            for (const auto& layer : w->layers) {
                if (layer->presentation.view != view || layer->gone) continue;
                // The completion is stored before startLeaving, which may finish the layer within
                // the call. If the layer is leaving already, the completion joins that dismissal.
                if (done) layer->done.push_back(std::move(done));
                if (!layer->leaving) w->startLeaving(layer, animated);
                return;
            }
        }
    }
    runLater(std::move(done));
}

// Draws the window's content into a PNG file without the title bar. The callback runs before this
// returns, with an empty string on success.
void DesktopWindow::saveScreenshot(const std::string& file,
                                   std::function<void(std::string error)> done) {
    const auto& n = native_->host ? *native_->host : *native_;
    const int width = n.scroller ? gtk_widget_get_width(n.scroller) : 0;
    const int height = n.scroller ? gtk_widget_get_height(n.scroller) : 0;
    if (n.destroyed || !n.scroller || !gtk_widget_get_mapped(n.scroller) || width <= 0 ||
        height <= 0) {
        done("the window is not shown");
        return;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(n.window, n.scroller, snapshot);
    // This consumes the snapshot, so it is not released separately; null means that nothing was
    // drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) {
        done("the window has drawn nothing yet");
        return;
    }
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(n.window));
    // Not GRAPHENE_RECT_INIT: a compound literal is not C++.
    graphene_rect_t viewport;
    graphene_rect_init(&viewport, 0, 0, static_cast<float>(width), static_cast<float>(height));
    // The viewport starts at the content's corner and has its size, so the picture has one pixel
    // for each logical unit.
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    bool saved = gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
    done(saved ? "" : "cannot write " + file);
}

}  // namespace pendra::desktop

namespace pendra::platform {

std::shared_ptr<Window> createWindow(const Rect& frame) {
    // The first window becomes the app window; those made while it exists become its overlays.
    return std::make_shared<desktop::DesktopWindow>(frame);
}

Rect windowBoundsOf(const View& root) {
    if (!desktop::appWindow) return Rect{};
    auto& app = *desktop::appWindow->native_;
    if (app.root.get() == &root) return app.bounds();
    for (auto* overlay : app.overlays) {
        if (overlay->root.get() == &root) return overlay->bounds();
    }
    return Rect{};
}

}  // namespace pendra::platform
