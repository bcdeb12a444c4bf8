#include "platform/desktop/DesktopWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/SystemLog.h"
#include "platform/desktop/DesktopApplication.h"
#include "platform/desktop/DesktopNativeView.h"
#include "platform/desktop/DesktopOptions.h"

namespace pendra::desktop {

namespace {

DesktopWindow* currentKeyWindow = nullptr;

constexpr double kPresentationFadeSeconds = 0.25;
// Below this alpha a view takes no pointer input, as on the phone.
constexpr double kMinimumTouchableAlpha = 0.01;

// An opacity animation on the frame clock (times in microseconds).
struct Fade {
    double from = 0, to = 0, duration = 0;
    gint64 start = 0;

    // The opacity at `now`; none once the fade has run its course.
    [[nodiscard]] std::optional<double> at(gint64 now) const {
        double t = static_cast<double>(now - start) / (duration * G_USEC_PER_SEC);
        if (t >= 1) return std::nullopt;
        t = std::max(t, 0.0);
        double eased = t * t * (3 - 2 * t);  // ease in and out, the phone's default curve
        return from + (to - from) * eased;
    }
};

std::string cssColor(const platform::Color& color) {
    auto channel = [](double c) {
        return std::to_string(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    };
    // Not printf: the toolkit sets the user's locale, whose decimal point may be a comma.
    char alpha[16];
    auto end = std::to_chars(alpha, alpha + sizeof(alpha), std::clamp(color.alpha, 0.0, 1.0),
                             std::chars_format::fixed, 3)
                   .ptr;
    return "* { background-color: rgba(" + channel(color.red) + "," + channel(color.green) + "," +
           channel(color.blue) + "," + std::string(alpha, end) + "); }";
}

// One view of the tree as shown.
struct Node {
    std::weak_ptr<platform::View> view;
    GtkWidget* widget = nullptr;     // referenced; sits in `parent`
    GtkWidget* container = nullptr;  // where subviews go; none for views with their own widget
    GtkWidget* picture = nullptr;    // an image view's picture, inside the container
    GtkCssProvider* css = nullptr;
    GtkWidget* parent = nullptr;
    std::optional<platform::Rect> frame;
    std::optional<bool> hidden;
    std::optional<std::optional<platform::Color>> color;
    std::string imagePath;
    std::uint64_t animationSerial = 0;
    std::optional<Fade> fade;
    bool seen = false;
};

// A presented view, above the root view and earlier presentations.
struct Layer {
    std::shared_ptr<platform::View> view;
    GtkWidget* widget = nullptr;  // referenced; fills the stage
    std::optional<Fade> fade;
    bool leaving = false;
    bool gone = false;
};

}  // namespace

struct DesktopWindow::native {
    GtkWidget* window = nullptr;
    // Sizes the content to the window without taking the content's size as its minimum, so
    // the window can shrink again after it grew.
    GtkWidget* scroller = nullptr;
    GtkWidget* stage = nullptr;
    guint tick = 0;
    bool destroyed = false;
    std::shared_ptr<platform::View> root;
    std::vector<Layer> layers;
    std::unordered_map<const platform::View*, Node> nodes;
    bool reportedForeignParent = false;
    // The topmost view with its own widget that can be seen; it gets the keyboard.
    GtkWidget* focusCandidate = nullptr;
    GtkWidget* focusTarget = nullptr;

    static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
        static_cast<native*>(data)->sync(gdk_frame_clock_get_frame_time(clock));
        return G_SOURCE_CONTINUE;
    }

    static void onDestroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<native*>(data);
        self->destroyed = true;
        self->tick = 0;
    }

    [[nodiscard]] platform::Rect bounds() const {
        int width = gtk_widget_get_width(scroller);
        int height = gtk_widget_get_height(scroller);
        if (width > 0 && height > 0) return platform::Rect{0, 0, double(width), double(height)};
        return root ? root->bounds() : platform::Rect{};
    }

    void sync(gint64 now) {
        if (destroyed) return;
        for (auto& [view, node] : nodes) node.seen = false;
        fitToWindow();
        focusCandidate = nullptr;
        GtkWidget* previous = nullptr;
        if (root) syncView(root, stage, previous, true, now);
        for (auto& layer : layers) syncLayer(layer, previous, now);
        sweep();
        giveFocus();
        for (auto& layer : layers) {
            if (!layer.gone) continue;
            gtk_fixed_remove(GTK_FIXED(stage), layer.widget);
            g_object_unref(layer.widget);
        }
        std::erase_if(layers, [](const Layer& layer) { return layer.gone; });
    }

    // Window resizes reach the root view, presented views and their autoresizing subviews.
    void fitToWindow() {
        int width = gtk_widget_get_width(scroller);
        int height = gtk_widget_get_height(scroller);
        if (width <= 0 || height <= 0) return;
        const platform::Rect full{0, 0, double(width), double(height)};
        if (root && root->frame != full) root->setFrame(full);
        for (auto& layer : layers) {
            gtk_widget_set_size_request(layer.widget, width, height);
            if (layer.view->frame != full) layer.view->setFrame(full);
        }
    }

    void syncLayer(Layer& layer, GtkWidget*& previous, gint64 now) {
        if (gtk_widget_get_prev_sibling(layer.widget) != previous) {
            gtk_widget_insert_after(layer.widget, stage, previous);
        }
        previous = layer.widget;
        if (layer.fade) {
            auto opacity = layer.fade->at(now);
            gtk_widget_set_opacity(layer.widget, opacity.value_or(layer.fade->to));
            if (!opacity) layer.fade.reset();
        }
        if (layer.leaving && !layer.fade) {
            layer.gone = true;
            return;
        }
        GtkWidget* inner = nullptr;
        syncView(layer.view, layer.widget, inner, !layer.leaving, now);
    }

    // Keys go to the game (or to what is presented over it) without a click first, as touches
    // do on the phone. A new topmost view takes the focus; otherwise it is only given when the
    // window has none, so a click elsewhere keeps its focus.
    void giveFocus() {
        if (!focusCandidate) return;
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        if (focusCandidate == focusTarget && focus) return;
        if (gtk_widget_grab_focus(focusCandidate)) focusTarget = focusCandidate;
    }

    Node& nodeFor(const std::shared_ptr<platform::View>& view) {
        auto it = nodes.find(view.get());
        // Another view at the address of one that is gone.
        if (it != nodes.end() && it->second.view.lock() != view) {
            release(it->second);
            nodes.erase(it);
            it = nodes.end();
        }
        if (it != nodes.end()) return it->second;

        Node node;
        node.view = view;
        auto* nativeView = dynamic_cast<DesktopNativeView*>(view.get());
        if (GtkWidget* own = nativeView ? nativeView->nativeWidget() : nullptr) {
            node.widget = GTK_WIDGET(g_object_ref(own));
        } else {
            node.widget = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
            node.container = node.widget;
            if (dynamic_cast<platform::ImageView*>(view.get())) {
                node.picture = gtk_picture_new();
                gtk_picture_set_content_fit(GTK_PICTURE(node.picture), GTK_CONTENT_FIT_COVER);
                gtk_fixed_put(GTK_FIXED(node.container), node.picture, 0, 0);
            }
        }
        return nodes.emplace(view.get(), std::move(node)).first->second;
    }

    static void release(Node& node) {
        if (node.parent && gtk_widget_get_parent(node.widget) == node.parent) {
            gtk_fixed_remove(GTK_FIXED(node.parent), node.widget);
        }
        g_object_unref(node.widget);
        if (node.css) g_object_unref(node.css);
    }

    void sweep() {
        for (auto it = nodes.begin(); it != nodes.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            release(it->second);
            it = nodes.erase(it);
        }
    }

    // shown: every superview can be seen (not hidden, not transparent).
    void syncView(const std::shared_ptr<platform::View>& view, GtkWidget* parent,
                  GtkWidget*& previous, bool shown, gint64 now) {
        Node& node = nodeFor(view);
        node.seen = true;
        const platform::Rect& frame = view->frame;
        if (GtkWidget* current = gtk_widget_get_parent(node.widget); current != parent) {
            if (current && current != node.parent) {
                if (!reportedForeignParent) {
                    platform::systemLog().write(
                        "A view's own widget is already shown elsewhere; it is left there.");
                    reportedForeignParent = true;
                }
                return;
            }
            if (current) gtk_fixed_remove(GTK_FIXED(current), node.widget);
            gtk_fixed_put(GTK_FIXED(parent), node.widget, frame.x, frame.y);
            node.parent = parent;
            node.frame.reset();
        }
        // Subview order is drawing order, the last on top.
        if (gtk_widget_get_prev_sibling(node.widget) != previous) {
            gtk_widget_insert_after(node.widget, parent, previous);
        }
        previous = node.widget;

        if (node.frame != frame) {
            int width = std::max(0, static_cast<int>(std::lround(frame.width)));
            int height = std::max(0, static_cast<int>(std::lround(frame.height)));
            gtk_fixed_move(GTK_FIXED(parent), node.widget, frame.x, frame.y);
            gtk_widget_set_size_request(node.widget, width, height);
            if (node.picture) gtk_widget_set_size_request(node.picture, width, height);
            node.frame = frame;
        }
        if (node.hidden != view->hidden) {
            // A hidden web view goes on laying out its page, as on the phone: it stays mapped,
            // see-through and untouchable, so the page keeps its size and counts as visible.
            if (node.container) gtk_widget_set_visible(node.widget, !view->hidden);
            node.hidden = view->hidden;
        }
        if (node.container && node.color != view->backgroundColor) {
            if (!node.css) {
                node.css = gtk_css_provider_new();
                gtk_style_context_add_provider(gtk_widget_get_style_context(node.widget),
                                               GTK_STYLE_PROVIDER(node.css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            }
            std::string css = view->backgroundColor ? cssColor(*view->backgroundColor) : "";
            gtk_css_provider_load_from_data(node.css, css.c_str(), -1);
            node.color = view->backgroundColor;
        }
        if (node.picture) {
            const auto& path = static_cast<platform::ImageView&>(*view).imagePath;
            if (path != node.imagePath) {
                gtk_picture_set_filename(GTK_PICTURE(node.picture),
                                         path.empty() ? nullptr : path.c_str());
                node.imagePath = path;
            }
        }
        applyAlpha(node, *view, now);

        shown = shown && !view->hidden && view->alpha >= kMinimumTouchableAlpha;
        if (!node.container) {
            if (shown) focusCandidate = node.widget;
            return;
        }
        GtkWidget* previousChild = node.picture;
        for (const auto& child : view->subviews()) {
            syncView(child, node.container, previousChild, shown, now);
        }
    }

    static void applyAlpha(Node& node, const platform::View& view, gint64 now) {
        // The core has set alpha to the target already; the fade only shows the way there.
        const auto& animation = view.lastAlphaAnimation();
        if (animation && animation->serial != node.animationSerial) {
            node.animationSerial = animation->serial;
            node.fade.reset();
            if (animation->duration > 0) {
                node.fade = Fade{animation->from, animation->to, animation->duration, now};
            }
        }
        double opacity = view.alpha;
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
        const bool hiddenOwnWidget = !node.container && view.hidden;
        gtk_widget_set_opacity(node.widget, hiddenOwnWidget ? 0.0 : std::clamp(opacity, 0.0, 1.0));
        gtk_widget_set_can_target(node.widget,
                                  !hiddenOwnWidget && view.alpha >= kMinimumTouchableAlpha);
    }
};

DesktopWindow::DesktopWindow(const platform::Rect& frame) : native_(std::make_unique<native>()) {
    auto& n = *native_;
    GtkApplication* application = gtkApplication();
    n.window = application ? gtk_application_window_new(application) : gtk_window_new();
    g_object_ref(n.window);
    g_signal_connect(n.window, "destroy", G_CALLBACK(&native::onDestroy), native_.get());
    gtk_window_set_title(GTK_WINDOW(n.window), desktopOptions().displayName.c_str());
    gtk_window_set_default_size(GTK_WINDOW(n.window),
                                std::max(1, static_cast<int>(std::lround(frame.width))),
                                std::max(1, static_cast<int>(std::lround(frame.height))));

    n.scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(n.scroller), GTK_POLICY_EXTERNAL,
                                   GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_kinetic_scrolling(GTK_SCROLLED_WINDOW(n.scroller), FALSE);
    n.stage = gtk_fixed_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(n.scroller), n.stage);
    gtk_window_set_child(GTK_WINDOW(n.window), n.scroller);
    n.tick = gtk_widget_add_tick_callback(n.stage, &native::onTick, native_.get(), nullptr);
}

DesktopWindow::~DesktopWindow() {
    auto& n = *native_;
    if (currentKeyWindow == this) currentKeyWindow = nullptr;
    g_signal_handlers_disconnect_by_data(n.window, native_.get());
    if (n.tick) gtk_widget_remove_tick_callback(n.stage, n.tick);
    for (auto& [view, node] : n.nodes) native::release(node);
    for (auto& layer : n.layers) g_object_unref(layer.widget);
    if (!n.destroyed) gtk_window_destroy(GTK_WINDOW(n.window));
    g_object_unref(n.window);
}

void DesktopWindow::setRootView(const std::shared_ptr<platform::View>& view) {
    native_->root = view;
    setNeedsDisplay();
}

std::shared_ptr<platform::View> DesktopWindow::rootView() const { return native_->root; }

void DesktopWindow::makeKeyAndVisible() {
    currentKeyWindow = this;
    setNeedsDisplay();
    if (!native_->destroyed) gtk_window_present(GTK_WINDOW(native_->window));
}

void DesktopWindow::setHidden(bool hidden) {
    if (!native_->destroyed) gtk_widget_set_visible(native_->window, !hidden);
}

void DesktopWindow::setNeedsDisplay() { native_->sync(g_get_monotonic_time()); }

DesktopWindow* DesktopWindow::keyWindow() { return currentKeyWindow; }

GtkWindow* DesktopWindow::gtkWindow() const { return GTK_WINDOW(native_->window); }

void DesktopWindow::presentView(const std::shared_ptr<platform::View>& view, bool animated) {
    if (!view) return;
    auto& n = *native_;
    const gint64 now = g_get_monotonic_time();
    auto it = std::find_if(n.layers.begin(), n.layers.end(),
                           [&](const Layer& layer) { return layer.view == view; });
    if (it != n.layers.end()) {
        if (it->leaving) {
            it->leaving = false;
            it->fade = Fade{gtk_widget_get_opacity(it->widget), 1, kPresentationFadeSeconds, now};
            gtk_widget_set_can_target(it->widget, TRUE);
        }
        return;
    }
    Layer layer;
    layer.view = view;
    layer.widget = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
    const platform::Rect full = n.bounds();
    view->setFrame(full);
    view->autoresizingMask = platform::AutoresizingFlexibleSize;
    gtk_widget_set_size_request(layer.widget, static_cast<int>(full.width),
                                static_cast<int>(full.height));
    gtk_fixed_put(GTK_FIXED(n.stage), layer.widget, 0, 0);
    if (animated) {
        layer.fade = Fade{0, 1, kPresentationFadeSeconds, now};
        gtk_widget_set_opacity(layer.widget, 0);
    }
    n.layers.push_back(std::move(layer));
    setNeedsDisplay();
}

void DesktopWindow::dismissView(const std::shared_ptr<platform::View>& view, bool animated) {
    auto& n = *native_;
    auto it = std::find_if(n.layers.begin(), n.layers.end(), [&](const Layer& layer) {
        return layer.view == view && !layer.leaving;
    });
    if (it == n.layers.end()) return;
    it->leaving = true;
    it->fade.reset();
    if (animated) {
        it->fade = Fade{gtk_widget_get_opacity(it->widget), 0, kPresentationFadeSeconds,
                        g_get_monotonic_time()};
    }
    // Leaving views take no more input.
    gtk_widget_set_can_target(it->widget, FALSE);
    setNeedsDisplay();
}

void DesktopWindow::saveScreenshot(const std::string& file,
                                   std::function<void(std::string error)> done) {
    auto& n = *native_;
    const int width = gtk_widget_get_width(n.scroller);
    const int height = gtk_widget_get_height(n.scroller);
    if (n.destroyed || !gtk_widget_get_mapped(n.scroller) || width <= 0 || height <= 0) {
        done("the window is not shown");
        return;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(n.window, n.scroller, snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) {
        done("the window has drawn nothing yet");
        return;
    }
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(n.window));
    // Not GRAPHENE_RECT_INIT: a compound literal is not C++.
    graphene_rect_t viewport;
    graphene_rect_init(&viewport, 0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    bool saved = gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
    done(saved ? "" : "cannot write " + file);
}

}  // namespace pendra::desktop

namespace pendra::platform {

std::shared_ptr<Window> createWindow(const Rect& frame) {
    return std::make_shared<desktop::DesktopWindow>(frame);
}

}  // namespace pendra::platform
