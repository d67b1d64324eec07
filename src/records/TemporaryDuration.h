#pragma once

#include "platform/Date.h"

#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <optional>

namespace quillfern {

// How long a Temporary screenshot is kept; the stored value is the number of seconds, -1 for the
// end of the day.
enum class TemporaryDuration : int {
    oneMinute = 60,
    twoMinutes = 120,
    threeMinutes = 180,
    fiveMinutes = 300,
    fifteenMinutes = 900,
    oneHour = 3600,
    endOfDay = -1,
};

inline constexpr std::array kAllTemporaryDurations = {
    TemporaryDuration::oneMinute,      TemporaryDuration::twoMinutes, TemporaryDuration::threeMinutes,
    TemporaryDuration::fiveMinutes,    TemporaryDuration::fifteenMinutes, TemporaryDuration::oneHour,
    TemporaryDuration::endOfDay,
};

inline constexpr std::int64_t rawValue(TemporaryDuration duration) { return static_cast<int>(duration); }
std::optional<TemporaryDuration> temporaryDurationFromRawValue(std::int64_t raw);

// When a screenshot made Temporary at `start` expires. endOfDay: 23:59:59 of the start's day in
// `zone`; where the clock is set back over it, the first of the two (the second for a start that
// comes after the first); when that time does not exist that day, the end of the gap it falls in;
// failing that, start + 24 h (never the start itself, which would dispose of the file at once).
Date expirationDate(TemporaryDuration duration, Date start, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The duration's menu title ("5 Minutes", "1 Hour", "End of Day"), localized with plural forms.
QString title(TemporaryDuration duration);
// The screen reader hint of the Temporary button for this duration, localized.
QString accessibilityHint(TemporaryDuration duration);

} // namespace quillfern
