#include "platform/UserNotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace pendra::platform {

namespace {

std::optional<double> nextIntervalDate(const TimeIntervalTrigger& trigger, double added,
                                       double after) {
    if (!(trigger.interval > 0) || !std::isfinite(trigger.interval) || !std::isfinite(added)) {
        return std::nullopt;
    }
    if (!trigger.repeats) {
        const double date = added + trigger.interval;
        return date > after ? std::optional<double>(date) : std::nullopt;
    }
    // Counted from the moment it was added, so that late checks do not drift the schedule.
    double periods = after > added ? std::floor((after - added) / trigger.interval) + 1 : 1;
    double date = added + periods * trigger.interval;
    if (date <= after) date = added + (periods + 1) * trigger.interval;
    return date;
}

std::optional<double> nextCalendarDate(const CalendarTrigger& trigger, double added, double after) {
    const Calendar calendar = Calendar::iso8601MondayFirst();
    if (!trigger.repeats) {
        // A one-shot trigger fires at the first match after it was added, and never again.
        const auto date = calendar.nextDate(trigger.dateComponents, added);
        return date && *date > after ? date : std::nullopt;
    }
    return calendar.nextDate(trigger.dateComponents, std::max(added, after));
}

}  // namespace

std::optional<double> nextTriggerDate(const NotificationTrigger& trigger, double added,
                                      double after) {
    if (const auto* interval = std::get_if<TimeIntervalTrigger>(&trigger)) {
        return nextIntervalDate(*interval, added, after);
    }
    if (const auto* calendar = std::get_if<CalendarTrigger>(&trigger)) {
        return nextCalendarDate(*calendar, added, after);
    }
    // Region and push triggers fire on events, not at a time.
    return std::nullopt;
}

bool triggerRepeats(const NotificationTrigger& trigger) {
    return std::visit(
        [](const auto& t) {
            if constexpr (requires { t.repeats; }) {
                return t.repeats;
            } else {
                return false;
            }
        },
        trigger);
}

}  // namespace pendra::platform
