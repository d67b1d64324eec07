/*
 * Formats a Date through ICU: formatter() builds and caches one SimpleDateFormat per locale, zone
 * and skeleton, format() runs it on the date's instant, and the two public functions choose the
 * skeleton. compactDateTimeText compares calendar days in the zone to choose the time alone or
 * month, day and time. When ICU cannot make a formatter, QLocale's short format is used instead.
 */
#include "platform/CompactDateTimeText.h"

#include "platform/MainThread.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <memory>

namespace quillfern {
namespace {

// The fields of each form, as an ICU skeleton: ICU picks the locale's own order, separators and
// hour cycle ("j") for them.
constexpr const char* kTimeOnly = "jmm";
constexpr const char* kMonthDayTime = "MMMdjmm";
constexpr const char* kFull = "EEEMMMdyjmm";

// One formatter per locale, zone and skeleton, made on first use and kept: making one loads
// locale data, far more than a format costs, and rows are formatted on every paint.
icu::SimpleDateFormat* formatter(const QLocale& locale, const QTimeZone& zone, const char* skeleton)
{
    assertMainThread();
    static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    // An invalid zone is keyed and formatted as UTC, the same zone that dayOf and the fallback in
    // format use.
    const QByteArray zoneID = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    // A key looks like "en-GB|Europe/London|jmm". A failed build is cached too, as a null pointer,
    // so it is not tried again on every paint.
    const QString key = locale.bcp47Name() + u'|' + QString::fromLatin1(zoneID) + u'|' + QLatin1String(skeleton);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found->get();

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // ICU calls do nothing when handed a status that already holds a failure, so an error from
    // parsing the tag would otherwise stop the generator.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    std::shared_ptr<icu::SimpleDateFormat> made;
    if (U_SUCCESS(status) && generator) {
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_SUCCESS(status)) {
            auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
            if (U_SUCCESS(status))
                made = std::move(format);
        }
    }
    if (made) {
        const QByteArray id = zoneID;
        // The formatter adopts the created zone and owns it from then on.
        made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.toStdString())));
    }
    cache.insert(key, made);
    return made.get();
}

QString format(Date date, const QLocale& locale, const QTimeZone& zone, const char* skeleton)
{
    icu::SimpleDateFormat* format = formatter(locale, zone, skeleton);
    // Only the fallback uses this; the ICU path formats the instant itself, in the formatter's
    // zone.
    const QDateTime local = date.toQDateTime().toTimeZone(zone.isValid() ? zone : QTimeZone::utc());
    if (!format)
        return locale.toString(local, QLocale::ShortFormat);
    icu::UnicodeString text;
    // UDate counts milliseconds since the Unix epoch, as a double.
    format->format(static_cast<UDate>(date.unixSeconds() * 1000.0), text);
    // UnicodeString holds UTF-16, the layout QChar has, so the buffer is copied as it is.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QDate dayOf(Date date, const QTimeZone& zone)
{
    return date.toQDateTime().toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).date();
}

} // namespace

QString compactDateTimeText(Date date, Date now, const QLocale& locale, const QTimeZone& zone)
{
    // Days are compared in `zone`: 23:30 and 00:30 on the next local day count as different days.
    const bool today = dayOf(date, zone) == dayOf(now, zone);
    return format(date, locale, zone, today ? kTimeOnly : kMonthDayTime);
}

QString fullDateTimeText(Date date, const QLocale& locale, const QTimeZone& zone)
{
    return format(date, locale, zone, kFull);
}

} // namespace quillfern
