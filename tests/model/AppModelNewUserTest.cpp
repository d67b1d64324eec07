// The model as a new user meets it: real screenshots arriving in a folder, decisions on them, the
// Trash under a temporary home, and the record file read back; then Extract Text with the live
// analyzer on the live runner.

#include "model/AppModel.h"

#include "imaging/LiveScreenshotAnalyzer.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/TesseractEngine.h"
#include "support/AnalysisFakeLanguageModel.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/SpawnInto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

// A screenshot with a window of its own colour on grey.
QImage screenWithWindow(QColor window)
{
    QImage image = ScreenshotFolder::picture(240, 160, QColor(120, 120, 120));
    for (int y = 30; y < 110; ++y)
        for (int x = 40; x < 200; ++x)
            image.setPixelColor(x, y, window);
    return image;
}

TEST(AppModelNewUser, ThreeScreenshotsDecidedOnAndTheRecordsReadBack)
{
    ScreenshotFolder folder;
    ModelHarness h;
    // The window scan finds the one window.
    AppModel& model = folder.startModel(h, [](AppModelDependencies& d) {
        d.scanWindows = [](const QUrl& url, std::stop_token) {
            ImageOperations::DetectedWindow window;
            window.frame = QRectF(40, 30, 160, 80);
            window.isFullyDrawn = true;
            return ImageOperations::WindowScan{QImage(url.toLocalFile()), {window}};
        };
    });

    const QStringList trashBefore = ScreenshotFolder::trashNames();
    const QUrl first = folder.write(QStringLiteral("Screenshot 1.png"), screenWithWindow(Qt::red));
    const QUrl second = folder.write(QStringLiteral("Screenshot 2.png"), screenWithWindow(Qt::green));
    const QUrl third = folder.write(QStringLiteral("Screenshot 3.png"), screenWithWindow(Qt::blue));
    for (const QUrl& url : {first, second, third})
        h.monitor->reportScreenshot(url);
    h.settle();
    ASSERT_EQ(model.items().size(), 3u);
    ASSERT_EQ(model.promptQueue().size(), 3u);
    const QUuid firstID = model.promptQueue()[0], secondID = model.promptQueue()[1], thirdID = model.promptQueue()[2];
    EXPECT_EQ(h.presenter->visibleID, firstID);

    // Temporary with a typed name.
    model.makeTemporaryFromPrompt(firstID, TemporaryDuration::fiveMinutes, QStringLiteral("Bug report"));
    // The file takes its new name on a worker.
    h.settle();
    const ScreenshotItem& temporary = model.items()[*model.indexOfItem(firstID)];
    EXPECT_EQ(temporary.url, folder.url(QStringLiteral("Bug report.png")));
    EXPECT_EQ(temporary.state, State::temporary);
    EXPECT_EQ(temporary.expiresAt, h.clock.now().addingSeconds(300));
    EXPECT_EQ(h.presenter->visibleID, secondID);

    // Keep with Extract Window on.
    std::optional<std::optional<PromptPreviewNotice>> notice;
    testing::spawnInto(h.loop, model.setWindowExtraction(true), &notice);
    h.settle();
    ASSERT_TRUE(model.promptWindowExtraction());
    model.keepFromPrompt(secondID, QStringLiteral("Screenshot 2"));
    // The window is written on a worker before the decision goes on.
    h.settle();
    const QImage kept(second.toLocalFile());
    EXPECT_EQ(kept.size(), QSize(160, 80));
    EXPECT_EQ(kept.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(kept.pixelColor(159, 79), QColor(Qt::green));
    EXPECT_EQ(model.items()[*model.indexOfItem(secondID)].state, State::permanent);
    const QStringList trashed = ScreenshotFolder::trashNames();
    ASSERT_EQ(trashed.size(), trashBefore.size() + 1);

    // Move to Trash for the third.
    model.moveToTrash(model.items()[*model.indexOfItem(thirdID)], AppModel::ErrorScope::prompt,
                      AppModel::DisposalReason::chosen);
    h.settle();
    EXPECT_FALSE(model.indexOfItem(thirdID));
    EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + 2);
    EXPECT_FALSE(h.presenter->visibleID);
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("Bug report.png"), QStringLiteral("Screenshot 2.png")}));

    // What was written is what the model holds.
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
    EXPECT_FALSE(model.promptError());
}

Task<void> countWhenDone(Task<void> task, int* finished)
{
    co_await task;
    ++*finished;
}

TEST(AppModelNewUser, ExtractTextWithTheLiveAnalyzer)
{
    ScreenshotFolder folder;
    const QUrl blank = folder.write(QStringLiteral("Blank.png"), ScreenshotFolder::picture(200, 120, Qt::white));
    const QUrl cut = folder.url(QStringLiteral("Cut.png"));
    writeAll(cut.toLocalFile(), readAll(blank.toLocalFile()).chopped(30));

    ModelHarness h;
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    const QUuid blankID = RecordBuilder::uuid(1), cutID = RecordBuilder::uuid(2);
    h.records.writeRecords({RecordBuilder().id(blankID).url(blank).state(State::permanent),
                            RecordBuilder().id(cutID).url(cut).state(State::permanent)});
    // The live analyzer describes on the live runner, whose results come through the event loop.
    LiveBackgroundRunner runner(2);
    testing::FakeLanguageModel languageModel;
    OcrEnginePool pool([] { return std::unique_ptr<OcrEngine>(TesseractEngine::start()); });
    AppModelDependencies d = h.dependencies();
    d.analyzer = std::make_shared<LiveScreenshotAnalyzer>(runner, languageModel, pool);
    AppModel::Runtime runtime = h.runtime();
    runtime.runner = &runner;
    h.model = std::make_unique<AppModel>(std::move(d), runtime);
    AppModel& model = *h.model;

    int finished = 0;
    spawn(h.loop, countWhenDone(model.extractText(blankID), &finished));
    spawn(h.loop, countWhenDone(model.extractText(cutID), &finished));
    QElapsedTimer guard;
    guard.start();
    while (finished < 2 && guard.elapsed() < 20000) {
        h.loop.runUntilIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(finished, 2);
    EXPECT_EQ(model.items()[0].recognizedText, QString());
    EXPECT_EQ(model.items()[1].recognizedText, std::nullopt);
    // The model goes before the runner and the engines its analyzer uses.
    h.model.reset();
}

} // namespace
} // namespace quillfern
