#pragma once

#include "records/RecordJournal.h"
#include "records/ScreenshotRecordStore.h"

#include <QFile>
#include <QString>

#include <utility>

#include <sys/stat.h>

namespace quillfern::testing {

// What the next start reads: the record file with its journal applied. After a quit or a kill this
// is the list that stands, whether or not the whole file was written again. Read while the program
// runs, a whole write may replace the file and fold the journal between the two reads; the pair is
// read again until the file stayed the same across them.
inline ScreenshotRecordStore::LoadResult nextStartReads(const QString& recordPath)
{
    const QByteArray path = QFile::encodeName(recordPath);
    const auto identity = [&] {
        struct stat status {};
        if (::stat(path.constData(), &status) != 0)
            return std::pair<ino_t, timespec>{0, {}};
        return std::pair<ino_t, timespec>{status.st_ino, status.st_mtim};
    };
    const auto same = [](const std::pair<ino_t, timespec>& a, const std::pair<ino_t, timespec>& b) {
        return a.first == b.first && a.second.tv_sec == b.second.tv_sec && a.second.tv_nsec == b.second.tv_nsec;
    };
    while (true) {
        const auto before = identity();
        ScreenshotRecordStore::LoadResult disk = ScreenshotRecordStore(recordPath).load();
        const RecordJournal::Contents journal = RecordJournal(recordPath).read();
        if (!same(before, identity()))
            continue;
        RecordJournal::apply(journal, disk.items, disk.arrivals);
        return disk;
    }
}

} // namespace quillfern::testing
