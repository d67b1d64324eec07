// The popup's decisions with an extracted window, and the replacement of a screenshot's image, on
// real files with the Trash under a temporary home.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "records/OperationError.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"
#include "support/SpawnInto.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <stdio.h>
#include <limits>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using State = ScreenshotItem::State;

// A screenshot with a blue window on grey.
QImage screen() { return ScreenshotFolder::screenWithWindow(); }

class AppModelPromptDecisionsTest : public ::testing::Test {
protected:
    // Writes the screenshot and a record holding old analysis fields, a capture kind and the
    // file's current identity, so that a replacement can be seen to clear or refresh each of them.
    AppModel& started(const QString& name = QStringLiteral("Shot.png"))
    {
        shot = folder.write(name, screen());
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(*FileIdentity::fromUrl(shot))
                                    .imageDescription(QStringLiteral("Old.")).suggestedName(QStringLiteral("old"))
                                    .recognizedText(QStringLiteral("old text")).captureKind(CaptureKind::display)
                                    .analysisFailure(AnalysisFailureCode::busy).analysisRetryable(true)});
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        // Refuses with EACCES while trashRefuses is set; otherwise the item really goes to the
        // Trash under the temporary home.
        h.fileOperations->onTrash = [this](const QUrl& url) -> std::optional<QUrl> {
            if (trashRefuses)
                throw FileSystemError{EACCES, url.toLocalFile()};
            return LiveFileOperations().trashItem(url);
        };
        // Fails with EIO only for a move out of a hidden ".quillfern-replacing-" file, and only
        // while finalMoveFails is set, so the last step of a replacement can fail while every
        // other move goes through.
        h.fileOperations->onMove = [this](const QUrl& from, const QUrl& to) {
            if (from.fileName().startsWith(QStringLiteral(".quillfern-replacing-")) && finalMoveFails)
                throw FileSystemError{EIO, to.toLocalFile()};
            LiveFileOperations().moveItem(from, to);
        };
        // Restoring goes through for real, so a failed replacement can put the original back from
        // the Trash.
        h.fileOperations->onRestore = [](const QUrl& trashed, const QUrl& to) { LiveFileOperations().restoreFromTrash(trashed, to); };
        AppModelDependencies d = h.dependencies();
        // The real identity function, so a record's identity can be compared with the file that is
        // actually on disk after a replacement.
        d.fileIdentity = &FileIdentity::fromUrl;
        // renameat2 with RENAME_EXCHANGE swaps two names in one folder in a single step. While
        // exchangeRefused is set it returns -1 with errno EINVAL, the result renameat2 gives where
        // the flag is unsupported.
        d.exchangeNames = [this](int folderFd, const char* a, const char* b) {
            if (exchangeRefused) {
                errno = EINVAL;
                return -1;
            }
            return ::renameat2(folderFd, a, folderFd, b, RENAME_EXCHANGE);
        };
        // Every scan finds the file's own image with one fully drawn window at (60, 40), 200 by
        // 100, which lies inside the 320 by 200 screenshot.
        d.scanWindows = [](const QUrl& url, std::stop_token) {
            return ImageOperations::WindowScan{QImage(url.toLocalFile()), {window()}};
        };
        // Start is followed by a settle so that startup work has finished before a test begins.
        h.make(std::move(d));
        h.model->start();
        h.settle();
        return *h.model;
    }
    static ImageOperations::DetectedWindow window()
    {
        ImageOperations::DetectedWindow w;
        w.frame = QRectF(60, 40, 200, 100);
        w.isFullyDrawn = true;
        return w;
    }
    void extract()
    {
        testing::spawnInto(h.loop, h.model->setWindowExtraction(true), &notice);
        h.settle();
        ASSERT_TRUE(h.model->promptWindowExtraction());
        ASSERT_FALSE(h.model->promptWindowExtraction()->phase.isDetecting());
    }
    // Dereferences the index without a check, so the record must still exist whenever this is
    // called.
    const ScreenshotItem& item() { return h.model->items()[*h.model->indexOfItem(id)]; }
    // The records as the store reads them back from disk, for comparison with the model's copy in
    // memory.
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }

    ScreenshotFolder folder;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    QUrl shot;
    bool trashRefuses = false;
    bool finalMoveFails = false;
    // As on file systems that cannot swap two names.
    bool exchangeRefused = false;
    std::optional<std::optional<PromptPreviewNotice>> notice;
};

TEST_F(AppModelPromptDecisionsTest, ReplacingTheImage)
{
    enum class Snapshot { current, renamedSince, unavailable };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Snapshot snapshot;
        QRectF crop;
        bool trashRefuses;
        bool finalMoveFails;
        std::optional<OperationError> operationError;
        bool fileSystemError;
        bool exchangeRefused = false;
    };
    const Case cases[] = {
        {"replaced", Snapshot::current, QRectF(60, 40, 200, 100), false, false, std::nullopt, false},
        {"a stale snapshot", Snapshot::renamedSince, QRectF(60, 40, 200, 100), false, false, OperationError::unreadable, false},
        {"an unavailable record", Snapshot::unavailable, QRectF(60, 40, 200, 100), false, false, OperationError::unreadable, false},
        {"an empty rectangle", Snapshot::current, QRectF(10, 10, 0, 5), false, false, OperationError::invalidCrop, false},
        {"NaN", Snapshot::current, QRectF(nan, 0, 10, 10), false, false, OperationError::invalidCrop, false},
        {"infinite", Snapshot::current, QRectF(0, 0, infinity, 10), false, false, OperationError::invalidCrop, false},
        {"outside the image", Snapshot::current, QRectF(300, 180, 50, 50), false, false, OperationError::invalidCrop, false},
        {"the Trash refuses", Snapshot::current, QRectF(60, 40, 200, 100), true, false, std::nullopt, true},
        {"replaced where names can't be swapped", Snapshot::current, QRectF(60, 40, 200, 100), false, false, std::nullopt, false, true},
        {"the Trash refuses where names can't be swapped", Snapshot::current, QRectF(60, 40, 200, 100), true, false, std::nullopt, true, true},
        {"the final move fails", Snapshot::current, QRectF(60, 40, 200, 100), false, true, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the model, empties the folder and starts afresh, so every case begins
        // with only Shot.png and the old record.
        h.model.reset();
        for (const QString& name : folder.names())
            QFile::remove(folder.url(name).toLocalFile());
        AppModel& model = started();
        // The original bytes are kept so that a failed case can be checked byte for byte against
        // them.
        const QByteArray original = [&] {
            QFile file(shot.toLocalFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QStringList trashBefore = ScreenshotFolder::trashNames();
        const std::vector<ScreenshotItem> savedBefore = onDisk();
        ScreenshotItem snapshot = item();
        // The snapshot names a URL the record no longer has, which the model treats as stale.
        if (c.snapshot == Snapshot::renamedSince)
            snapshot.url = folder.url(QStringLiteral("Earlier name.png"));
        if (c.snapshot == Snapshot::unavailable)
            model.setUnavailableItemIDs({id});
        trashRefuses = c.trashRefuses;
        finalMoveFails = c.finalMoveFails;
        exchangeRefused = c.exchangeRefused;

        bool threwOperation = false;
        bool threwFileSystem = false;
        try {
            // finish runs the task to its end and rethrows whatever it threw, so the catches below
            // see the replacement's failure.
            h.finish(model.replaceImage(snapshot, screen(), c.crop));
        } catch (const OperationError& error) {
            threwOperation = true;
            EXPECT_EQ(std::optional(error), c.operationError);
        } catch (const FileSystemError&) {
            threwFileSystem = true;
        }
        EXPECT_EQ(threwOperation, c.operationError.has_value());
        EXPECT_EQ(threwFileSystem, c.fileSystemError);
        // Never a hidden file left behind, and the screenshot always in its place.
        EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Shot.png")});
        const QImage now(shot.toLocalFile());
        // On any failure the file, the record in memory, the saved records, the Trash count and
        // its info entries all match their state before the call.
        if (c.operationError || c.fileSystemError) {
            QFile file(shot.toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), original);
            EXPECT_EQ(item().imageDescription, QStringLiteral("Old."));
            EXPECT_EQ(onDisk(), savedBefore);
            EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size());
            // Put back from the Trash, the screenshot leaves no description of itself there.
            EXPECT_EQ(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/info"))
                          .entryList(QDir::Files | QDir::Hidden).size(),
                      trashBefore.size());
            continue;
        }
        // The file now holds just the cropped window, whose top-left pixel is the window colour of
        // screen().
        EXPECT_EQ(now.size(), QSize(200, 100));
        EXPECT_EQ(now.pixelColor(0, 0), QColor(20, 60, 220));
        EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + 1);
        // Everything known about the old image goes; the record's place and decision stay.
        EXPECT_EQ(item().url, shot);
        EXPECT_EQ(item().state, State::pending);
        EXPECT_FALSE(item().imageDescription);
        EXPECT_FALSE(item().suggestedName);
        EXPECT_FALSE(item().recognizedText);
        EXPECT_FALSE(item().analysisFailure);
        EXPECT_FALSE(item().analysisRetryable);
        EXPECT_FALSE(item().captureKind);
        // The identity is recomputed for the new file, not kept from the original.
        EXPECT_EQ(item().fileIdentity, FileIdentity::fromUrl(shot));
        EXPECT_EQ(onDisk(), model.items());
    }
}

TEST_F(AppModelPromptDecisionsTest, TheWindowIsSavedInTheScreenshotsOwnFormat)
{
    started(QStringLiteral("Shot.jpg"));
    extract();
    h.finish(h.model->saveExtractedWindow(id));
    QImageReader reader(shot.toLocalFile());
    // A .jpg screenshot is rewritten as JPEG, and with the window's size.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(200, 100));
    EXPECT_FALSE(h.model->promptWindowExtraction());
}

TEST_F(AppModelPromptDecisionsTest, SavingTheWindowDoesNothingWithoutOneAndPassesFailuresOn)
{
    AppModel& model = started();
    // Without an extraction, saving leaves the full 320 by 200 image untouched.
    h.finish(model.saveExtractedWindow(id));
    EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(320, 200));

    extract();
    trashRefuses = true;
    // With the Trash refusing, the error passes out, the file keeps its size, and the extraction
    // stays so the save can be tried again.
    EXPECT_THROW(h.finish(model.saveExtractedWindow(id)), FileSystemError);
    EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(320, 200));
    EXPECT_TRUE(model.promptWindowExtraction());
}

// Keep with an extracted window: the file holds only the window, the original is in the Trash,
// and the name typed in the popup is given after the window is saved.
TEST_F(AppModelPromptDecisionsTest, KeepSavesTheWindowBeforeTheRename)
{
    AppModel& model = started();
    extract();
    const QStringList trashBefore = ScreenshotFolder::trashNames();
    model.keepFromPrompt(id, QStringLiteral("Window"));
    // The window is written first and the typed name given afterwards, so the one remaining file
    // is Window.png and the original is in the Trash.
    h.settle();

    const QUrl renamed = folder.url(QStringLiteral("Window.png"));
    EXPECT_EQ(item().url, renamed);
    EXPECT_EQ(item().state, State::permanent);
    EXPECT_EQ(QImage(renamed.toLocalFile()).size(), QSize(200, 100));
    EXPECT_EQ(ScreenshotFolder::trashNames().size(), trashBefore.size() + 1);
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Window.png")});
    EXPECT_FALSE(model.promptWindowExtraction());
    EXPECT_TRUE(model.promptQueue().empty());
    EXPECT_EQ(onDisk(), model.items());
}

TEST_F(AppModelPromptDecisionsTest, AWindowThatCantBeSavedStopsTheDecision)
{
    AppModel& model = started();
    extract();
    trashRefuses = true;
    // The window can't be saved because the Trash refuses, so the decision stops: the record stays
    // pending at its URL, still queued, with a prompt error.
    model.makeTemporaryFromPrompt(id, TemporaryDuration::oneMinute, QStringLiteral("Window"));
    h.settle();
    ASSERT_TRUE(model.promptError());
    EXPECT_EQ(model.promptError()->title, QString::fromUtf8("Couldn’t Save the Window"));
    EXPECT_EQ(model.promptError()->message,
              QString::fromUtf8("Permission denied. The screenshot hasn’t changed. Try again, or turn off Extract Window "
                                "to decide on the whole screenshot."));
    EXPECT_EQ(item().state, State::pending);
    EXPECT_EQ(item().url, shot);
    EXPECT_EQ(model.promptQueue(), std::vector<QUuid>{id});
}

TEST_F(AppModelPromptDecisionsTest, DecisionsWaitWhileTheWindowScanRuns)
{
    AppModel& model = started();
    testing::spawnInto(h.loop, model.setWindowExtraction(true), &notice);
    // Runs only the event loop, which leaves the scan in its detecting phase, as the assert below
    // confirms.
    h.loop.runUntilIdle();
    ASSERT_TRUE(model.promptWindowExtraction()->phase.isDetecting());
    // Counts willChange signals while both decisions are tried; zero means neither decision
    // reached the records.
    const int changes = [&] {
        int count = 0;
        const auto connection = QObject::connect(&model, &AppModel::willChange, [&] { ++count; });
        model.keepFromPrompt(id, QStringLiteral("Kept"));
        model.makeTemporaryFromPrompt(id, TemporaryDuration::oneMinute, QString());
        QObject::disconnect(connection);
        return count;
    }();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.promptError());
    EXPECT_EQ(item().state, State::pending);
}

// Extract Text waiting for its recognition when the image is replaced: the text read, if any, is
// the old image's and is not stored.
TEST_F(AppModelPromptDecisionsTest, ExtractTextAcrossAReplacementStoresNothing)
{
    AppModel& model = started();
    ScreenshotItem untouched = item();
    // The text is cleared so that Extract Text has work to do; the fake analyzer is primed to read
    // "old words" from the shot.
    untouched.recognizedText.reset();
    model.setItem(0, untouched);
    h.analyzer->texts.insert(shot, QStringLiteral("old words"));
    spawn(h.loop, model.extractText(id));
    h.loop.runUntilIdle();
    // One recognition job is waiting on the runner when the image is replaced; once it finishes,
    // no text is stored for the new image.
    ASSERT_EQ(h.runner.pendingCount(), 1);
    h.finish(model.replaceImage(item(), screen(), QRectF(60, 40, 200, 100)));
    EXPECT_FALSE(item().recognizedText);
}

} // namespace
} // namespace quillfern
