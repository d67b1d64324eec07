// A step under way on a screenshot: a Move to Trash the person confirmed is written on the record at
// once and the record takes no other decision until the Trash answers; a quit before the step ends
// records what it did and leaves the rest to the next start, which carries it out on the files as
// they are then. Real files, the real Trash of a temporary home.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/NextStartReads.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::nextStartReads;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using Reason = AppModel::DisposalReason;
using Scope = AppModel::ErrorScope;
using State = ScreenshotItem::State;

class AppModelStepsUnderWayTest : public ::testing::Test {
protected:
    // One pending record a name, each with its file, oldest first in the popup.
    AppModel& started(const QStringList& names)
    {
        std::vector<ScreenshotItem> items;
        unsigned number = 1;
        for (const QString& name : names) {
            const QUrl url = folder.write(name, ScreenshotFolder::picture(8, 8));
            items.push_back(RecordBuilder()
                                .id(RecordBuilder::uuid(number))
                                .url(url)
                                .fileIdentity(*FileIdentity::fromUrl(url))
                                .createdAt(Date::fromUnixSeconds(number)));
            ++number;
        }
        h.records.writeRecords(items);
        return restarted();
    }
    // A model made anew over the record file as it is, started and settled.
    AppModel& restarted()
    {
        h.model.reset();
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        h.fileOperations->onTrash = [this](const QUrl& url) -> std::optional<QUrl> {
            if (beforeTrash)
                beforeTrash(url);
            if (ended)
                throw std::runtime_error("the program has ended");
            return LiveFileOperations().trashItem(url);
        };
        h.fileOperations->onMove = [](const QUrl& from, const QUrl& to) { LiveFileOperations().moveItem(from, to); };
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = &FileIdentity::fromUrl;
        d.isFolderReachable = &isFolderReachable;
        h.make(std::move(d));
        h.model->start();
        h.settle();
        return *h.model;
    }
    QUuid id(unsigned number) const { return RecordBuilder::uuid(number); }
    std::optional<ScreenshotItem> record(unsigned number) const
    {
        const std::optional<std::size_t> at = h.model->indexOfItem(id(number));
        return at ? std::optional(h.model->items()[*at]) : std::nullopt;
    }
    // What stands for the next start, the journal a quit writes included.
    std::vector<ScreenshotItem> onDisk() { return nextStartReads(h.dependencies().recordStore->filePath()).items; }
    QString shownError(Scope scope) const
    {
        const std::optional<ScopedError>& error = scope == Scope::prompt ? h.model->promptError() : h.model->inboxError();
        return error ? error->title + QLatin1Char(' ') + error->message : QString();
    }

    ScreenshotFolder folder;
    ModelHarness h;
    std::function<void(const QUrl&)> beforeTrash;
    // The process has gone: no file moves any more.
    bool ended = false;
};

} // namespace

// Every way to decide on one screenshot, asked while its Trash waits for the worker: none is shown
// as taken, the person is told where one screenshot was asked for, and the Trash lands on the
// screenshot as it was.
TEST_F(AppModelStepsUnderWayTest, AScreenshotOnItsWayToTheTrashTakesNoOtherDecisionUntilTheTrashAnswers)
{
    struct Case {
        const char* what;
        std::function<void(AppModel&, const QUuid& leaving, const QUuid& other)> decide;
        // Where the refusal is said; none where the rows alone say it (a decision on several).
        std::optional<Scope> told;
        // The other screenshot asked for with it is decided.
        bool otherDecided = false;
    };
    const Case cases[] = {
        {"Keep of one", [](AppModel& m, const QUuid& leaving, const QUuid&) { m.keepItems(std::vector<QUuid>{leaving}); }, Scope::inbox},
        {"Keep of several", [](AppModel& m, const QUuid& leaving, const QUuid& other) { m.keepItems(std::vector<QUuid>{leaving, other}); },
         std::nullopt, true},
        {"Mark Temporary of one",
         [](AppModel& m, const QUuid& leaving, const QUuid&) { m.makeItemsTemporary(std::vector<QUuid>{leaving}, TemporaryDuration::oneHour); },
         Scope::inbox},
        {"Mark Temporary of several",
         [](AppModel& m, const QUuid& leaving, const QUuid& other) {
             m.makeItemsTemporary(std::vector<QUuid>{leaving, other}, TemporaryDuration::oneHour);
         },
         std::nullopt, true},
        {"a rename in the Inbox", [](AppModel& m, const QUuid& leaving, const QUuid&) { m.renameItem(leaving, QStringLiteral("Receipt"), Scope::inbox); },
         Scope::inbox},
        {"Move and Rename", [](AppModel& m, const QUuid& leaving, const QUuid&) { m.moveAndRename(leaving); }, Scope::inbox},
        {"the popup's Keep", [](AppModel& m, const QUuid& leaving, const QUuid&) { m.keepFromPrompt(leaving, QStringLiteral("Receipt")); },
         std::nullopt},
        {"the popup's Temporary",
         [](AppModel& m, const QUuid& leaving, const QUuid&) {
             m.makeTemporaryFromPrompt(leaving, TemporaryDuration::oneHour, QStringLiteral("Receipt"));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppModel& model = started({QStringLiteral("Leaving.png"), QStringLiteral("Other.png")});
        ASSERT_EQ(model.currentPromptID(), id(1));
        const QStringList trashBefore = ScreenshotFolder::trashNames();

        model.moveToTrash(*record(1), Scope::prompt, Reason::chosen);
        h.loop.runUntilIdle();
        ASSERT_EQ(h.runner.pendingCount(), 1) << "the Trash waits for its worker";
        // Written down and shown: the row says where it goes, and the popup offers the next one.
        EXPECT_EQ(record(1)->pendingDisposal, ScreenshotItem::Disposal::trash);
        EXPECT_EQ(onDisk().front().pendingDisposal, ScreenshotItem::Disposal::trash);
        EXPECT_EQ(record(1)->disposalLabel(), QStringLiteral("Moving to Trash…"));
        EXPECT_EQ(model.currentPromptID(), id(2));
        EXPECT_EQ(model.waitingAtNextStartCount(), 1);

        c.decide(model, id(1), id(2));
        h.loop.runUntilIdle();
        EXPECT_EQ(record(1)->state, State::pending);
        EXPECT_EQ(record(1)->url, folder.url(QStringLiteral("Leaving.png")));
        EXPECT_EQ(record(2)->state != State::pending, c.otherDecided);
        if (c.told)
            EXPECT_TRUE(shownError(*c.told).contains(QStringLiteral("on its way to the Trash"))) << shownError(*c.told).toStdString();
        else
            EXPECT_EQ(shownError(Scope::inbox), QString());
        EXPECT_EQ(h.savePanel->requests.size(), 0u);

        h.settle();
        EXPECT_FALSE(record(1)) << "the Trash landed on the screenshot as it was";
        EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + 1);
        EXPECT_TRUE(ScreenshotFolder::trashNames().contains(QStringLiteral("Leaving.png")));
        EXPECT_FALSE(QFile::exists(folder.url(QStringLiteral("Receipt.png")).toLocalFile()));
        EXPECT_EQ(onDisk(), model.items());
        // The next case starts from an empty Trash and a fresh folder.
        QFile::remove(folder.url(QStringLiteral("Other.png")).toLocalFile());
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash")).removeRecursively();
    }
}

// The crop editor's replacement of the image asked while the Trash waits is refused with its own
// reason, and the file the Trash takes is the screenshot as it was.
TEST_F(AppModelStepsUnderWayTest, AReplacedImageAskedWhileTheTrashWaitsIsRefused)
{
    AppModel& model = started({QStringLiteral("Leaving.png")});
    const ScreenshotItem before = *record(1);
    model.moveItemsToTrash(std::vector<QUuid>{id(1)}, Scope::inbox, Reason::chosen);
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1);
    bool refused = false;
    try {
        h.finish(model.replaceImage(before, ScreenshotFolder::picture(8, 8), QRectF(0, 0, 4, 4)));
    } catch (OperationError error) {
        refused = error == OperationError::beingDisposed;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(record(1));
    EXPECT_EQ(ScreenshotFolder::trashNames(), QStringList{QStringLiteral("Leaving.png")});
}

// A Trash that does not happen gives the screenshot back: the note goes, and the popup shows it
// again with what went wrong, ahead of the one it showed meanwhile.
TEST_F(AppModelStepsUnderWayTest, ATrashThatCannotHappenGivesThePopupItsScreenshotBackWithTheReason)
{
    AppModel& model = started({QStringLiteral("Refused.png"), QStringLiteral("Next.png")});
    model.moveToTrash(*record(1), Scope::prompt, Reason::chosen);
    h.loop.runUntilIdle();
    ASSERT_EQ(model.currentPromptID(), id(2));
    // Another file takes its name before the worker comes: it is not the screenshot's own.
    const QString path = folder.url(QStringLiteral("Refused.png")).toLocalFile();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(ScreenshotFolder::picture(30, 30).save(path));

    h.settle();
    ASSERT_TRUE(record(1));
    EXPECT_FALSE(record(1)->pendingDisposal);
    EXPECT_EQ(model.currentPromptID(), id(1));
    EXPECT_EQ(model.promptQueue(), (std::vector<QUuid>{id(1), id(2)}));
    EXPECT_NE(shownError(Scope::prompt), QString());
    EXPECT_TRUE(ScreenshotFolder::trashNames().isEmpty());
    EXPECT_EQ(onDisk(), model.items());
}

// Confirmed for several, then the program quits while the worker is at the third file: the two that
// went are recorded gone by the quit, the rest stay written down and go at the next start, but for
// the one the person saved over meanwhile, which is left alone and said.
TEST_F(AppModelStepsUnderWayTest, AConfirmedTrashStandsThroughAQuitAndTheNextStartFinishesItOnTheFilesAsTheyAre)
{
    QStringList names;
    for (int number = 1; number <= 6; ++number)
        names << QStringLiteral("Shot %1.png").arg(number);
    AppModel& model = started(names);
    std::vector<QUuid> chosen;
    for (unsigned number = 1; number <= 5; ++number)
        chosen.push_back(id(number));
    int trashed = 0;
    beforeTrash = [&](const QUrl&) {
        // The quit comes as the worker is about to move the third file; the process then ends.
        if (++trashed == 3 && !ended) {
            EXPECT_EQ(h.model->flushPendingSave(), std::nullopt);
            ended = true;
        }
    };
    model.moveItemsToTrash(chosen, Scope::inbox, Reason::chosen);
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1);
    h.runner.runNext();
    ASSERT_TRUE(ended);
    h.model.reset();

    const std::vector<ScreenshotItem> afterQuit = onDisk();
    ASSERT_EQ(afterQuit.size(), 4u) << "the two files in the Trash are recorded gone";
    for (const ScreenshotItem& item : afterQuit)
        EXPECT_EQ(item.pendingDisposal.has_value(), item.id != id(6)) << item.url.fileName().toStdString();
    EXPECT_EQ(ScreenshotFolder::trashNames(), (QStringList{QStringLiteral("Shot 1.png"), QStringLiteral("Shot 2.png")}));

    // Saved over by another program while Quillfern was not running.
    const QString changed = folder.url(QStringLiteral("Shot 4.png")).toLocalFile();
    ASSERT_TRUE(ScreenshotFolder::picture(64, 64).save(changed));
    beforeTrash = nullptr;
    ended = false;
    AppModel& next = restarted();

    EXPECT_EQ(ScreenshotFolder::trashNames(), (QStringList{QStringLiteral("Shot 1.png"), QStringLiteral("Shot 2.png"),
                                                           QStringLiteral("Shot 3.png"), QStringLiteral("Shot 5.png")}));
    ASSERT_EQ(next.items().size(), 2u);
    EXPECT_TRUE(QFile::exists(changed));
    EXPECT_FALSE(record(4)->pendingDisposal);
    EXPECT_EQ(record(4)->state, State::pending);
    EXPECT_TRUE(record(6));
    EXPECT_TRUE(shownError(Scope::inbox).contains(QStringLiteral("changed after you chose to throw")))
        << shownError(Scope::inbox).toStdString();
    EXPECT_EQ(onDisk(), next.items());
}

// A typed name is written on the record as it is asked for: a quit before its rename answers
// leaves it to the next start, which renames the file.
TEST_F(AppModelStepsUnderWayTest, ARenameNotAnsweredByTheQuitIsCarriedOutAtTheNextStart)
{
    AppModel& model = started({QStringLiteral("Shot.png")});
    model.renameItem(id(1), QStringLiteral("Receipt"), Scope::inbox);
    h.loop.runUntilIdle();
    ASSERT_EQ(h.runner.pendingCount(), 1) << "the rename waits for its worker";
    EXPECT_EQ(model.flushPendingSave(), std::nullopt);
    // The process ends with the rename still in the kernel's hands: it never happens.
    h.model.reset();
    ASSERT_TRUE(h.runner.dropNext());
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk().front().pendingName, QStringLiteral("Receipt"));

    restarted();
    ASSERT_TRUE(record(1));
    EXPECT_EQ(record(1)->url, folder.url(QStringLiteral("Receipt.png")));
    EXPECT_FALSE(record(1)->pendingName);
    EXPECT_TRUE(QFile::exists(folder.url(QStringLiteral("Receipt.png")).toLocalFile()));
    EXPECT_EQ(onDisk(), h.model->items());
}

} // namespace quillfern
