#pragma once

#include <memory>

// Haptic feedback generators and system sounds. Main thread only.
namespace pendra::platform {

enum class NotificationFeedbackType : int { Success = 0, Warning = 1, Error = 2 };
enum class ImpactFeedbackStyle : int { Light = 0, Medium = 1, Heavy = 2 };

class NotificationFeedbackGenerator {
public:
    virtual ~NotificationFeedbackGenerator() = default;
    virtual void prepare() = 0;
    virtual void notificationOccurred(NotificationFeedbackType type) = 0;
};

class SelectionFeedbackGenerator {
public:
    virtual ~SelectionFeedbackGenerator() = default;
    virtual void prepare() = 0;
    virtual void selectionChanged() = 0;
};

class ImpactFeedbackGenerator {
public:
    virtual ~ImpactFeedbackGenerator() = default;
    virtual void prepare() = 0;
    virtual void impactOccurred() = 0;
};

// Chosen at link time. Each none where the platform cannot give feedback of that kind.
[[nodiscard]] std::shared_ptr<NotificationFeedbackGenerator> makeNotificationFeedbackGenerator();
[[nodiscard]] std::shared_ptr<SelectionFeedbackGenerator> makeSelectionFeedbackGenerator();
[[nodiscard]] std::shared_ptr<ImpactFeedbackGenerator> makeImpactFeedbackGenerator(
    ImpactFeedbackStyle style);
// Plays a short system sound by identifier without waiting for it.
void playSystemSound(unsigned identifier);

}  // namespace pendra::platform
