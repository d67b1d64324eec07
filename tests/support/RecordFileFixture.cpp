/*
 * Works on one temporary folder. write() and writeRecords() put bytes at recordPath(). contents(),
 * backups() and backupContents() read them back. occupy() takes a name ahead of the store, and
 * backupName() builds the names to expect. store() opens recordPath() with a clock fixed at
 * fixedNow() in UTC.
 */
#include "support/RecordFileFixture.h"

#include <QDir>
#include <QFile>

namespace quillfern::testing {

RecordFileFixture::RecordFileFixture() = default;

void RecordFileFixture::write(const QByteArray& bytes) const
{
    QFile file(recordPath());
    // Truncate keeps an old, longer file from leaving its tail. A failed open or a short write
    // aborts the test.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test record file");
}

void RecordFileFixture::writeRecords(const std::vector<ScreenshotItem>& items, std::int64_t version) const
{
    write(ScreenshotRecordStore::Envelope{version, items}.encoded());
}

QByteArray RecordFileFixture::contents() const
{
    QFile file(recordPath());
    // A missing file reads as empty, like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList RecordFileFixture::backups() const
{
    // The pattern does not match "screenshots.json" itself, which has no second dot.
    QStringList names = QDir(folder()).entryList({QStringLiteral("screenshots.*.json")}, QDir::Files | QDir::System,
                                                 QDir::Name);
    return names;
}

QByteArray RecordFileFixture::backupContents(const QString& name) const
{
    QFile file(QDir(folder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void RecordFileFixture::occupy(const QString& name) const
{
    QFile file(QDir(folder()).filePath(name));
    // NewOnly fails when the name exists, so occupying it twice aborts.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qFatal("cannot occupy a backup name");
}

QString RecordFileFixture::backupName(const QString& suffix, int number)
{
    const QString base = QStringLiteral("screenshots.%1-20261214-120000").arg(suffix);
    // Number 1 gives the base plus ".json"; number 3 gives the base plus "-3.json". No name ends
    // in "-1".
    return number == 1 ? base + QStringLiteral(".json") : QStringLiteral("%1-%2.json").arg(base).arg(number);
}

ScreenshotRecordStore RecordFileFixture::store(const NoReplaceWriteCalls& calls) const
{
    // The clock returns fixedNow() on every call, so every backup gets the same stamp.
    return ScreenshotRecordStore(recordPath(), [] { return fixedNow(); }, QTimeZone::utc(), calls);
}

} // namespace quillfern::testing
