#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <compare>

namespace quillfern {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the form the record file stores.
// Compared exactly: two dates are equal only when their doubles are.
struct Date {
    static constexpr double unixOffset = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static Date fromUnixSeconds(double seconds) { return Date{seconds - unixOffset}; }
    static Date fromQDateTime(const QDateTime& dateTime)
    {
        return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
    }

    double unixSeconds() const { return secondsSinceReferenceDate + unixOffset; }
    QDateTime toQDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds() * 1000.0), QTimeZone::utc());
    }

    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    // Seconds from `other` to this date.
    double secondsSince(Date other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    friend bool operator==(Date, Date) = default;
    friend auto operator<=>(Date a, Date b) { return a.secondsSinceReferenceDate <=> b.secondsSinceReferenceDate; }
};

} // namespace quillfern
