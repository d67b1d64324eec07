#include "platform/CompactDateTimeText.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// 2025-12-14 10:05:00 UTC.
constexpr Date kTaken{787399500.0};

QString narrow(const char* text)
{
    // ICU separates the time from its day-period marker with a narrow no-break space.
    return QString::fromUtf8(text).replace(u'_', QChar(0x202F));
}

TEST(CompactDateTimeTextTest, ShowsTheTimeAloneForToday)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        const char* name;
        Date now;
        QLocale locale;
        QTimeZone zone;
        QString expected;
    };
    const Case cases[] = {
        {"same day, later", kTaken.addingSeconds(3600), english, utc, narrow("10:05_AM")},
        {"same day, earlier", kTaken.addingSeconds(-36000), english, utc, narrow("10:05_AM")},
        {"the next day", kTaken.addingSeconds(86400), english, utc, narrow("Dec 14, 10:05_AM")},
        {"a year later keeps no year", kTaken.addingSeconds(400 * 86400.0), english, utc, narrow("Dec 14, 10:05_AM")},
        {"the locale's own order and hours", kTaken.addingSeconds(86400), german, utc, QString::fromUtf8("14. Dez., 10:05")},
        // 10:05 UTC is 23:05 on the 14th in Auckland; an hour later it is the 15th there, though
        // still the 14th in UTC.
        {"today in the zone", kTaken.addingSeconds(-7200), english, QTimeZone("Pacific/Auckland"), narrow("11:05_PM")},
        {"another day in the zone", kTaken.addingSeconds(3600), english, QTimeZone("Pacific/Auckland"),
         narrow("Dec 14, 11:05_PM")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compactDateTimeText(kTaken, c.now, c.locale, c.zone), c.expected) << c.name;
}

TEST(CompactDateTimeTextTest, FullFormHasWeekdayAndYearButNoSeconds)
{
    EXPECT_EQ(fullDateTimeText(kTaken, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
              narrow("Sun, Dec 14, 2025, 10:05_AM"));
}

} // namespace
} // namespace quillfern
