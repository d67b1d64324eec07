#include "platform/WorkersAtExit.h"

#include "platform/FileBrowserDialog.h"
#include "platform/LiveBackgroundRunner.h"
#include "support/StoppableStickFixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>
#include <QToolBar>

#include <gtest/gtest.h>


using namespace quillfern;
using namespace quillfern::testing;

using WorkersAtExit = StoppableStickFixture;
using FolderListingOnAStoppedServer = StoppableStickFixture;

// The file dialog lists a folder on a share whose server then stops: the listing waits in the
// kernel for as long as the server is stopped. The end of the process waits for it only up to its
// limit, and once the server answers again the same wait sees every thread idle.
TEST_F(WorkersAtExit, AFolderListingOnAStoppedServerHoldsTheEndOnlyUpToItsLimit)
{
    LiveBackgroundRunner workers(2);
    QThreadPool& listings = FileBrowserDialog::listingPool();

    StoppedServer stopped = stopServer();
    ASSERT_TRUE(stopped.stopped());
    FileBrowserDialog dialog(FileBrowserDialog::Purpose::folder);
    QSignalSpy listed(&dialog, &FileBrowserDialog::listed);
    dialog.openFolder(shots);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(workersEndedForExit(workers, listings, std::chrono::milliseconds(300)));
    EXPECT_LT(timer.elapsed(), 2000);

    stopped.resume();
    EXPECT_TRUE(workersEndedForExit(workers, listings, std::chrono::seconds(10)));
    EXPECT_TRUE(listed.wait(5000));
}

// Qt's painting hands long lines to its global pool and waits for them (a main window's tool bar
// draws two in the Fusion style). Readings stuck on a stopped server keep their threads for as
// long as it is stopped: they are not the global pool's, or the next repaint of any window of the
// program would wait for the server too. The pool is as small as on a one-core machine.
TEST_F(FolderListingOnAStoppedServer, LeavesQtsGlobalPoolToThePainting)
{
    QThreadPool& qtPool = *QThreadPool::globalInstance();
    const int keptMaximum = qtPool.maxThreadCount();
    qtPool.setMaxThreadCount(1);

    StoppedServer stopped = stopServer();
    ASSERT_TRUE(stopped.stopped());
    constexpr int kDialogs = 3;
    std::vector<std::unique_ptr<FileBrowserDialog>> dialogs;
    std::vector<std::unique_ptr<QSignalSpy>> listed;
    for (int i = 0; i < kDialogs; ++i) {
        dialogs.push_back(std::make_unique<FileBrowserDialog>(FileBrowserDialog::Purpose::save));
        listed.push_back(std::make_unique<QSignalSpy>(dialogs.back().get(), &FileBrowserDialog::listed));
        dialogs.back()->openFolder(shots);
    }
    EXPECT_EQ(FileBrowserDialog::listingPool().activeThreadCount(), kDialogs);
    ASSERT_EQ(qtPool.activeThreadCount(), 0) << "a stuck reading holds a thread the painting waits for";

    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QMainWindow window;
    window.setStyle(fusion.get());
    window.addToolBar(QStringLiteral("bar"))->addAction(QStringLiteral("Crop"));
    window.resize(1200, 800);
    QImage page(window.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&page);
        window.render(&painter);
    }
    EXPECT_TRUE(dialogs.front()->isListing());

    stopped.resume();
    for (const auto& spy : listed)
        EXPECT_TRUE(spy->count() > 0 || spy->wait(10000));
    qtPool.setMaxThreadCount(keptMaximum);
}
