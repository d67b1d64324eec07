#pragma once

#include "platform/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace quillfern {

// Short dates for the Inbox's rows and notes, in the words and order of `locale`. Formatters are
// made once per locale, zone and form and kept. Main thread.

// The time alone (hour, with an abbreviated am/pm marker where the locale uses one, and minute)
// when `date` falls on the same day as `now` in `zone`; otherwise the abbreviated month, the day,
// the hour and the minute, never the year.
QString compactDateTimeText(Date date, Date now, const QLocale& locale = QLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

// Weekday and month abbreviated, day, year, hour (am/pm where the locale uses one) and minute,
// with no seconds and no relative words such as "Today".
QString fullDateTimeText(Date date, const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace quillfern
