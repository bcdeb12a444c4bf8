#pragma once

#include <memory>
#include <vector>

#include "platform/View.h"

namespace pendra::platform {

// The platform's status bar values.
enum StatusBarStyle : int {
    StatusBarStyleDefault = 0,
    StatusBarStyleLightContent = 1,
    StatusBarStyleDarkContent = 3,
};

// What a screen of the app asks of the status bar while it is shown.
class StatusBarAppearance {
public:
    virtual ~StatusBarAppearance() = default;
    // A status bar style value.
    [[nodiscard]] virtual int preferredStatusBarStyle() const { return StatusBarStyleDefault; }
    [[nodiscard]] virtual bool prefersStatusBarHidden() const { return false; }
};

// Told of changes of the status bar, on the main thread.
class StatusBarObserver {
public:
    virtual ~StatusBarObserver() = default;
    // The application's statusBarHidden value changed to `hidden`.
    virtual void statusBarHiddenDidChange(bool hidden) { (void)hidden; }
    // The bar's frame changed (it was hidden or shown, or the screen changed size).
    virtual void statusBarFrameDidChange() {}
};

// The application's status bar: its style, whether it is hidden and where it lies. Main
// thread only.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    [[nodiscard]] virtual int style() const = 0;
    virtual void setStyle(int style) = 0;
    [[nodiscard]] virtual bool isHidden() const = 0;
    // Observers hear of a change of the value, and of the frame that follows it.
    virtual void setHidden(bool hidden) = 0;
    // The bar's frame in window coordinates; zero when it is hidden or the screen shows none.
    [[nodiscard]] virtual Rect frame() const = 0;
    // The interface orientation the bar is laid out for (1 portrait, 2 upside down,
    // 3 landscape right, 4 landscape left).
    [[nodiscard]] virtual int orientation() const { return 1; }

    // Whether the screens of the app choose how the bar looks (the app says so at launch);
    // otherwise only the application's own style and hidden state count, and the calls below
    // change nothing.
    void setViewControllerBasedAppearance(bool based) { controllerBased_ = based; }

    // The bar takes the style and the hidden state that the screen asks for, when it is the
    // screen on top: the app's own, or the last full-screen one presented over it. A screen
    // below keeps its wishes for when it is on top again.
    void setNeedsAppearanceUpdate(const StatusBarAppearance& screen);
    // The app's own screen, below every presented one (held weakly).
    void setRootScreen(std::weak_ptr<const StatusBarAppearance> screen) {
        rootScreen_ = std::move(screen);
    }
    // A full-screen screen now lies on top (its look applies) and then goes away again: the
    // screen on top after it decides, or, without one, the look from before it came.
    void screenDidCover(const std::shared_ptr<const StatusBarAppearance>& screen);
    void screenDidUncover(const StatusBarAppearance* screen);

    // Held weakly; adding one again changes nothing.
    void addObserver(const std::weak_ptr<StatusBarObserver>& observer) {
        for (const auto& known : observers_) {
            if (!known.owner_before(observer) && !observer.owner_before(known)) return;
        }
        observers_.push_back(observer);
    }

protected:
    void notifyHiddenDidChange(bool hidden) {
        for (const auto& observer : liveObservers()) observer->statusBarHiddenDidChange(hidden);
    }
    void notifyFrameDidChange() {
        for (const auto& observer : liveObservers()) observer->statusBarFrameDidChange();
    }
    void removeAllObservers() { observers_.clear(); }
    // Back to appearance chosen by screens, none of them known.
    void resetScreens();

private:
    // A copy: an observer may add observers while it is told.
    std::vector<std::shared_ptr<StatusBarObserver>> liveObservers() {
        std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
        std::vector<std::shared_ptr<StatusBarObserver>> live;
        for (const auto& weak : observers_) {
            if (auto observer = weak.lock()) live.push_back(std::move(observer));
        }
        return live;
    }

    void apply(const StatusBarAppearance& screen) {
        setStyle(screen.preferredStatusBarStyle());
        setHidden(screen.prefersStatusBarHidden());
    }

    // A full-screen screen over the app, with the look it found.
    struct Covering {
        std::weak_ptr<const StatusBarAppearance> screen;
        const StatusBarAppearance* identity;
        int style;
        bool hidden;
    };

    std::vector<std::weak_ptr<StatusBarObserver>> observers_;
    bool controllerBased_ = true;
    std::weak_ptr<const StatusBarAppearance> rootScreen_;
    std::vector<Covering> coverings_;
};

// Chosen at link time.
StatusBar& statusBar();

}  // namespace pendra::platform
