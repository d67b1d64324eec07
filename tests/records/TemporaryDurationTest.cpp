/*
 * Checks how a temporary duration turns a start instant into an expiry instant in a given zone.
 * Timed durations add a fixed count of real seconds, while endOfDay lands on the last second of
 * the local day, including days whose clock jumps forward, falls back or never shows 23:59:59.
 * Each case is written as wall-clock text in a zone and its expiry is read back the same way. The
 * tests also cover the round trip through stored raw values and the title and hint texts.
 */
#include "records/TemporaryDuration.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// Several tests share this zone, and the first asserts that it is valid, since missing zone data
// would fail every case for the wrong reason.
const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

Date at(const char* isoLocal, const QTimeZone& zone)
{
    // Splits the text at fixed places: the first ten characters are the date and everything from
    // the twelfth character on is the time, such as 10:00:00.
    const QDateTime local(QDate::fromString(QString::fromLatin1(isoLocal).left(10), Qt::ISODate),
                          QTime::fromString(QString::fromLatin1(isoLocal).mid(11), Qt::ISODate), zone);
    EXPECT_TRUE(local.isValid()) << isoLocal;
    return Date::fromUnixSeconds(static_cast<double>(local.toSecsSinceEpoch()));
}

QString local(Date date, const QTimeZone& zone)
{
    // The cast drops any fraction, so the text shows whole seconds read on the wall clock of the
    // given zone.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date.unixSeconds()), zone)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

TEST(TemporaryDuration, ExpiresAtTheRightMoment)
{
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        TemporaryDuration duration;
        const char* start;
        const char* expected;
    };
    // A start already at 23:59:59 expires at that same second, and a start at midnight expires at
    // the end of that day. On the spring day, 01:30 plus 3600 real seconds reads 03:30 because the
    // hour from 02:00 to 03:00 is skipped.
    const Case cases[] = {
        {TemporaryDuration::endOfDay, "2026-07-01T10:00:00", "2026-07-01T23:59:59"},
        {TemporaryDuration::oneHour, "2026-07-01T23:30:00", "2026-07-02T00:30:00"},
        {TemporaryDuration::fiveMinutes, "2026-07-01T23:58:00", "2026-07-02T00:03:00"},
        // The two days on which the clock changes: still 23:59:59 on the wall clock.
        {TemporaryDuration::endOfDay, "2026-03-29T01:30:00", "2026-03-29T23:59:59"},
        {TemporaryDuration::endOfDay, "2026-10-25T02:30:00", "2026-10-25T23:59:59"},
        {TemporaryDuration::endOfDay, "2026-12-14T23:59:59", "2026-12-14T23:59:59"},
        {TemporaryDuration::endOfDay, "2026-12-14T00:00:00", "2026-12-14T23:59:59"},
        // A timed duration across the spring gap counts real seconds, not wall-clock ones.
        {TemporaryDuration::oneHour, "2026-03-29T01:30:00", "2026-03-29T03:30:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local(expirationDate(c.duration, at(c.start, berlin), berlin), berlin).toStdString(), c.expected)
            << c.start;

    // 23:59:59 on the day the clock changes is 23 h or 25 h of real time after midnight.
    const Date springMidnight = at("2026-03-29T00:00:00", berlin);
    // Midnight to 23:59:59 is 82799 seconds on the short day (23 h less one second) and 89999
    // seconds on the long day (25 h less one second).
    EXPECT_EQ(expirationDate(TemporaryDuration::endOfDay, springMidnight, berlin).secondsSince(springMidnight),
              23 * 3600 - 1);
    const Date autumnMidnight = at("2026-10-25T00:00:00", berlin);
    EXPECT_EQ(expirationDate(TemporaryDuration::endOfDay, autumnMidnight, berlin).secondsSince(autumnMidnight),
              25 * 3600 - 1);
}

TEST(TemporaryDuration, EndOfDayInsideAGapIsTheGapsEnd)
{
    // In Nuuk the clock jumps from 23:00 on 28 March 2026 to 00:00 on the 29th: 23:59:59 never
    // happens that day, so the day ends when the gap does.
    const QTimeZone nuuk(QByteArrayLiteral("America/Nuuk"));
    // Without zone data the test is skipped rather than failed.
    if (!nuuk.isValid())
        GTEST_SKIP() << "no time zone data for America/Nuuk";
    const Date start = at("2026-03-28T10:00:00", nuuk);
    const Date expiry = expirationDate(TemporaryDuration::endOfDay, start, nuuk);
    EXPECT_EQ(local(expiry, nuuk).toStdString(), "2026-03-29T00:00:00");
    // From 10:00 to the jump at 23:00 is 13 hours, and the skipped hour adds nothing, so the
    // expiry comes 46800 seconds after the start.
    EXPECT_EQ(expiry.secondsSince(start), 13 * 3600);
}

TEST(TemporaryDuration, EndOfDayOnARepeatedHourIsTheFirstEnd)
{
    // In Santiago the clock goes back from 24:00 to 23:00 on 4 April 2026: 23:59:59 comes at
    // 02:59:59 UTC and again at 03:59:59 UTC. The first ends the day; a start in the repeated hour
    // after it gets the second, not a time already past.
    const QTimeZone santiago(QByteArrayLiteral("America/Santiago"));
    if (!santiago.isValid())
        GTEST_SKIP() << "no time zone data for America/Santiago";
    // These two checks pin the fall-back to 03:00 UTC, so the UTC times in the table mean what
    // their names say on this host's zone data.
    ASSERT_TRUE(santiago.isDaylightTime(QDateTime(QDate(2026, 4, 5), QTime(2, 59, 59), Qt::UTC)));
    ASSERT_FALSE(santiago.isDaylightTime(QDateTime(QDate(2026, 4, 5), QTime(3, 0), Qt::UTC)));
    struct Case {
        const char* name;
        const char* startUtc;
        const char* expiryUtc;
    };
    const Case cases[] = {
        {"morning", "2026-04-04T13:00:00", "2026-04-05T02:59:59"},
        {"first 23:30", "2026-04-05T02:30:00", "2026-04-05T02:59:59"},
        {"first 23:59:59", "2026-04-05T02:59:59", "2026-04-05T02:59:59"},
        {"second 23:00", "2026-04-05T03:00:00", "2026-04-05T03:59:59"},
        {"second 23:30", "2026-04-05T03:30:00", "2026-04-05T03:59:59"},
        {"the next day", "2026-04-05T04:00:00", "2026-04-06T03:59:59"},
    };
    // Starts and expiries are written in UTC so the two 23:59:59s can be told apart, while the day
    // itself is reckoned in Santiago.
    const QTimeZone utc = QTimeZone::utc();
    for (const Case& c : cases) {
        const Date expiry = expirationDate(TemporaryDuration::endOfDay, at(c.startUtc, utc), santiago);
        EXPECT_EQ(local(expiry, utc).toStdString(), c.expiryUtc) << c.name;
    }
}

TEST(TemporaryDuration, TimedCasesAddTheirSeconds)
{
    // The quarter second in the start checks that timed durations add exact seconds, fraction
    // included.
    const Date start{1000.25};
    for (const auto duration : kAllTemporaryDurations) {
        // endOfDay is left out because its raw value is -1, not a length in seconds.
        if (duration == TemporaryDuration::endOfDay)
            continue;
        EXPECT_EQ(expirationDate(duration, start, berlin).secondsSince(start), static_cast<double>(rawValue(duration)));
    }
}

TEST(TemporaryDuration, StoredValues)
{
    for (const auto duration : kAllTemporaryDurations)
        EXPECT_EQ(temporaryDurationFromRawValue(rawValue(duration)), duration);
    // Each of these raw values, zero and a negative one included, maps to no duration.
    for (const std::int64_t raw : {0LL, 1LL, -2LL, 86400LL, 4294967356LL})
        EXPECT_FALSE(temporaryDurationFromRawValue(raw)) << raw;
    EXPECT_EQ(rawValue(TemporaryDuration::endOfDay), -1);
}

TEST(TemporaryDuration, TitlesAndHintsUseSingularForOne)
{
    struct Case {
        TemporaryDuration duration;
        const char* title;
        const char* hint;
    };
    // A count of one takes the singular in both title and hint, and other counts take the plural;
    // endOfDay says "at the end of the day" instead of "in" a time.
    const Case cases[] = {
        {TemporaryDuration::oneMinute, "1 Minute", "Moves this screenshot to Trash in 1 minute."},
        {TemporaryDuration::twoMinutes, "2 Minutes", "Moves this screenshot to Trash in 2 minutes."},
        {TemporaryDuration::fifteenMinutes, "15 Minutes", "Moves this screenshot to Trash in 15 minutes."},
        {TemporaryDuration::oneHour, "1 Hour", "Moves this screenshot to Trash in 1 hour."},
        {TemporaryDuration::endOfDay, "End of Day", "Moves this screenshot to Trash at the end of the day."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title(c.duration), QString::fromUtf8(c.title));
        EXPECT_EQ(accessibilityHint(c.duration), QString::fromUtf8(c.hint));
    }
}
