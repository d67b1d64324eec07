#include "records/TemporaryDuration.h"

#include "platform/Localization.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillfern {
namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;
const QTime kEndOfDay(23, 59, 59);

qint64 toMSecs(Date date)
{
    return static_cast<qint64>(std::llround(date.unixSeconds() * 1000.0));
}

Date fromMSecs(qint64 msecs)
{
    return Date::fromUnixSeconds(static_cast<double>(msecs) / 1000.0);
}

// The moments, earliest first, at which the zone's clock reads `time` on `day`: none when the time
// falls in a gap, two where the clock is set back over it (QDateTime alone gives only the second).
std::vector<qint64> momentsReading(const QDate& day, const QTime& time, const QTimeZone& zone)
{
    const QDateTime wall(day, time, Qt::UTC); // the wall-clock reading, as if it were UTC
    // Every offset in force within two days of the reading: the one before, and each one a
    // transition brings. A moment that reads `time` lies within a day of it.
    std::vector<int> offsets{zone.offsetFromUtc(wall.addDays(-2))};
    for (const QTimeZone::OffsetData& transition : zone.transitions(wall.addDays(-2), wall.addDays(2)))
        offsets.push_back(transition.offsetFromUtc);
    std::vector<qint64> moments;
    for (const int offset : offsets) {
        const qint64 msecs = wall.toMSecsSinceEpoch() - qint64(offset) * 1000;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, zone);
        if (local.date() == day && local.time() == time)
            moments.push_back(msecs);
    }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}

// The end of the gap that swallowed 23:59:59 of `day`: the transition after which the zone's
// clock reads past that time while it read before it just ahead of the transition.
std::optional<Date> endOfGap(const QDate& day, const QDateTime& start, const QTimeZone& zone)
{
    const QDateTime wanted(day, kEndOfDay, Qt::UTC); // the wall-clock reading, compared as such
    QDateTime from = start;
    for (int i = 0; i < 4; ++i) {
        const QTimeZone::OffsetData next = zone.nextTransition(from);
        if (!next.atUtc.isValid() || next.atUtc <= from)
            return std::nullopt;
        const QDateTime before = next.atUtc.addSecs(-1).toTimeZone(zone);
        const QDateTime wallBefore(before.date(), before.time(), Qt::UTC);
        const QDateTime wallAfter = next.atUtc.addSecs(next.offsetFromUtc).toUTC();
        if (wallBefore < wanted && wanted < wallAfter)
            return fromMSecs(next.atUtc.toMSecsSinceEpoch());
        if (wallBefore.date() > day)
            return std::nullopt;
        from = next.atUtc;
    }
    return std::nullopt;
}

} // namespace

std::optional<TemporaryDuration> temporaryDurationFromRawValue(std::int64_t raw)
{
    for (const TemporaryDuration duration : kAllTemporaryDurations) {
        if (rawValue(duration) == raw)
            return duration;
    }
    return std::nullopt;
}

Date expirationDate(TemporaryDuration duration, Date start, const QTimeZone& zone)
{
    if (duration != TemporaryDuration::endOfDay)
        return start.addingSeconds(static_cast<double>(rawValue(duration)));

    const QDateTime startTime = QDateTime::fromMSecsSinceEpoch(toMSecs(start), zone);
    if (startTime.isValid()) {
        const QDate day = startTime.date();
        const std::vector<qint64> ends = momentsReading(day, kEndOfDay, zone);
        // The first 23:59:59 ends the day, unless the start comes after it, in the hour the clock
        // repeats: then the second, rather than a time already past.
        for (const qint64 end : ends) {
            if (end >= startTime.toMSecsSinceEpoch() || end == ends.back())
                return fromMSecs(end);
        }
        if (const auto gapEnd = endOfGap(day, startTime, zone))
            return *gapEnd;
    }
    // Never the start itself: that would dispose of the screenshot at once.
    return start.addingSeconds(kSecondsPerDay);
}

QString title(TemporaryDuration duration)
{
    switch (duration) {
    case TemporaryDuration::oneHour:
        //: A duration choice for keeping a screenshot temporarily, in hours.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld Hours"), {1LL});
    case TemporaryDuration::endOfDay:
        //: A duration choice: keep the screenshot until the end of the day.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "End of Day"));
    default:
        //: A duration choice for keeping a screenshot temporarily, in minutes.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld Minutes"), {static_cast<long long>(rawValue(duration) / 60)});
    }
}

QString accessibilityHint(TemporaryDuration duration)
{
    switch (duration) {
    case TemporaryDuration::oneHour:
        //: Screen reader hint of the Temporary button when the chosen duration is in hours.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Moves this screenshot to Trash in %lld hours."), {1LL});
    case TemporaryDuration::endOfDay:
        //: Screen reader hint of the Temporary button when the screenshot is kept until the end of the day.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Moves this screenshot to Trash at the end of the day."));
    default:
        //: Screen reader hint of the Temporary button when the chosen duration is in minutes.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Moves this screenshot to Trash in %lld minutes."),
                         {static_cast<long long>(rawValue(duration) / 60)});
    }
}

} // namespace quillfern
