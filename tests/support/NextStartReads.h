#pragma once

#include "records/RecordJournal.h"
#include "records/ScreenshotRecordStore.h"

#include <QString>

namespace quillfern::testing {

// What the next start reads: the record file with its journal applied. After a quit or a kill this
// is the list that stands, whether or not the whole file was written again.
inline ScreenshotRecordStore::LoadResult nextStartReads(const QString& recordPath)
{
    ScreenshotRecordStore::LoadResult disk = ScreenshotRecordStore(recordPath).load();
    RecordJournal::apply(RecordJournal(recordPath).read(), disk.items, disk.arrivals);
    return disk;
}

} // namespace quillfern::testing
