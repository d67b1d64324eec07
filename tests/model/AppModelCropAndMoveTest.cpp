// A crop saved as a new screenshot, Move and Rename, and the drag payload, on real files.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "records/OperationError.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScopedMount.h"
#include "support/SpawnInto.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScopedMount;
using testing::spawnOutcome;
using testing::TaskOutcome;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

// The fixture pairs a ScreenshotFolder on disk with a harness. started() writes one 80×60 picture
// and one record for it, with its real file identity and an expiration far in the future, then
// starts the model over the folder.
class AppModelCropAndMoveTest : public ::testing::Test {
protected:
    AppModel& started(const QString& name = QStringLiteral("Shot.png"), State state = State::pending)
    {
        shot = folder.write(name, ScreenshotFolder::picture(80, 60));
        h.records.writeRecords({RecordBuilder().id(id).url(shot).state(state).fileIdentity(*FileIdentity::fromUrl(shot))
                                    .expiresAt(Date::fromUnixSeconds(1e10))});
        return folder.startModel(h);
    }
    // Precondition: the record must still be in the model, since the index is dereferenced without
    // a check.
    const ScreenshotItem& item() { return h.model->items()[*h.model->indexOfItem(id)]; }
    // Reads the records back from the store, so tests can compare what was persisted with what the
    // model holds.
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    // `shot` stays empty until started() writes the picture.
    ScreenshotFolder folder;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    QUrl shot;
};

// Two identical crops of a .jpg source: the first takes "Shot 1 Crop.png", and the second finds
// that name taken and becomes "Shot 1 Crop (1).png". Both are PNG although the source is .jpg.
TEST_F(AppModelCropAndMoveTest, ACropBecomesANewSavedScreenshotNamedAfterItsSource)
{
    AppModel& model = started(QStringLiteral("Shot 1.jpg"));
    const ScreenshotItem source = item();
    const QImage image = ScreenshotFolder::picture(80, 60, Qt::green);

    h.finish(model.saveCropAsNew(source, image, QRectF(10, 10, 30, 20)));
    h.finish(model.saveCropAsNew(source, image, QRectF(10, 10, 30, 20)));

    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral("Shot 1 Crop (1).png"), QStringLiteral("Shot 1 Crop.png"),
                                           QStringLiteral("Shot 1.jpg")}));
    // The source plus two crops; items()[0] is the second crop, the newest.
    ASSERT_EQ(model.items().size(), 3u);
    const ScreenshotItem& crop = model.items()[0];
    EXPECT_EQ(crop.url, folder.url(QStringLiteral("Shot 1 Crop (1).png")));
    EXPECT_EQ(crop.state, State::permanent);
    EXPECT_EQ(crop.sourceItemID, id);
    EXPECT_FALSE(crop.expiresAt);
    EXPECT_FALSE(crop.imageDescription);
    EXPECT_FALSE(crop.recognizedText);
    // It is created at the harness clock's now, with no expiry and with no description or text
    // carried from the source.
    EXPECT_EQ(crop.createdAt, h.clock.now());
    EXPECT_EQ(crop.fileIdentity, FileIdentity::fromUrl(crop.url));
    EXPECT_TRUE(crop.fileBookmark);
    // The new crop becomes the only selection, while the popup queue still holds only the source.
    EXPECT_EQ(model.selectedItemIDs(), QSet<QUuid>{crop.id});
    // The file holds just the 30×20 rectangle, not the whole picture.
    EXPECT_EQ(QImage(crop.url.toLocalFile()).size(), QSize(30, 20));
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{id});
    EXPECT_EQ(onDisk(), model.items());
}

// Two failures are tested: a rectangle starting at (70,50), 40 wide and 40 tall, runs past the
// 80×60 picture; and a crop is attempted with no watch folder set. Neither may leave a file or a
// record.
TEST_F(AppModelCropAndMoveTest, ACropThatCantBeMadeWritesNothing)
{
    AppModel& model = started();
    const ScreenshotItem source = item();
    EXPECT_THROW(h.finish(model.saveCropAsNew(source, ScreenshotFolder::picture(80, 60), QRectF(70, 50, 40, 40))), OperationError);
    model.setWatchFolderURL(std::nullopt);
    // try/catch instead of EXPECT_THROW, so the exact error value can be compared.
    try {
        h.finish(model.saveCropAsNew(source, ScreenshotFolder::picture(80, 60), QRectF(0, 0, 10, 10)));
        ADD_FAILURE() << "no folder to save in";
    } catch (const OperationError& error) {
        EXPECT_EQ(error, OperationError::noScreenshotFolder);
    }
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Shot.png")});
    EXPECT_EQ(model.items().size(), 1u);
}

// Each case answers the save panel a different way and checks the file, the record and any Inbox
// error. The fixture is reused, so each run resets the model and empties the folder first.
TEST_F(AppModelCropAndMoveTest, MoveAndRename)
{
    enum class Answer { elsewhere, samePlace, taken, cancelled };
    struct Case {
        const char* name;
        State state;
        Answer answer;
        bool moved;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"elsewhere", State::pending, Answer::elsewhere, true, std::nullopt},
        {"a Temporary one elsewhere", State::temporary, Answer::elsewhere, true, std::nullopt},
        {"the same place and name", State::pending, Answer::samePlace, false, std::nullopt},
        {"onto a file", State::pending, Answer::taken, false,
         QStringLiteral("A file already exists with that name. Choose a different name to avoid replacing it.")},
        {"cancelled", State::pending, Answer::cancelled, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        for (const QString& name : folder.names())
            QFile::remove(folder.url(name).toLocalFile());
        // A new temporary directory for each case, removed when the iteration ends.
        QTemporaryDir elsewhere;
        AppModel& model = started(QStringLiteral("Shot.png"), c.state);
        // Taken.png is written every time, so the "onto a file" case has something to collide
        // with; every case checks it is never overwritten.
        writeAll(folder.url(QStringLiteral("Taken.png")).toLocalFile(), "keep me");
        const QUrl destination = c.answer == Answer::elsewhere ? QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")))
            : c.answer == Answer::samePlace                    ? shot
            : c.answer == Answer::taken                        ? folder.url(QStringLiteral("Taken.png"))
                                                               : QUrl();
        // A cancelled panel answers nullopt; every other case answers with the chosen URL.
        h.savePanel->answer = c.answer == Answer::cancelled ? std::nullopt : std::optional(destination);
        // While the panel is open the screenshot is held: the Trash refuses it.
        bool heldWhileOpen = false;
        // Runs while the panel is open: a trash request made then must be answered inUse, and the
        // id must be protected.
        h.savePanel->onRun = [&](const SavePanel::Request&) {
            std::optional<AppModel::TrashOutcome> outcome;
            model.disposeFile(item(), false, [&](AppModel::TrashOutcome answer) { outcome = answer; });
            heldWhileOpen = model.protectedItems().contains(id) && outcome == AppModel::TrashOutcome::inUse;
        };
        const std::vector<ScreenshotItem> savedBefore = onDisk();

        model.moveAndRename(id);
        h.settle();

        EXPECT_TRUE(heldWhileOpen);
        EXPECT_FALSE(model.protectedItems().contains(id));
        ASSERT_EQ(h.savePanel->requests.size(), 1u);
        const SavePanel::Request& request = h.savePanel->requests[0];
        EXPECT_EQ(request.title, QStringLiteral("Move and Rename Screenshot"));
        EXPECT_EQ(request.prompt, QStringLiteral("Move"));
        EXPECT_EQ(request.message, QStringLiteral("The screenshot will be kept permanently at the location you choose."));
        EXPECT_EQ(request.allowedContentTypes, QStringList{QStringLiteral("image/png")});
        EXPECT_EQ(request.name, QStringLiteral("Shot.png"));
        EXPECT_EQ(request.directory, QUrl::fromLocalFile(folder.path));
        // Cleared so that the next case's single request is counted alone.
        h.savePanel->requests.clear();

        EXPECT_EQ(readAll(folder.url(QStringLiteral("Taken.png")).toLocalFile()), QByteArray("keep me"));
        EXPECT_EQ(model.inboxError().has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Move Screenshot"));
            EXPECT_EQ(model.inboxError()->message, *c.error);
        }
        // An error or a cancel leaves the URL, the state and the persisted records as they were.
        if (c.error || c.answer == Answer::cancelled) {
            EXPECT_EQ(item().url, shot);
            EXPECT_EQ(item().state, c.state);
            EXPECT_EQ(onDisk(), savedBefore);
            continue;
        }
        // The same-place case reaches here too: its URL is unchanged and its file stays (moved is
        // false), yet it is still made permanent.
        EXPECT_EQ(item().url, destination);
        EXPECT_TRUE(QFile::exists(destination.toLocalFile()));
        EXPECT_EQ(QFile::exists(shot.toLocalFile()), !c.moved);
        EXPECT_EQ(item().state, State::permanent);
        EXPECT_FALSE(item().expiresAt);
        // Once the record is permanent, its expiration leaves the scheduler and the record leaves
        // the popup queue.
        EXPECT_FALSE(model.expirationScheduler().expirations.contains(id));
        EXPECT_TRUE(model.promptQueue().empty());
        EXPECT_EQ(onDisk(), model.items());
    }
}

// Worked: "Receipt" gets .png added, "Receipt.jpg" has its extension replaced by .png, and
// "Receipt.v2" keeps .v2 with .png after it. Only that one file appears in the destination.
TEST_F(AppModelCropAndMoveTest, MoveAndRenameKeepsTheFilesExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Receipt", "Receipt.png"}, {"Receipt.jpg", "Receipt.png"}, {"Receipt.v2", "Receipt.v2.png"}};
    for (const auto& [typed, kept] : cases) {
        SCOPED_TRACE(typed);
        h.model.reset();
        for (const QString& name : folder.names())
            QFile::remove(folder.url(name).toLocalFile());
        AppModel& model = started();
        QTemporaryDir elsewhere;
        h.savePanel->answer = QUrl::fromLocalFile(elsewhere.filePath(QString::fromUtf8(typed)));
        model.moveAndRename(id);
        h.settle();
        EXPECT_EQ(item().url, QUrl::fromLocalFile(elsewhere.filePath(QString::fromUtf8(kept))));
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(kept)});
    }
}

// The panel's callback removes the record before it answers, so the chosen place has nothing to
// move.
TEST_F(AppModelCropAndMoveTest, ARecordRemovedWhileThePanelIsOpenIsNotMoved)
{
    AppModel& model = started();
    QTemporaryDir elsewhere;
    h.savePanel->answer = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")));
    h.savePanel->onRun = [&](const SavePanel::Request&) { model.removeRecords({id}); };
    model.moveAndRename(id);
    h.settle();
    // The file stays where it was, nothing reaches the destination, and the hold is released.
    EXPECT_FALSE(model.indexOfItem(id));
    EXPECT_TRUE(QFile::exists(shot.toLocalFile()));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_FALSE(model.protectedItems().contains(id));
    // The place was chosen for nothing: the person is told the screenshot is gone.
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Move Screenshot"));
    EXPECT_TRUE(model.inboxError()->message.startsWith(QString::fromUtf8("“Shot.png” is no longer in the Inbox")))
        << model.inboxError()->message.toStdString();

    // Cancelled, the panel says nothing, whatever happened meanwhile.
    h.model.reset();
    // Second half: a fresh model, the same removal while the panel is open, but a cancelled
    // answer.
    AppModel& again = started();
    h.savePanel->answer = std::nullopt;
    h.savePanel->onRun = [&](const SavePanel::Request&) { again.removeRecords({id}); };
    again.moveAndRename(id);
    h.settle();
    EXPECT_FALSE(again.inboxError());
}

// Making the bookmark throws. The move still makes the record permanent, and the Inbox reports
// that access wasn't saved.
TEST_F(AppModelCropAndMoveTest, AMoveWhoseAccessCantBeKeptSaysSo)
{
    AppModel& model = started();
    QTemporaryDir elsewhere;
    h.securityScope->onMakeBookmark = [](const QUrl& url) { throw FileSystemError{EACCES, url.toLocalFile()}; };
    h.finish(model.moveScreenshot(item(), QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")))));
    EXPECT_EQ(item().state, State::permanent);
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QStringLiteral("Access Not Saved"));
}

// The new file's bookmark is made in the step that wrote it, on the runner: the window's thread
// never makes one, and the record takes it when the step is done.
TEST_F(AppModelCropAndMoveTest, TheBookmarkOfAMovedOrCroppedFileIsMadeInItsOwnStep)
{
    // One destination is shared by both cases, so the moved file is removed at the end of each
    // iteration.
    QTemporaryDir elsewhere;
    const QUrl destination = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("Moved.png")));
    const std::pair<const char*, bool> cases[] = {{"moved", true}, {"cropped", false}};
    for (const auto& [name, moves] : cases) {
        SCOPED_TRACE(name);
        h.model.reset();
        for (const QString& file : folder.names())
            QFile::remove(folder.url(file).toLocalFile());
        AppModel& model = started();
        const ScreenshotItem source = item();
        TaskOutcome outcome;
        // spawnOutcome records whether the task ended and whether it failed; runUntilIdle stops
        // once the work is waiting on the runner.
        const TaskHandle step = spawnOutcome(
            h.loop, moves ? model.moveScreenshot(source, destination)
                          : model.saveCropAsNew(source, ScreenshotFolder::picture(80, 60), QRectF(0, 0, 20, 20)),
            &outcome);
        h.loop.runUntilIdle();
        // Exactly one step is queued on the runner: the one that writes the file.
        ASSERT_EQ(h.runner.pendingCount(), 1);
        const int made = h.securityScope->bookmarksMade;

        // Running that single step makes the one bookmark, and the settle below must not make
        // another.
        h.runner.runNext();
        EXPECT_EQ(h.securityScope->bookmarksMade, made + 1) << "made beside the file, on the runner";
        h.settle();

        ASSERT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(h.securityScope->bookmarksMade, made + 1) << "and not once more";
        // The written record is the first item; a crop with the default name lands at "Shot
        // Crop.png".
        const ScreenshotItem& written = model.items().front();
        EXPECT_EQ(written.url, moves ? destination : folder.url(QStringLiteral("Shot Crop.png")));
        EXPECT_EQ(written.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(written.url));
        EXPECT_FALSE(model.inboxError());
        EXPECT_EQ(onDisk(), model.items());
        QFile::remove(destination.toLocalFile());
    }
}

// A move to another file system (a tmpfs mounted for the test) is a copy of every byte: it runs
// on the runner, never on the window's thread; the file found from now on has a new identity,
// which the record must carry; a file already there is never replaced; and a record that came to
// follow another file while the copy ran is left as it is.
TEST_F(AppModelCropAndMoveTest, AMoveToAnotherFileSystemCopiesOnAWorker)
{
    // With nothing, the move runs normally; destinationTaken puts a file at the destination first;
    // recordFollowsAnother changes the record's identity while the copy waits.
    enum class Meanwhile { nothing, destinationTaken, recordFollowsAnother };
    const std::pair<const char*, Meanwhile> cases[] = {{"moved", Meanwhile::nothing},
                                                       {"onto a file", Meanwhile::destinationTaken},
                                                       {"following another file meanwhile", Meanwhile::recordFollowsAnother}};
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    // When the mount is refused, the test is skipped rather than failed, with the reason given.
    const ScopedMount disk = ScopedMount::tmpfs(mountPoint.path());
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs was refused: " << disk.error().toStdString();
    for (const auto& [name, meanwhile] : cases) {
        SCOPED_TRACE(name);
        h.model.reset();
        for (const QString& file : folder.names())
            QFile::remove(folder.url(file).toLocalFile());
        // The mount is emptied between cases so a Moved.png left by an earlier case can't make the
        // destination taken.
        QDir(mountPoint.path()).removeRecursively();
        AppModel& model = started();
        const std::optional<FileIdentity> before = item().fileIdentity;
        const QByteArray bytes = readAll(shot.toLocalFile());
        const QUrl destination = QUrl::fromLocalFile(mountPoint.filePath(QStringLiteral("Moved.png")));
        if (meanwhile == Meanwhile::destinationTaken)
            writeAll(destination.toLocalFile(), "keep me");

        TaskOutcome outcome;
        const TaskHandle move = spawnOutcome(h.loop, model.moveScreenshot(item(), destination), &outcome);
        // Running until idle stops with the copy queued on the runner, so the checks below see the
        // state mid-move.
        h.loop.runUntilIdle();
        // The copy waits for the runner: nothing has moved yet, and the record is held.
        EXPECT_TRUE(QFile::exists(shot.toLocalFile()));
        EXPECT_EQ(item().url, shot);
        EXPECT_TRUE(model.protectedItems().contains(id));
        if (meanwhile == Meanwhile::recordFollowsAnother) {
            // The record now names a different identity, so by the time the copy ends it no longer
            // follows the file being moved.
            ScreenshotItem other = item();
            other.fileIdentity = FileIdentity{QStringLiteral("another"), 7, Date::fromUnixSeconds(2), 3};
            model.setItem(*model.indexOfItem(id), other);
        }
        h.settle();

        ASSERT_TRUE(outcome.ended);
        EXPECT_FALSE(model.protectedItems().contains(id));
        // A file already at the destination fails the task and leaves both files and the record
        // untouched.
        if (meanwhile == Meanwhile::destinationTaken) {
            EXPECT_TRUE(outcome.failure);
            EXPECT_EQ(readAll(destination.toLocalFile()), QByteArray("keep me"));
            EXPECT_EQ(readAll(shot.toLocalFile()), bytes);
            EXPECT_EQ(item().url, shot);
            EXPECT_EQ(item().fileIdentity, before);
            continue;
        }
        EXPECT_FALSE(outcome.failure);
        if (meanwhile == Meanwhile::recordFollowsAnother) {
            // The file moved; the record does not follow a file that is no longer its own.
            EXPECT_EQ(readAll(destination.toLocalFile()), bytes);
            EXPECT_EQ(item().url, shot);
            EXPECT_EQ(item().state, State::pending);
            continue;
        }
        ASSERT_EQ(item().url, destination);
        EXPECT_EQ(readAll(destination.toLocalFile()), bytes);
        EXPECT_FALSE(QFile::exists(shot.toLocalFile()));
        // After a copy to another file system, the identity is read from the destination and
        // differs from the one before.
        EXPECT_EQ(item().fileIdentity, FileIdentity::fromUrl(destination));
        EXPECT_NE(item().fileIdentity, before);
        EXPECT_EQ(item().state, State::permanent);
        EXPECT_EQ(onDisk(), model.items());
    }
}

// An evicted record still carries its file in a drag; an unavailable one does not, nor does an id
// the model lacks.
TEST_F(AppModelCropAndMoveTest, TheDragCarriesTheFileWhenItCanBeReached)
{
    AppModel& model = started();
    EXPECT_EQ(model.fileTransfer(id), ScreenshotFileTransfer{shot});
    model.setEvictedItemIDs({id});
    EXPECT_EQ(model.fileTransfer(id), ScreenshotFileTransfer{shot});
    model.setUnavailableItemIDs({id});
    EXPECT_FALSE(model.fileTransfer(id));
    EXPECT_FALSE(model.fileTransfer(RecordBuilder::uuid(9)));
}

// moveErrorMessage turns an exception into Inbox text, with one message for a taken destination
// and another for EACCES.
TEST(AppModelMoveErrorMessage, NamesTheReason)
{
    EXPECT_EQ(AppModel::moveErrorMessage(std::make_exception_ptr(OperationError::destinationExists)),
              QStringLiteral("A file already exists with that name. Choose a different name to avoid replacing it."));
    EXPECT_EQ(AppModel::moveErrorMessage(std::make_exception_ptr(FileSystemError{EACCES, QStringLiteral("/x")})),
              QString::fromUtf8("Permission denied. The screenshot wasn’t moved. Choose a different folder or name, then try again."));
}

} // namespace
} // namespace quillfern
