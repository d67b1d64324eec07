#pragma once

#include "records/ScreenshotRecordStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace quillfern::testing {

// A record file "screenshots.json" in a temporary folder of its own, and the backups beside it.
// The store it makes stamps backups with a fixed time in UTC.
class RecordFileFixture {
public:
    RecordFileFixture();

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    QString recordPath() const { return m_dir.filePath(QStringLiteral("screenshots.json")); }

    void write(const QByteArray& bytes) const;
    void writeRecords(const std::vector<ScreenshotItem>& items, std::int64_t version = 1) const;
    QByteArray contents() const;

    // The names of the backups beside the record file, sorted.
    QStringList backups() const;
    QByteArray backupContents(const QString& name) const;
    // Creates an empty file of that name, to take a backup name.
    void occupy(const QString& name) const;

    // The fixed time stamp of backups made by store() and the name it gives them.
    static Date fixedNow() { return Date::fromUnixSeconds(1797249600.0); } // 2026-12-14 12:00:00 UTC
    static QString backupName(const QString& suffix, int number = 1);

    ScreenshotRecordStore store(const NoReplaceWriteCalls& calls = NoReplaceWriteCalls::live()) const;

private:
    QTemporaryDir m_dir;
};

} // namespace quillfern::testing
