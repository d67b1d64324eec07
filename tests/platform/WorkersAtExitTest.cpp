#include "platform/WorkersAtExit.h"

#include "platform/FileBrowserDialog.h"
#include "platform/LiveBackgroundRunner.h"
#include "support/StoppableStickFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>


using namespace quillfern;
using namespace quillfern::testing;

using WorkersAtExit = StoppableStickFixture;

// The file dialog lists a folder on a share whose server then stops: the listing waits in the
// kernel on Qt's pool for as long as the server is stopped. The end of the process waits for it
// only up to its limit (destroying the application object would wait without one), and once the
// server answers again the same wait sees every thread idle.
TEST_F(WorkersAtExit, AFolderListingOnAStoppedServerHoldsTheEndOnlyUpToItsLimit)
{
    LiveBackgroundRunner workers(2);
    QThreadPool& qtPool = *QThreadPool::globalInstance();

    StoppedServer stopped = stopServer();
    ASSERT_TRUE(stopped.stopped());
    FileBrowserDialog dialog(FileBrowserDialog::Purpose::folder);
    QSignalSpy listed(&dialog, &FileBrowserDialog::listed);
    dialog.openFolder(shots);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(workersEndedForExit(workers, qtPool, std::chrono::milliseconds(300)));
    EXPECT_LT(timer.elapsed(), 2000);

    stopped.resume();
    EXPECT_TRUE(workersEndedForExit(workers, qtPool, std::chrono::seconds(10)));
    EXPECT_TRUE(listed.wait(5000));
}
