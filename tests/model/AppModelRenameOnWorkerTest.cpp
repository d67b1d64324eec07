// Renames run on a worker: the window's thread only asks and takes the answer, which may come
// late (a file on a server that stopped answering), and renames of one record land in order.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "platform/LiveBackgroundRunner.h"
#include "services/LiveFileOperations.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using Outcome = AppModel::RenameOutcome;

const QUuid renamedRecord = RecordBuilder::uuid(1);

// A Replace of the record's image whose refusal, if any, ends here rather than end the program.
Task<void> replacingAndCatching(AppModel& model, ScreenshotItem record)
{
    try {
        Task<void> replacement = model.replaceImage(record, QImage(8, 8, QImage::Format_ARGB32), QRectF(0, 0, 4, 4));
        co_await replacement;
    } catch (...) {
    }
}

// The threads the file system was reached from, as the dependencies saw them.
struct CallingThreads {
    void note()
    {
        const std::lock_guard lock(mutex);
        ++calls;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onWindowThread;
    }
    std::mutex mutex;
    int calls = 0;
    int onWindowThread = 0;
};

class AppModelRenameOnWorkerTest : public ::testing::Test {
protected:
    // A Saved record of `name` in the folder, knowing its file; moves go through the live file layer.
    AppModel& started(const QString& name, AppModel::Runtime runtime)
    {
        const QUrl file = folder.write(name, ScreenshotFolder::picture(8, 8));
        h.records.writeRecords({RecordBuilder().id(renamedRecord).url(file).state(ScreenshotItem::State::permanent)
                                    .fileIdentity(*FileIdentity::fromUrl(file))});
        return made(std::move(runtime));
    }
    // The model on the record file as it is, started.
    AppModel& made(AppModel::Runtime runtime)
    {
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.fileOperations->onMove = [this](const QUrl& from, const QUrl& to) {
            threads.note();
            moves.push_back({from.fileName(), to.fileName()});
            if (refusal != 0)
                throw FileSystemError{refusal, from.toLocalFile()};
            LiveFileOperations().moveItem(from, to);
        };
        AppModelDependencies d = h.diskDependencies(h.securityScope);
        d.fileOperations = h.fileOperations;
        d.fileIdentity = [this](const QUrl& url) {
            threads.note();
            return FileIdentity::fromUrl(url);
        };
        d.isFolderReachable = [this](const QUrl& url) {
            threads.note();
            return quillfern::isFolderReachable(url);
        };
        h.model = std::make_unique<AppModel>(std::move(d), runtime);
        h.model->start();
        h.settle();
        return *h.model;
    }
    AppModel& started(const QString& name) { return started(name, h.runtime()); }
    const ScreenshotItem& record() const { return h.model->items()[*h.model->indexOfItem(renamedRecord)]; }
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    ScreenshotFolder folder;
    ModelHarness h;
    CallingThreads threads;
    std::vector<std::pair<QString, QString>> moves;
    int refusal = 0;
};

TEST_F(AppModelRenameOnWorkerTest, EveryOutcomeComesFromTheWorkerWithTheTextsItAlwaysHad)
{
    enum class Setup { none, takenName, otherFileAtPath, vanished, diskFull, denied };
    struct Case {
        const char* name;
        QString file; // the record's file
        Setup setup;
        Outcome outcome;
        QString renamedTo; // the file's name afterwards; empty: its name as before
        QString title;     // of the Inbox's error; empty: none
        QString message;
    };
    const QString cannotRename = QString::fromUtf8("Couldn’t Rename Screenshot");
    const Case cases[] = {
        {"renamed", QStringLiteral("Shot.png"), Setup::none, Outcome::renamed, QStringLiteral("New.png"), {}, {}},
        // The next free name is the file's own.
        {"unchanged", QStringLiteral("New (1).png"), Setup::takenName, Outcome::unchanged, {}, {}, {}},
        {"another file at its path", QStringLiteral("Shot.png"), Setup::otherFileAtPath, Outcome::notOwnFile, {},
         QString::fromUtf8("Screenshot Has Moved"),
         QString::fromUtf8("Another item now has the name “Shot.png”, so nothing was renamed or moved. Quillfern is looking for where the screenshot went.")},
        {"missing", QStringLiteral("Shot.png"), Setup::vanished, Outcome::missing, {}, cannotRename,
         QString::fromUtf8("“Shot.png” can’t be found, so it wasn’t renamed. It may have been moved or deleted. Check its folder, then try again.")},
        {"disk full", QStringLiteral("Shot.png"), Setup::diskFull, Outcome::diskFull, {}, cannotRename,
         QString::fromUtf8("“Shot.png” couldn’t be renamed, so it keeps its current name. Its disk is full (No space left on device): free up space on it, then try again.")},
        {"failed", QStringLiteral("Shot.png"), Setup::denied, Outcome::failed, {}, cannotRename,
         QString::fromUtf8("“Shot.png” couldn’t be renamed, so it keeps its current name. Check that you can change files in its folder, then try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        for (const QString& name : folder.names())
            QFile::remove(folder.url(name).toLocalFile());
        refusal = 0;
        if (c.setup == Setup::takenName)
            writeAll(folder.url(QStringLiteral("New.png")).toLocalFile(), "another");
        AppModel& model = started(c.file);
        const QUrl before = record().url;
        switch (c.setup) {
        case Setup::otherFileAtPath:
            ASSERT_TRUE(QFile::remove(before.toLocalFile()));
            writeAll(before.toLocalFile(), "another image under its name");
            break;
        case Setup::vanished:
            ASSERT_TRUE(QFile::remove(before.toLocalFile()));
            break;
        case Setup::diskFull:
            refusal = ENOSPC;
            break;
        case Setup::denied:
            refusal = EACCES;
            break;
        case Setup::none:
        case Setup::takenName:
            break;
        }
        const int reached = threads.calls;
        std::optional<bool> kept;
        std::optional<Outcome> outcome;

        // Through the Inbox's rename, which reports, and saves what it renamed.
        model.renameItem(renamedRecord, QStringLiteral("New"), AppModel::ErrorScope::inbox, [&](bool answer) { kept = answer; });
        // Asked, not done: the look at the file and the move wait for the worker.
        EXPECT_EQ(threads.calls, reached);
        EXPECT_EQ(h.runner.pendingCount(), 1);
        EXPECT_FALSE(kept);
        EXPECT_FALSE(model.inboxError());
        EXPECT_EQ(record().url, before);
        h.settle();
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, c.title.isEmpty());
        EXPECT_EQ(record().url.fileName(), c.renamedTo.isEmpty() ? c.file : c.renamedTo);
        EXPECT_TRUE(QFile::exists(record().url.toLocalFile()) || c.setup == Setup::vanished);
        EXPECT_EQ(onDisk().front().url, record().url);
        if (c.title.isEmpty()) {
            EXPECT_FALSE(model.inboxError());
        } else {
            ASSERT_TRUE(model.inboxError());
            EXPECT_EQ(model.inboxError()->title, c.title);
            EXPECT_EQ(model.inboxError()->message, c.message);
        }
        if (c.outcome == Outcome::renamed) {
            EXPECT_EQ(record().fileIdentity, FileIdentity::fromUrl(record().url));
        }

        // The outcome itself, as the worker gave it (a renamed file is renamed once more).
        const QString again = c.outcome == Outcome::renamed ? QStringLiteral("Newer") : QStringLiteral("New");
        model.renameFile(0, again, [&](Outcome answer) { outcome = answer; });
        EXPECT_FALSE(outcome);
        h.settle();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
    }
}

TEST_F(AppModelRenameOnWorkerTest, TheFileIsReachedOnlyFromAWorkerNeverFromTheWindowsThread)
{
    LiveBackgroundRunner workers(2);
    AppModel::Runtime runtime = h.runtime();
    runtime.runner = &workers;
    AppModel& model = started(QStringLiteral("Shot.png"), runtime);
    ASSERT_TRUE(h.turnWithRealLoopUntil([&] { return !model.reconcileTask(); }));
    ASSERT_EQ(record().url.fileName(), QStringLiteral("Shot.png"));
    {
        const std::lock_guard lock(threads.mutex);
        threads.calls = 0;
        threads.onWindowThread = 0;
    }
    std::optional<bool> kept;

    model.renameItem(renamedRecord, QStringLiteral("Receipt"), AppModel::ErrorScope::inbox, [&](bool answer) { kept = answer; });
    ASSERT_TRUE(h.turnWithRealLoopUntil([&] { return kept.has_value(); }));
    h.loop.runUntilIdle();

    EXPECT_TRUE(*kept);
    EXPECT_EQ(record().url, folder.url(QStringLiteral("Receipt.png")));
    EXPECT_EQ(record().fileIdentity, FileIdentity::fromUrl(folder.url(QStringLiteral("Receipt.png"))));
    EXPECT_EQ(onDisk().front().url, folder.url(QStringLiteral("Receipt.png")));
    const std::lock_guard lock(threads.mutex);
    EXPECT_GE(threads.calls, 3) << "the identity at the path, the move and the identity at the new name";
    EXPECT_EQ(threads.onWindowThread, 0);
    EXPECT_TRUE(workers.finishForExit(std::chrono::seconds(10)));
}

TEST_F(AppModelRenameOnWorkerTest, TwoRenamesOfOneRecordLandInTheOrderTypedAndNeverRaceOnItsFile)
{
    AppModel& model = started(QStringLiteral("Shot.png"));
    std::vector<QString> answers;

    model.renameItem(renamedRecord, QStringLiteral("First"), AppModel::ErrorScope::inbox,
                     [&](bool kept) { answers.push_back(QStringLiteral("First %1").arg(kept)); });
    model.renameItem(renamedRecord, QStringLiteral("Second"), AppModel::ErrorScope::inbox,
                     [&](bool kept) { answers.push_back(QStringLiteral("Second %1").arg(kept)); });
    // One worker holds the first; the second waits for its answer rather than move the same file.
    EXPECT_EQ(h.runner.pendingCount(), 1u);
    h.runner.runNext();
    EXPECT_EQ(h.runner.pendingCount(), 0u) << "the second starts from the first's answer, not before";
    h.settle();

    using Move = std::pair<QString, QString>;
    EXPECT_EQ(moves, (std::vector<Move>{{QStringLiteral("Shot.png"), QStringLiteral("First.png")},
                                        {QStringLiteral("First.png"), QStringLiteral("Second.png")}}));
    EXPECT_EQ(answers, (std::vector<QString>{QStringLiteral("First 1"), QStringLiteral("Second 1")}));
    EXPECT_EQ(record().url, folder.url(QStringLiteral("Second.png")));
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Second.png")});
    EXPECT_EQ(onDisk().front().url, folder.url(QStringLiteral("Second.png")));
    EXPECT_FALSE(model.inboxError());

    // Back to the first name while the second is on its way: the last name typed wins again.
    model.renameItem(renamedRecord, QStringLiteral("Third"), AppModel::ErrorScope::inbox);
    model.renameItem(renamedRecord, QStringLiteral("Second"), AppModel::ErrorScope::inbox);
    h.settle();
    EXPECT_EQ(record().url, folder.url(QStringLiteral("Second.png")));
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Second.png")});
}

// A quit before the answer lands: the file has its new name, the record file still the old one.
// The next start finds the file again by its identity, as after a rename while closed.
TEST_F(AppModelRenameOnWorkerTest, AQuitBeforeTheAnswerLandsLeavesARecordTheNextStartFindsAgain)
{
    h.watchFolderStore->folder = QUrl::fromLocalFile(folder.path);
    AppModel& model = started(QStringLiteral("Shot.png"));
    model.renameItem(renamedRecord, QStringLiteral("Receipt"), AppModel::ErrorScope::inbox);
    h.model.reset();
    h.runner.runAll();
    h.loop.runUntilIdle();
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Receipt.png")});
    EXPECT_EQ(onDisk().front().url.fileName(), QStringLiteral("Shot.png"));

    made(h.runtime());
    ASSERT_EQ(h.model->items().size(), 1u);
    EXPECT_EQ(record().url, folder.url(QStringLiteral("Receipt.png")));
}

// Move and Rename waits its turn behind a rename of the same record (its file on a server that
// has stopped): the move starts from the name the rename gave, and lands where the person asked.
TEST_F(AppModelRenameOnWorkerTest, AMoveAndRenameAskedWhileARenameWaitsLandsWhereAskedOnceTheRenameHas)
{
    AppModel& model = started(QStringLiteral("Shot.png"));
    QTemporaryDir elsewhere;
    const QUrl destination = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")));
    h.savePanel->answer = destination;
    std::optional<bool> kept;

    model.renameItem(renamedRecord, QStringLiteral("First"), AppModel::ErrorScope::inbox, [&](bool answer) { kept = answer; });
    ASSERT_EQ(h.runner.pendingCount(), 1);
    model.moveAndRename(renamedRecord);
    h.loop.runUntilIdle();
    EXPECT_EQ(h.runner.pendingCount(), 1) << "the move started before the rename had landed";
    h.settle();

    ASSERT_TRUE(kept);
    EXPECT_TRUE(*kept);
    using Move = std::pair<QString, QString>;
    EXPECT_EQ(moves, (std::vector<Move>{{QStringLiteral("Shot.png"), QStringLiteral("First.png")},
                                        {QStringLiteral("First.png"), QStringLiteral("Moved.png")}}));
    EXPECT_EQ(record().url, destination);
    EXPECT_TRUE(QFile::exists(destination.toLocalFile()));
    EXPECT_TRUE(folder.names().isEmpty());
    EXPECT_FALSE(model.inboxError());
    EXPECT_EQ(onDisk().front().url, destination);
    EXPECT_FALSE(model.isRenaming(renamedRecord));
}

// A step that waited for its turn and was called off meanwhile (the crop editor closed) hands the
// turn on: the record's next rename still runs.
TEST_F(AppModelRenameOnWorkerTest, AStepCalledOffWhileItWaitsItsTurnHandsTheTurnOn)
{
    AppModel& model = started(QStringLiteral("Shot.png"));
    model.renameItem(renamedRecord, QStringLiteral("First"), AppModel::ErrorScope::inbox);
    ASSERT_EQ(h.runner.pendingCount(), 1);
    TaskHandle replacement = spawn(h.loop, replacingAndCatching(model, record()));
    h.loop.runUntilIdle();
    replacement.cancel();
    h.settle();
    ASSERT_EQ(record().url, folder.url(QStringLiteral("First.png")));

    std::optional<bool> kept;
    model.renameItem(renamedRecord, QStringLiteral("Second"), AppModel::ErrorScope::inbox, [&](bool answer) { kept = answer; });
    h.settle();
    EXPECT_TRUE(kept.value_or(false)) << "the rename waits for a turn nobody hands on";
    EXPECT_EQ(record().url, folder.url(QStringLiteral("Second.png")));
    EXPECT_FALSE(model.isRenaming(renamedRecord));
}

} // namespace
} // namespace quillfern
