// The popup of a screenshot whose file lies on a FUSE volume whose server has stopped: the file is
// read for the popup (where it was taken, its pixel size) by the live probes on a worker, and the
// window's thread goes on. On the old code each step read the file on this thread and waited for
// the server.

#include "imaging/ThumbnailLoader.h"
#include "platform/LiveBackgroundRunner.h"
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptPanelController.h"
#include "support/PopupHarness.h"
#include "support/ScreenshotFolder.h"
#include "support/StoppableStickFixture.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenCaptureAttributes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>


namespace quillfern {
namespace {

using namespace quillfern::testing;

using PopupOnStoppedServer = StoppableStickFixture;

TEST_F(PopupOnStoppedServer, NeitherShowingNorUpdatingThePopupWaitsOnTheServer)
{
    struct Case {
        const char* name;
        // The popup is up for a screenshot on this computer, and the one on the volume waits behind it.
        bool behindAnother;
    };
    const Case cases[] = {
        {"the popup comes up for a screenshot on the volume", false},
        {"Keep on the popup brings up the next one, on the volume", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case meets a volume the kernel has kept nothing of, served by a server of its own.
        if (!pluggedInAgain())
            return;
        const QUrl shot = QUrl::fromLocalFile(stick.path(QStringLiteral("Shot.png")));
        ASSERT_TRUE(ScreenshotFolder::picture(64, 48).save(shot.toLocalFile()));

        LiveBackgroundRunner workers(2);
        PopupHarness h;
        h.fileLooks = &workers;
        CapturePromptEnvironment environment = h.environment();
        // The popup's picture is loaded by workers, as in the program.
        environment.runner = &workers;
        environment.isDataless = isDatalessFile;
        environment.readPixelSize = ThumbnailLoader::pixelSize;
        environment.captureRect = screenCaptureGlobalRect;
        AppModel& model = h.make(environment);
        const ScreenshotItem local = h.addRecord(QStringLiteral("local.png"));
        ASSERT_TRUE(ScreenshotFolder::picture(8, 8).save(local.url.toLocalFile()));
        ScreenshotItem item = h.addRecord(QStringLiteral("unused.png"), QSize());
        item.url = shot;
        std::vector<ScreenshotItem> items = model.items();
        items.back() = item;
        model.setItems(std::move(items));
        const auto shown = [&] { return h.controller->panel() && h.controller->panel()->isVisible(); };
        if (c.behindAnother) {
            model.enqueuePrompt(local.id);
            model.enqueuePrompt(item.id);
            // The workers answer for the file on this computer through the event loop.
            QElapsedTimer waited;
            waited.start();
            while (!shown() && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                h.settle();
            }
            ASSERT_TRUE(shown());
        }

        // Resumed by a process of its own after 10 s, should this thread wait on the server.
        StoppedServer stopped = stopServer(10);
        ASSERT_TRUE(stopped.stopped());
        QElapsedTimer timer;
        timer.start();
        if (c.behindAnother)
            model.resolvePrompts({local.id});
        else
            model.enqueuePrompt(item.id);
        // Virtual time and the loop's turns only: the background work waits for workers.
        h.model.loop.advance(CapturePromptPanelController::kFileLookPatience);
        EXPECT_LT(timer.elapsed(), 1000) << "the window's thread waited for the server";
        EXPECT_TRUE(shown());
        EXPECT_EQ(model.currentPromptID(), item.id);

        // The server answers again: the workers stuck on it end.
        stopped.resume();
        EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
    }
}

} // namespace
} // namespace quillfern
