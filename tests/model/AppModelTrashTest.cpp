// Moving screenshots to the Trash or deleting them, on real files with the Trash under a
// temporary home.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using TrashOutcome = AppModel::TrashOutcome;
using Reason = AppModel::DisposalReason;
using Scope = AppModel::ErrorScope;

class AppModelTrashTest : public ::testing::Test {
protected:
    // One record a name; a name starting with "gone" has no file.
    AppModel& started(const QStringList& names)
    {
        std::vector<ScreenshotItem> items;
        unsigned number = 1;
        for (const QString& name : names) {
            if (!name.startsWith(QStringLiteral("gone")))
                folder.write(name, ScreenshotFolder::picture(8, 8));
            items.push_back(RecordBuilder().id(RecordBuilder::uuid(number)).url(folder.url(name)).createdAt(Date::fromUnixSeconds(number)));
            ++number;
        }
        h.records.writeRecords(items);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.fileOperations->onTrash = [this](const QUrl& url) -> std::optional<QUrl> {
            if (refused.contains(url))
                throw FileSystemError{refusal, url.toLocalFile()};
            return LiveFileOperations().trashItem(url);
        };
        h.fileOperations->onRemove = [this](const QUrl& url) {
            if (refused.contains(url))
                throw FileSystemError{refusal, url.toLocalFile()};
            LiveFileOperations().removeItem(url);
        };
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = &FileIdentity::fromUrl;
        d.isFolderReachable = [this](const QUrl& url) { return !unreachableFolders && isFolderReachable(url); };
        h.make(std::move(d));
        h.model->start();
        h.settle();
        return *h.model;
    }
    QUuid id(unsigned number) const { return RecordBuilder::uuid(number); }
    // The disposal's outcome once its worker has run.
    std::optional<TrashOutcome> disposed(const ScreenshotItem& item, bool deleting)
    {
        std::optional<TrashOutcome> outcome;
        h.model->disposeFile(item, deleting, [&](TrashOutcome answer) { outcome = answer; });
        h.settle();
        return outcome;
    }
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }
    int looksAfterTheLanding(const std::vector<unsigned>& passedOver);

    ScreenshotFolder folder;
    ModelHarness h;
    QSet<QUrl> refused;
    // What the file system says to the files in `refused`.
    int refusal = EACCES;
    bool unreachableFolders = false;
};

TEST_F(AppModelTrashTest, DisposingOfOneFile)
{
    struct Case {
        const char* name;
        QString file;
        bool deleting;
        bool isProtected;
        bool isRefused;
        bool folderUnreachable;
        TrashOutcome outcome;
        bool inTrash;
    };
    const Case cases[] = {
        {"to the Trash", QStringLiteral("a.png"), false, false, false, false, TrashOutcome::removed, true},
        {"deleted", QStringLiteral("a.png"), true, false, false, false, TrashOutcome::removed, false},
        {"open in the crop editor", QStringLiteral("a.png"), false, true, false, false, TrashOutcome::inUse, false},
        {"refused", QStringLiteral("a.png"), false, false, true, false, TrashOutcome::failed, false},
        {"refused deleting", QStringLiteral("a.png"), true, false, true, false, TrashOutcome::failed, false},
        {"gone from a folder that is there", QStringLiteral("gone.png"), false, false, false, false, TrashOutcome::removed, false},
        {"gone with its folder", QStringLiteral("gone.png"), false, false, false, true, TrashOutcome::unreachable, false},
        {"deleted, gone with its folder", QStringLiteral("gone.png"), true, false, false, true, TrashOutcome::unreachable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        QFile::remove(folder.url(QStringLiteral("a.png")).toLocalFile());
        const QStringList trashBefore = ScreenshotFolder::trashNames();
        AppModel& model = started({c.file});
        const QUrl url = folder.url(c.file);
        if (c.isProtected)
            ModelHarness::protectedItems(model).insert(id(1));
        refused = c.isRefused ? QSet<QUrl>{url} : QSet<QUrl>{};
        unreachableFolders = c.folderUnreachable;

        EXPECT_EQ(disposed(model.items()[0], c.deleting), c.outcome);
        const bool stays = c.outcome == TrashOutcome::inUse || c.outcome == TrashOutcome::failed;
        EXPECT_EQ(QFile::exists(url.toLocalFile()), stays);
        EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + (c.inTrash ? 1 : 0));
        EXPECT_EQ(model.unavailableItemIDs().contains(id(1)), c.outcome == TrashOutcome::unreachable);
        // The record is the callers' to remove.
        EXPECT_EQ(model.items().size(), 1u);
        EXPECT_EQ(disposed(RecordBuilder().id(id(9)), c.deleting), TrashOutcome::notTracked);
    }
}

TEST_F(AppModelTrashTest, MoveToTrashForOneRemovesTheRecordOrSaysWhyNot)
{
    struct Case {
        const char* name;
        Reason reason;
        bool deletesChosen;
        bool isProtected;
        bool isRefused;
        bool folderUnreachable;
        QString title;
        QString message;
        int refusal = EACCES;
    };
    const QString gone = QString::fromUtf8("“a.png” is on a disk or in a folder that isn’t available. Connect the disk or choose the folder again, then try again.");
    const Case cases[] = {
        {"moved", Reason::chosen, false, false, false, false, {}, {}},
        {"in use", Reason::chosen, false, true, false, false, QStringLiteral("Screenshot Is in Use"),
         QStringLiteral("Close the crop editor or save dialog before deleting this screenshot.")},
        {"refused", Reason::chosen, false, false, true, false, QString::fromUtf8("Couldn’t Move to Trash"),
         QString::fromUtf8("“a.png” couldn’t be moved to Trash. It is still in Quillfern. Check that you can change files in its folder, then try again.")},
        {"refused, deleting as chosen in Settings", Reason::chosen, true, false, true, false,
         QString::fromUtf8("Couldn’t Delete Screenshot"),
         QString::fromUtf8("“a.png” couldn’t be deleted. It is still in Quillfern. Check that you can change files in its folder, then try again.")},
        {"refused, Delete Immediately", Reason::deleteImmediately, false, false, true, false,
         QString::fromUtf8("Couldn’t Delete Screenshot"),
         QString::fromUtf8("“a.png” couldn’t be deleted. It is still in Quillfern. Check that you can change files in its folder, then try again.")},
        // A full disk is no matter of what may be changed in the folder.
        {"disk full", Reason::chosen, false, false, true, false, QString::fromUtf8("Couldn’t Move to Trash"),
         QString::fromUtf8("“a.png” couldn’t be moved to Trash. It is still in Quillfern. Its disk is full (No space left on device): free up space on it, then try again."),
         ENOSPC},
        {"over quota, deleting", Reason::deleteImmediately, false, false, true, false,
         QString::fromUtf8("Couldn’t Delete Screenshot"),
         QString::fromUtf8("“a.png” couldn’t be deleted. It is still in Quillfern. Its disk is full (No space left on device): free up space on it, then try again."),
         EDQUOT},
        {"unreachable", Reason::chosen, false, false, false, true, QString::fromUtf8("Couldn’t Move to Trash"), gone},
        {"unreachable, deleting", Reason::deleteImmediately, false, false, false, true,
         QString::fromUtf8("Couldn’t Delete Screenshot"), gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        AppModel& model = started({c.folderUnreachable ? QStringLiteral("gone a.png") : QStringLiteral("a.png")});
        if (c.folderUnreachable) {
            // The record's file is named in the message as the record has it now.
            ScreenshotItem item = model.items()[0];
            item.url = folder.url(QStringLiteral("a.png"));
            QFile::remove(item.url.toLocalFile());
            model.setItem(0, item);
        }
        model.setDeletesChosenImmediately(c.deletesChosen);
        if (c.isProtected)
            ModelHarness::protectedItems(model).insert(id(1));
        refused = c.isRefused ? QSet<QUrl>{folder.url(QStringLiteral("a.png"))} : QSet<QUrl>{};
        refusal = c.refusal;
        unreachableFolders = c.folderUnreachable;

        model.moveToTrash(model.items()[0], Scope::prompt, c.reason);
        h.settle();
        if (c.title.isEmpty()) {
            EXPECT_TRUE(model.items().empty());
            EXPECT_TRUE(onDisk().empty());
            EXPECT_FALSE(model.promptError());
            EXPECT_FALSE(h.presenter->visibleID);
            continue;
        }
        ASSERT_TRUE(model.promptError());
        EXPECT_EQ(model.promptError()->title, c.title);
        EXPECT_EQ(model.promptError()->message, c.message);
        EXPECT_EQ(model.items().size(), 1u);
        EXPECT_EQ(h.presenter->visibleID, id(1));
    }
}

TEST_F(AppModelTrashTest, MoveToTrashForSeveralRemovesWhatItCanAndSumsUpTheRest)
{
    AppModel& model = started({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png"),
                               QStringLiteral("d.png"), QStringLiteral("gone e.png")});
    ModelHarness::protectedItems(model).insert(id(2));
    unreachableFolders = true;
    int queueWrites = 0;
    QObject::connect(&model, &AppModel::itemsChanged, [&] { ++queueWrites; });

    model.moveItemsToTrash(model.items(), Scope::inbox, Reason::chosen);
    h.settle();

    std::vector<QUuid> left;
    for (const ScreenshotItem& item : model.items())
        left.push_back(item.id);
    EXPECT_EQ(left, (std::vector<QUuid>{id(2), id(5)}));
    // One write notes the Trash on the records as confirmed, one takes the note off the one that
    // stayed, one removes the rest: never one a record.
    EXPECT_EQ(queueWrites, 3);
    EXPECT_EQ(onDisk(), model.items());
    EXPECT_TRUE(QFile::exists(folder.url(QStringLiteral("b.png")).toLocalFile()));
    EXPECT_FALSE(QFile::exists(folder.url(QStringLiteral("a.png")).toLocalFile()));
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Move Every Screenshot to Trash"));
    EXPECT_EQ(model.inboxError()->message,
              QString::fromUtf8("1 screenshot is open in the crop editor or a save dialog. 1 screenshot is on a disk or in a "
                                "folder that isn’t available. They are still in Quillfern."));
}

// Thousands of files in the Trash at once: their records leave the list a slice a turn, so that
// the window answers between; the list is saved, and what could not go is said, once the last
// slice has gone.
TEST_F(AppModelTrashTest, ThousandsLandingLeaveTheListOverSeveralTurnsThenSaveAndSayWhatStayed)
{
    const std::size_t count = 2 * AppModel::kRecordsRemovedPerTurn + 100;
    QStringList names;
    for (std::size_t number = 1; number <= count; ++number)
        names << QStringLiteral("Shot %1.png").arg(number);
    AppModel& model = started(names);
    refused.insert(folder.url(QStringLiteral("Shot 7.png")));
    int writes = 0;
    QObject::connect(&model, &AppModel::itemsChanged, [&] { ++writes; });

    model.moveItemsToTrash(model.items(), Scope::inbox, Reason::chosen);
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1);
    // The record file as the confirmation wrote it: every record noted as on its way.
    const std::vector<ScreenshotItem> before = onDisk();
    ASSERT_EQ(before.size(), count);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const ScreenshotItem& item) { return item.pendingDisposal.has_value(); }));
    h.runner.runNext();

    // The workers' answer, then two more turns: a slice each, nothing said or saved until the last.
    std::vector<std::size_t> left;
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_FALSE(model.inboxError()) << turn;
        EXPECT_EQ(onDisk(), before) << turn;
        ASSERT_GT(h.loop.runOneTurn(), 0) << turn;
        left.push_back(model.items().size());
    }
    h.settle();
    EXPECT_EQ(left, (std::vector<std::size_t>{count - 1000, count - 2000, 1}));
    // The note as confirmed, the note taken off the one that stayed, then a slice a turn.
    EXPECT_EQ(writes, 5);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items().front().id, id(7));
    EXPECT_EQ(onDisk(), model.items());
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Move Every Screenshot to Trash"));
}

// The person renames screenshots while their Trash waits for its worker: what the worker finds at
// the old names says nothing of the files the records name now, which stay with their records.
// A rename asked once the Trash is confirmed, before the worker comes to the file, is refused and
// said: the Trash the person confirmed is what happens, and no new name is shown and then lost.
TEST_F(AppModelTrashTest, ARenameAskedWhileTheTrashWaitsIsRefusedAndTheTrashTakesEveryFile)
{
    QStringList names;
    for (int number = 1; number <= 21; ++number)
        names << QStringLiteral("Shot %1.png").arg(number);
    AppModel& model = started(names);
    h.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
    const QStringList trashBefore = ScreenshotFolder::trashNames();
    const std::vector<ScreenshotItem> records = model.items();

    // One alone and twenty in a list, both waiting for the worker.
    model.moveToTrash(records.front(), Scope::inbox, Reason::chosen);
    model.moveItemsToTrash(std::vector<ScreenshotItem>(records.begin() + 1, records.end()), Scope::inbox,
                           Reason::chosen);
    ASSERT_EQ(h.runner.pendingCount(), 2);
    int answeredRenamed = 0;
    int answered = 0;
    for (const ScreenshotItem& record : records)
        model.renameItem(record.id, QStringLiteral("Renamed ") + record.url.fileName(), Scope::inbox, [&](bool kept) {
            ++answered;
            answeredRenamed += kept ? 1 : 0;
        });
    EXPECT_EQ(answered, static_cast<int>(records.size()));
    EXPECT_EQ(answeredRenamed, 0);
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QStringLiteral("Screenshot Is Being Moved to Trash"));
    h.settle();

    EXPECT_TRUE(model.items().empty());
    for (const ScreenshotItem& record : records) {
        EXPECT_FALSE(QFile::exists(record.url.toLocalFile()));
        EXPECT_FALSE(QFile::exists(folder.url(QStringLiteral("Renamed ") + record.url.fileName()).toLocalFile()));
    }
    EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + records.size());
    EXPECT_EQ(onDisk(), model.items());
}

// A look at the folder came while the files were on their way to the Trash and passed the records
// `passedOver` over. Once the files have moved (all but b.png's, refused), a record that stayed is
// looked at again in a run of its own; the records that went are not looked for. How many looks
// wait for a worker after the landing.
int AppModelTrashTest::looksAfterTheLanding(const std::vector<unsigned>& passedOver)
{
    AppModel& model = started({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
    refused.insert(folder.url(QStringLiteral("b.png")));
    model.moveItemsToTrash(model.items(), Scope::inbox, Reason::chosen);
    h.loop.runUntilIdle();
    EXPECT_EQ(h.runner.pendingCount(), 1);
    for (const unsigned number : passedOver)
        ModelHarness::passedOverWhileHeld(model).insert(id(number));

    h.runner.runNext();
    h.loop.runUntilIdle();
    EXPECT_TRUE(ModelHarness::passedOverWhileHeld(model).isEmpty());
    EXPECT_FALSE(model.indexOfItem(id(1)));
    EXPECT_TRUE(model.indexOfItem(id(2)));
    EXPECT_FALSE(model.indexOfItem(id(3)));
    return h.runner.pendingCount();
}

TEST_F(AppModelTrashTest, ARecordPassedOverWhileItsFileWasToMoveIsLookedAtAgainWhenItStays)
{
    EXPECT_EQ(looksAfterTheLanding({1, 2, 3}), 1);
}

TEST_F(AppModelTrashTest, RecordsPassedOverWhileTheirFilesMovedAreNotLookedForOnceGone)
{
    EXPECT_EQ(looksAfterTheLanding({1, 3}), 0);
}

TEST_F(AppModelTrashTest, SummaryErrors)
{
    struct Case {
        int inUse, failed, unreachable;
        bool deleting;
        std::optional<QString> title;
        QString message;
    };
    const Case cases[] = {
        {0, 0, 0, false, std::nullopt, {}},
        {0, 2, 0, false, QString::fromUtf8("Couldn’t Move Every Screenshot to Trash"),
         QString::fromUtf8("2 screenshots couldn’t be moved. Check that you can change files in their folder. They are still in Quillfern.")},
        {3, 1, 2, true, QString::fromUtf8("Couldn’t Delete Every Screenshot"),
         QString::fromUtf8("3 screenshots are open in the crop editor or a save dialog. 1 screenshot couldn’t be moved. Check that "
                           "you can change files in its folder. 2 screenshots are on a disk or in a folder that isn’t "
                           "available. They are still in Quillfern.")},
    };
    for (const Case& c : cases) {
        const auto error = AppModel::trashSummaryError(c.inUse, c.failed, c.unreachable, c.deleting);
        ASSERT_EQ(error.has_value(), c.title.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->title, *c.title);
        EXPECT_EQ(error->message, c.message);
    }
}

TEST_F(AppModelTrashTest, AListOfOneTakesTheSingleScreenshotsTexts)
{
    AppModel& model = started({QStringLiteral("a.png")});
    ModelHarness::protectedItems(model).insert(id(1));
    model.moveItemsToTrash(model.items(), Scope::inbox, Reason::chosen);
    h.settle();
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QStringLiteral("Screenshot Is in Use"));
}

TEST_F(AppModelTrashTest, ClearingTheInboxForgetsRecordsAndLeavesFiles)
{
    AppModel& model = started({QStringLiteral("a.png"), QStringLiteral("b.png")});
    model.clearRecords();
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(onDisk().empty());
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    int changes = 0;
    QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
    model.clearRecords();
    EXPECT_EQ(changes, 0);
}

// The copies of the list kept beside it hold every text that clearing forgets: they go too, and
// nothing else there does.
TEST_F(AppModelTrashTest, ClearingTheInboxRemovesTheListsCopies)
{
    AppModel& model = started({QStringLiteral("a.png")});
    const QFileInfo list(h.recordPath);
    const QDir data = list.absoluteDir();
    const QString stem = list.completeBaseName();
    const QStringList copies{stem + QStringLiteral(".backup-20261201-101010.json"),
                             stem + QStringLiteral(".backup-20261201-101010-2.json"),
                             stem + QStringLiteral(".unreadable-20261130-090000.json")};
    const QStringList others{stem + QStringLiteral(".backup-notes.json"), QStringLiteral("other.backup-20261201-101010.json"),
                             stem + QStringLiteral(".backup-20261201-101010.json.txt")};
    for (const QString& name : copies + others) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("{\"items\":[{\"recognizedText\":\"secret\"}]}");
    }
    model.clearRecords();
    h.settle();
    for (const QString& name : copies)
        EXPECT_FALSE(data.exists(name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(data.exists(name)) << name.toStdString();
}

} // namespace
} // namespace quillfern
