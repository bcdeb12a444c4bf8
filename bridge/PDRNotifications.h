/*
 * Gives the names under which application, game controller and framework events are posted to and
 * observed through NotificationCenter. The centre takes a name as a std::string, so poster and
 * observer meet on the text, not on the pointer. Using the constant on both sides turns a
 * misspelling into a compile error, where a misspelt literal would just name another notification.
 */
#pragma once

namespace pendra {

// Application notifications, posted by the platform layer.
inline constexpr const char* UIApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
// On iOS this follows the resign-active notification, and a suspended app can be ended without a
// terminate notification, so state that must survive is saved by now.
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
// Temporary interruptions such as an incoming call cause this too, so it does not imply a move to
// the background.
inline constexpr const char* UIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
// Also follows a launch or a brief interruption, so it can come without a preceding
// enter-foreground notification.
inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationDidChangeStatusBarFrameNotification =
    "UIApplicationDidChangeStatusBarFrameNotification";

// Game controllers connecting and going away, posted by the application delegate; the object
// is the controller's identifier (an integer).
inline constexpr const char* GCControllerDidConnectNotification =
    "GCControllerDidConnectNotification";
inline constexpr const char* GCControllerDidDisconnectNotification =
    "GCControllerDidDisconnectNotification";

// Framework notifications; each name is the identifier itself.
inline constexpr const char* PDRPageDidLoadNotification = "PDRPageDidLoadNotification";
inline constexpr const char* PDRPluginResetNotification = "PDRPluginResetNotification";
inline constexpr const char* PDRPluginHandleOpenURLNotification =
    "PDRPluginHandleOpenURLNotification";
// A separate name from the plain open-URL one: observing either does not subscribe to the other.
inline constexpr const char* PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification =
    "PDRPluginHandleOpenURLWithAppSourceAndAnnotationNotification";
inline constexpr const char* PDRViewWillAppearNotification = "PDRViewWillAppearNotification";
inline constexpr const char* PDRViewDidAppearNotification = "PDRViewDidAppearNotification";
inline constexpr const char* PDRViewWillDisappearNotification = "PDRViewWillDisappearNotification";
inline constexpr const char* PDRViewDidDisappearNotification = "PDRViewDidDisappearNotification";
// Layout can run many times while a view is visible, so observers must tolerate repeats.
inline constexpr const char* PDRViewWillLayoutSubviewsNotification =
    "PDRViewWillLayoutSubviewsNotification";
inline constexpr const char* PDRViewDidLayoutSubviewsNotification =
    "PDRViewDidLayoutSubviewsNotification";
inline constexpr const char* PDRViewWillTransitionToSizeNotification =
    "PDRViewWillTransitionToSizeNotification";

}  // namespace pendra
