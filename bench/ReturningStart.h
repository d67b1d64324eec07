#pragma once

// A returning person's start on the tests' harness: their records on disk, text recognition off,
// the watched folder stored. The records' writer runs on a thread of its own, as in the program,
// and the looks at files (bookmarks among them) on the program's workers, as every job.

#include "model/AppModel.h"
#include "support/ModelHarness.h"
#include "support/WorkerThreadRunner.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace quillfern {

class ReturningStart {
public:
    ReturningStart(testing::ModelHarness& harness, const std::vector<ScreenshotItem>& records)
        : writer(harness.loop)
    {
        harness.records.writeRecords(records);
        harness.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        // The records' folder is the watched folder, as for nearly every record in the program.
        harness.watchFolderStore->folder = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots"));
        runtime = harness.runtime();
        runtime.writer = &writer;
        runtime.folderLooks = nullptr;
    }

    WorkerThreadRunner writer;
    AppModel::Runtime runtime;
};

} // namespace quillfern
