#pragma once

// The model as the program wires it (its live dependencies and its own runners) over a record
// file and preferences of the test's own, for tests of what the program does while the server of a
// share it reads has stopped. Every wait turns the real event loop, for the workers' answers, up to
// a limit.

#include "imaging/LiveDependencies.h"
#include "model/AppModel.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/LiveBackgroundRunner.h"
#include "records/ScreenshotRecordStore.h"
#include "support/FakePromptPresenter.h"
#include "support/FakeSavePanel.h"
#include "support/RecordFileFixture.h"
#include "support/ScreenshotFolder.h"
#include "support/ServicesTemporaryHome.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillfern::testing {

// Beside a fixture of the share (StoppableStickFixture), as a second base: it goes before the
// share is unmounted.
class StoppedShareModel {
public:
    ~StoppedShareModel() { model.reset(); }

    // The model on the live dependencies and runners, over the record file as it is and the
    // preferences kept in this object's own folder, started.
    AppModel& make()
    {
        model.reset();
        auto preferences = std::make_shared<JsonPreferenceStore>(
            config.filePath(QStringLiteral("preferences.json")),
            &LiveBackgroundRunner::shared().lane(LiveBackgroundRunner::Lane::writer));
        AppModelDependencies dependencies = liveDependencies(preferences);
        dependencies.recordStore = std::make_shared<ScreenshotRecordStore>(records.recordPath());
        dependencies.promptPresenter = std::make_shared<FakePromptPresenter>();
        dependencies.savePanel = savePanel;
        dependencies.now = [this] { return clock.now(); };
        model = std::make_unique<AppModel>(std::move(dependencies), AppModel::Runtime::live(clock));
        model->setAnalyzeScreenshots(false);
        model->setIncludesNonCaptureImages(true);
        model->start();
        return *model;
    }

    // Preferences of a folder of their own from now on: no folder chosen before is stored.
    void forgetPreferences() { std::swap(*configDir, *std::make_unique<QTemporaryDir>()); }

    // Turns the event loop, waiting for its events, until `done` or `limitMs` has passed.
    template <class Done>
    static bool waitFor(Done done, int limitMs = 15000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }

    bool watches(const QString& folder) const
    {
        return model->watchFolderURL() == QUrl::fromLocalFile(folder) && model->watcherStatus() == WatcherStatus::watching;
    }

    // Watches `folder`, and has looked at its records.
    void watch(const QString& folder)
    {
        model->useWatchFolder(QUrl::fromLocalFile(folder), AppModel::ErrorScope::inbox);
        ASSERT_TRUE(waitFor([&] { return watches(folder) && !model->reconcileTask(); })) << "the folder is not watched";
    }

    // A job given to the shared pool now gets a worker: the share has not taken them all.
    static bool poolAnswers()
    {
        bool answered = false;
        LiveBackgroundRunner::shared().run([](std::stop_token) { return 1; }, nullptr, [&](int) { answered = true; });
        return waitFor([&] { return answered; });
    }

    // Chooses a folder on this computer, whose baseline is taken whatever the share's looks are
    // doing in the kernel, then saves a screenshot there, as a person's next one is: it becomes a
    // record.
    void chooseAFolderHereAndRecordItsNextScreenshot()
    {
        QTemporaryDir chosen;
        bool over = false;
        model->useWatchFolder(QUrl::fromLocalFile(chosen.path()), AppModel::ErrorScope::inbox, [&] { over = true; });
        EXPECT_TRUE(waitFor([&] { return over && watches(chosen.path()); })) << "the folder chosen is not watched";
        EXPECT_FALSE(model->inboxError()) << model->inboxError()->message.toStdString();

        const auto* monitor = dynamic_cast<const ScreenshotInboxMonitor*>(model->dependencies().monitor.get());
        ASSERT_TRUE(monitor);
        EXPECT_TRUE(waitFor([&] { return monitor->directory() == QDir::cleanPath(chosen.path()) && !monitor->needsBaseline(); }));
        const QUrl next = QUrl::fromLocalFile(chosen.filePath(QStringLiteral("Next.png")));
        ASSERT_TRUE(ScreenshotFolder::picture(32, 24).save(next.toLocalFile()));
        const auto recorded = [&] {
            for (const ScreenshotItem& item : model->items()) {
                if (item.url == next)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(waitFor(recorded)) << "the folder's next screenshot is not recorded; status "
                                       << static_cast<int>(model->watcherStatus()) << ", arrivals pending "
                                       << model->arrivalsPending() << ", records " << model->items().size()
                                       << watcherState();
    }

    std::string watcherState() const
    {
        const auto* monitor = dynamic_cast<const ScreenshotInboxMonitor*>(model->dependencies().monitor.get());
        if (!monitor)
            return {};
        return ", scanning " + std::to_string(monitor->isScanning()) + ", queued " + std::to_string(monitor->queuedScan().has_value())
            + ", pending " + std::to_string(monitor->pendingFiles().size()) + ", known " + std::to_string(monitor->knownURLs().size());
    }

    // The Trash of the share's files, once its server answers again, is the test's own.
    ServicesTemporaryHome home;
    RecordFileFixture records;
    std::unique_ptr<QTemporaryDir> configDir = std::make_unique<QTemporaryDir>();
    QTemporaryDir& config = *configDir;
    LiveClock clock;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<FakeSavePanel> savePanel = std::make_shared<FakeSavePanel>();
};

} // namespace quillfern::testing
