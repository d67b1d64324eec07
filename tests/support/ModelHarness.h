#pragma once

// An application model made from the fakes, on virtual time: one manual clock serves the loop and
// the model's `now`, background work waits in a deferred runner, wake and the desktop's other
// events come when the test emits them, and the records live in a temporary record file.

#include "model/AppModel.h"
#include "platform/SystemEvents.h"
#include "support/CallLog.h"
#include "support/DeferredRunner.h"
#include "support/SynchronousRunner.h"
#include "support/FakeFileOperations.h"
#include "support/FakeFolderPicker.h"
#include "support/FakeHotKeys.h"
#include "support/FakeLoginItems.h"
#include "support/FakePromptPresenter.h"
#include "support/FakeSavePanel.h"
#include "support/FakeScreenshotAnalyzer.h"
#include "support/FakeScreenshotLocation.h"
#include "support/FakeScreenshotMonitor.h"
#include "support/FakeSecurityScopeAccess.h"
#include "support/FakeWakeSource.h"
#include "support/FakeWatchFolderStore.h"
#include "support/ManualClock.h"
#include "support/ManualMainLoop.h"
#include "support/MemoryPreferenceStore.h"
#include "support/RecordFileFixture.h"
#include "support/RecordingAnnouncer.h"
#include "support/SpawnInto.h"

#include "imaging/ImageOperationsWindows.h"
#include "records/OperationError.h"
#include "records/ScreenshotRecordStore.h"
#include "watcher/FileProbes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTimer>
#include <QTimeZone>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace quillfern::testing {

class ModelHarness {
public:
    ModelHarness()
    {
        watchFolderStore->log = &log;
        securityScope->log = &log;
        screenshotLocation->log = &log;
        monitor->log = &log;
        hotKeys->log = &log;
        analyzer->log = &log;
        loginItems->log = &log;
        presenter->log = &log;
        monitor->afterReport = [this] { settleArrivals(); };
    }
    ~ModelHarness() { model.reset(); }
    ModelHarness(const ModelHarness&) = delete;
    ModelHarness& operator=(const ModelHarness&) = delete;

    // What the model reaches, from the fields below; a test may change any of it before make().
    AppModelDependencies dependencies()
    {
        AppModelDependencies d;
        NoReplaceWriteCalls calls = NoReplaceWriteCalls::live();
        // A backup copy fails at its write while `backupsFail` is on; the record file's own writes
        // do not go through these calls.
        calls.write = [this, liveWrite = calls.write](int fd, const void* data, size_t size) -> ssize_t {
            if (backupsFail) {
                errno = EIO;
                return -1;
            }
            return liveWrite(fd, data, size);
        };
        d.recordStore = std::make_shared<const ScreenshotRecordStore>(
            recordPath, [] { return RecordFileFixture::fixedNow(); }, QTimeZone::utc(), calls);
        d.defaults = preferences;
        d.fileOperations = fileOperations;
        d.securityScope = securityScope;
        d.watchFolderStore = watchFolderStore;
        d.promptPresenter = presenter;
        d.monitor = monitor;
        d.loginItems = loginItems;
        d.hotKeys = hotKeys;
        d.analyzer = analyzer;
        d.savePanel = savePanel;
        d.now = [this] { return clock.now(); };
        d.isInTrash = [](const QUrl&) { return false; };
        d.screenshotLocation = screenshotLocation;
        d.fileIdentity = [this](const QUrl& url) { return fileIdentity ? fileIdentity(url) : std::nullopt; };
        d.captureKind = [](const QUrl&) { return std::optional<CaptureKind>(); };
        d.isFolderReachable = [this](const QUrl& url) { return !unreachableFolders.contains(url); };
        d.fileExists = [this](const QUrl& url) { return !missingFiles.contains(url); };
        d.isVolumeMounted = [this](const QUrl&) { return volumesMounted; };
        d.isDataless = [this](const QUrl& url) { return datalessFiles.contains(url); };
        d.isUbiquitous = [this](const QUrl& url) { return ubiquitousFiles.contains(url); };
        d.startDownload = [](const QUrl&) { return false; };
        d.scanWindows = [](const QUrl&, std::stop_token) -> ImageOperations::WindowScan {
            throw OperationError::unreadable;
        };
        d.folderPicker = folderPicker;
        return d;
    }
    AppModel::Runtime runtime()
    {
        return {&clock, &loop, &runner, wakeSource, systemEvents, recordsWriter, folderLooks, journalWriter};
    }
    // The dependencies above, but on the real file system: live identities and probes, and the
    // given bookmarks and access.
    AppModelDependencies diskDependencies(std::shared_ptr<SecurityScopeAccess> scope)
    {
        AppModelDependencies d = dependencies();
        d.securityScope = std::move(scope);
        d.fileIdentity = &FileIdentity::fromUrl;
        d.fileExists = &quillfern::fileExists;
        d.isInTrash = &quillfern::isInTrash;
        d.isFolderReachable = &quillfern::isFolderReachable;
        d.isFileAbsent = &quillfern::isFileAbsent;
        d.lookAtFolder = [](const QUrl& url) { return FolderLook::at(url.toLocalFile()); };
        return d;
    }

    AppModel& make(AppModelDependencies withDependencies)
    {
        model = std::make_unique<AppModel>(std::move(withDependencies), runtime());
        return *model;
    }
    AppModel& make() { return make(dependencies()); }
    // Makes the model when there is none, starts it and lets the first reconciliation finish.
    AppModel& start()
    {
        if (!model)
            make();
        model->start();
        settle();
        return *model;
    }
    // Turns the loop, with the background work it waits for, until the running reconciliation
    // has ended; stops at the turn that ends it.
    void finishReconcile()
    {
        for (int turn = 0; turn < 1000 && model && model->reconcileTask(); ++turn) {
            loop.runOneTurn();
            runner.runAll();
        }
    }
    // Lets the arrivals reported so far become records: the looks at their files run and their
    // results come back, as on the watcher's next turns. Other background work waits.
    void settleArrivals()
    {
        for (int turn = 0; turn < 1000 && model && model->arrivalsPending(); ++turn) {
            if (runner.pendingCount() == 0 && loop.pendingPostCount() == 0)
                break;
            runner.runNext();
            loop.runOneTurn();
        }
    }
    // Runs the loop and the background work it waits for until neither has anything left, as
    // when every reconciliation run and every background step has ended.
    void settle()
    {
        do
            loop.runUntilIdle();
        while (runner.runAll() > 0);
    }

    // For a model on a live watcher: delivers the folder's events (they come through the real event
    // loop), then moves virtual time on by `step` with the work it brings, until `total` has passed.
    void runWithFolderEvents(Duration total, Duration step = std::chrono::milliseconds(10))
    {
        for (Duration done = Duration::zero(); done < total; done += step) {
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            loop.advance(step);
            settle();
        }
    }

    // Turns the real event loop, where live workers' answers come, and the model's own, until
    // `done` or `limitMs` passed; whether `done` came.
    template <class Done>
    bool turnWithRealLoopUntil(Done done, int limitMs = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs) {
            loop.runUntilIdle();
            QEventLoop turn;
            QTimer::singleShot(10, &turn, &QEventLoop::quit);
            turn.exec();
        }
        return done();
    }

    // Runs one of the model's tasks to its end, with the background work it waits for, as its
    // caller would; rethrows what it threw. An unfinished task throws std::logic_error.
    void finish(Task<void> task)
    {
        TaskOutcome outcome;
        const TaskHandle handle = spawnOutcome(loop, std::move(task), &outcome);
        settle();
        if (!outcome.ended) {
            handle.cancel();
            throw std::logic_error("the task did not end");
        }
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
    }

    // State that only later parts of the model write, set up directly.
    static QHash<QUuid, std::int64_t>& expirationFailures(AppModel& model) { return model.expirationFailures_; }
    static void setHotKeysSuspended(AppModel& model, bool suspended) { model.hotKeysSuspended_ = suspended; }
    static QSet<QUuid>& protectedItems(AppModel& model) { return model.protectedItems_; }
    // The records a look at the disk passed over while a step of ours held them.
    static QSet<QUuid>& passedOverWhileHeld(AppModel& model) { return model.passedOverWhileHeld_; }
    static QHash<QUuid, std::int64_t>& unreachableExpirations(AppModel& model) { return model.unreachableExpirations_; }
    // A folder beside the watched one offered in its place, as a look beside its path finds one.
    static void offerWatchFolder(AppModel& model, const QUrl& folder) { model.setOfferedWatchFolder(folder); }

    // A file URL in the record file's folder (nothing is created).
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(records.folder() + QLatin1Char('/') + name); }

    CallLog log;
    ManualClock clock;
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    // The record file's writes: done at once, with their outcome, as each save asks (a test of the
    // writer itself points this at `runner`).
    SynchronousRunner immediateWrites;
    // The record journal's batches: appended at once, as each save asks, whatever the record
    // file's writer does (a test of the journal's own timing points this elsewhere).
    SynchronousRunner immediateJournal;
    BackgroundRunner* journalWriter = &immediateJournal;
    // The looks at the watched folder and the screenshot tool's folder: answered in place (a test of a
    // look that never answers points this at a runner that never runs it).
    SynchronousRunner immediateLooks;
    BackgroundRunner* folderLooks = &immediateLooks;
    BackgroundRunner* recordsWriter = &immediateWrites;
    FakeWakeSource wake;
    SystemEvents events;
    // What the model listens to: the two above unless a test points it at live ones.
    SystemWakeSource* wakeSource = wake.source();
    SystemEvents* systemEvents = &events;
    RecordFileFixture records;
    // Where the model's record store keeps its file.
    QString recordPath = records.recordPath();
    bool backupsFail = false;
    RecordingAnnouncer announcer;
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<FakeFileOperations> fileOperations = std::make_shared<FakeFileOperations>();
    std::shared_ptr<FakeSecurityScopeAccess> securityScope = std::make_shared<FakeSecurityScopeAccess>();
    std::shared_ptr<FakeWatchFolderStore> watchFolderStore = std::make_shared<FakeWatchFolderStore>();
    std::shared_ptr<FakePromptPresenter> presenter = std::make_shared<FakePromptPresenter>();
    std::shared_ptr<FakeScreenshotMonitor> monitor = std::make_shared<FakeScreenshotMonitor>();
    std::shared_ptr<FakeLoginItems> loginItems = std::make_shared<FakeLoginItems>();
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    std::shared_ptr<FakeScreenshotAnalyzer> analyzer = std::make_shared<FakeScreenshotAnalyzer>();
    std::shared_ptr<FakeSavePanel> savePanel = std::make_shared<FakeSavePanel>();
    std::shared_ptr<FakeScreenshotLocation> screenshotLocation = std::make_shared<FakeScreenshotLocation>();
    // The probes' answers.
    QSet<QUrl> unreachableFolders;
    // Every file exists but these.
    QSet<QUrl> missingFiles;
    // The identity probe; none (no regular file anywhere) when empty. A disposal acts only on a
    // regular file that the probe knows.
    std::function<std::optional<FileIdentity>(const QUrl&)> fileIdentity;
    // Every path holds one and the same regular file, for records that know no identity.
    static std::optional<FileIdentity> anyRegularFile(const QUrl&) { return FileIdentity{QStringLiteral("fake"), 1, std::nullopt, 0}; }
    bool volumesMounted = true;
    QSet<QUrl> datalessFiles;
    QSet<QUrl> ubiquitousFiles;
    std::shared_ptr<FakeFolderPicker> folderPicker = std::make_shared<FakeFolderPicker>();

    std::unique_ptr<AppModel> model;
};

} // namespace quillfern::testing
