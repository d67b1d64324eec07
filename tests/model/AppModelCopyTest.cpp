// Copy and Copy Text on a recording clipboard.

#include "model/AppModel.h"

#include "imaging/ScreenshotPasteboardItem.h"
#include "support/ClipboardTexts.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotFolder.h"
#include "support/SpawnInto.h"

#include <QFile>
#include <QImage>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordingPasteboard;
using testing::ScreenshotFolder;
using Kind = RecordingPasteboard::Write::Kind;
using Notice = std::optional<PromptPreviewNotice>;
using testing::kImageRefused;
using testing::kTextRefused;

// Each test gets a model started over one recorded screenshot, Shot.png, with id uuid(1). The copy
// calls are given clipboard, or pasteboard for Copy Text, and checked through pasteboard's
// recorded writes and clear count and the harness announcer.
class AppModelCopyTest : public ::testing::Test {
protected:
    // Writes an 80×60 Shot.png, stores one record naming it, presets quillfern.analyze to false,
    // swaps in a window scan, then makes, starts and settles the model. Callers reset h.model
    // first when they loop, so each call builds a new model over a freshly written file.
    AppModel& started()
    {
        shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(80, 60));
        h.records.writeRecords({RecordBuilder().id(id).url(shot)});
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        AppModelDependencies d = h.dependencies();
        // The scan ignores the URL and stop token and always returns a red 80×60 image with one
        // window at (10,10) sized 40×30. A window copy is therefore a 40×30 PNG whose first pixel
        // is red.
        d.scanWindows = [](const QUrl&, std::stop_token) {
            ImageOperations::DetectedWindow w;
            w.frame = QRectF(10, 10, 40, 30);
            return ImageOperations::WindowScan{ScreenshotFolder::picture(80, 60, Qt::red), {w}};
        };
        h.make(std::move(d));
        h.model->start();
        h.settle();
        return *h.model;
    }
    // Turns window extraction on and lets the scan finish, discarding its notice. A later copy
    // from the popup then works on the cut-out window, not the whole file.
    void extract()
    {
        std::optional<Notice> notice;
        testing::spawnInto(h.loop, h.model->setWindowExtraction(true), &notice);
        h.settle();
        ASSERT_TRUE(h.model->promptWindowExtraction() && h.model->promptWindowExtraction()->phase.crop());
    }
    // The outer optional is filled by spawnInto when the call delivers. The inner one is the
    // notice itself, empty when Copy Text gives none.
    std::optional<Notice> copyText()
    {
        std::optional<Notice> notice;
        testing::spawnInto(h.loop, h.model->copyTextFromPrompt(id, pasteboard), &notice);
        h.settle();
        return notice;
    }
    // Looks the record up by id on each call, so it follows setItem and reloads. It dereferences
    // indexOfItem, so the record must still exist.
    const ScreenshotItem& item() { return h.model->items()[*h.model->indexOfItem(id)]; }

    ScreenshotFolder folder;
    ModelHarness h;
    std::shared_ptr<RecordingPasteboard> clipboard = std::make_shared<RecordingPasteboard>();
    // The reference aliases the object behind clipboard, so assigning a fresh RecordingPasteboard
    // through it resets the writes, clear count and refusal flag that the model sees through the
    // same shared pointer, without replacing that pointer.
    RecordingPasteboard& pasteboard = *clipboard;
    const QUuid id = RecordBuilder::uuid(1);
    // Empty until the first started(). The copy loop relies on that to skip the first removal.
    QUrl shot;
};

// Each case restarts the model on a readable file, spoils one thing, and calls copyScreenshot.
// started is that call's return. copied says whether exactly one image item reaches the clipboard.
TEST_F(AppModelCopyTest, CopyingAScreenshot)
{
    enum class FileState { readable, unavailable, evicted, missingFile, fifo, deviceLink, emptyFile, notAnImage, hugeSparse, refused, goneWhileRead, notTracked };
    struct Case {
        const char* name;
        FileState state;
        bool started;
        bool copied;
        QString message;
    };
    // Shared by every case where the file itself fails to read, from a missing file to a 3 GiB
    // sparse one, so all of them read the same to the person.
    const QString unreadable =
        QString::fromUtf8("“Shot.png” couldn’t be read, so nothing was copied. Check that the file is still in its folder, then try again.");
    const Case cases[] = {
        {"its file", FileState::readable, true, true, {}},
        {"unavailable", FileState::unavailable, false, false,
         QString::fromUtf8("“Shot.png” can’t be found, or Quillfern doesn’t have access to its folder. Nothing was copied. "
                           "Choose the screenshot folder again in Settings, then try again.")},
        {"evicted", FileState::evicted, false, false,
         QString::fromUtf8("The image in “Shot.png” isn’t on this computer, so nothing was copied. Choose Download, or open "
                           "it in the file manager, then try again.")},
        {"its file gone", FileState::missingFile, true, false, unreadable},
        // Neither may hold the program: a pipe nobody writes to, a device that never ends.
        {"a FIFO at its path", FileState::fifo, true, false, unreadable},
        {"a link to /dev/zero at its path", FileState::deviceLink, true, false, unreadable},
        {"an empty file", FileState::emptyFile, true, false, unreadable},
        // Bytes that are no image never reach the clipboard under an image type.
        {"a file that is no image", FileState::notAnImage, true, false, unreadable},
        // Refused by its size before any of it is read.
        {"a sparse file larger than any image", FileState::hugeSparse, true, false, unreadable},
        // The file was read: the refusal is the clipboard's, not the file's.
        {"the clipboard refuses", FileState::refused, true, false, kImageRefused},
        {"the record removed while its file is read", FileState::goneWhileRead, true, false, {}},
        {"no record", FileState::notTracked, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's model, with its unavailable and evicted sets and its error,
        // before the next one is built.
        h.model.reset();
        pasteboard = RecordingPasteboard();
        // What the last case left at the path goes first: writing into a FIFO would wait for a reader.
        if (!shot.isEmpty())
            QFile::remove(shot.toLocalFile());
        // This rewrites Shot.png, so every case starts from a readable PNG before its own change.
        AppModel& model = started();
        // Clears what the start announced, so only the copy's announcements are counted.
        h.announcer.announcements.clear();
        QUuid copiedID = id;
        const QString path = shot.toLocalFile();
        switch (c.state) {
        case FileState::readable:
        // The file stays readable here. The record is removed only after the read has begun,
        // further down.
        case FileState::goneWhileRead:
            break;
        case FileState::unavailable:
            model.setUnavailableItemIDs({id});
            break;
        case FileState::evicted:
            model.setEvictedItemIDs({id});
            break;
        case FileState::missingFile:
            QFile::remove(path);
            break;
        case FileState::fifo:
            ASSERT_TRUE(QFile::remove(path));
            // A named pipe with no writer: opening it to read would block, so the case checks the
            // copy never waits on it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case FileState::deviceLink:
            ASSERT_TRUE(QFile::remove(path));
            // On Unix QFile::link makes a symbolic link. A read that followed it would never reach
            // an end of file.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case FileState::emptyFile:
            ASSERT_TRUE(QFile(path).resize(0));
            break;
        case FileState::notAnImage: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
            break;
        }
        case FileState::hugeSparse:
            // 3 << 30 is 3,221,225,472 bytes. resize extends the file without writing any of it.
            ASSERT_TRUE(QFile(path).resize(std::int64_t(3) << 30));
            break;
        case FileState::refused:
            pasteboard.refuses = true;
            break;
        case FileState::notTracked:
            // uuid(9) has no record, so copyScreenshot returns false and neither writes, reports
            // nor announces.
            copiedID = RecordBuilder::uuid(9);
            break;
        }
        EXPECT_EQ(model.copyScreenshot(copiedID, clipboard, AppModel::ErrorScope::inbox), c.started);
        // Nothing is written or said before the file was read on a worker.
        h.loop.runUntilIdle();
        EXPECT_EQ(pasteboard.clearCount, 0);
        EXPECT_TRUE(h.announcer.texts().isEmpty());
        // Removed between the worker's start and its result. The case expects no error, no clear
        // and no write: a result for a record that is gone is dropped.
        if (c.state == FileState::goneWhileRead)
            model.removeRecords({id});
        h.settle();

        // Only the cases with a message show an error. goneWhileRead and notTracked end silently.
        EXPECT_EQ(model.inboxError().has_value(), !c.message.isEmpty());
        if (model.inboxError()) {
            EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Copy Screenshot"));
            EXPECT_EQ(model.inboxError()->message, c.message);
        }
        // Nothing on the clipboard changes before the one write.
        EXPECT_EQ(pasteboard.clearCount, c.state == FileState::readable || c.state == FileState::refused ? 1 : 0);
        if (!c.copied) {
            EXPECT_TRUE(pasteboard.writes.empty());
            EXPECT_TRUE(h.announcer.texts().isEmpty());
            continue;
        }
        ASSERT_EQ(pasteboard.writes.size(), 1u);
        ASSERT_EQ(pasteboard.writes[0].kind, Kind::item);
        // The written item is a ScreenshotPasteboardItem, which carries the file's URL, its type
        // and its bytes.
        auto* written = dynamic_cast<ScreenshotPasteboardItem*>(pasteboard.writes[0].item.get());
        ASSERT_TRUE(written);
        EXPECT_EQ(written->url(), shot);
        EXPECT_EQ(written->contentType(), QStringLiteral("image/png"));
        // Compared with the file as it is on disk now, so the clipboard holds the whole file byte
        // for byte.
        EXPECT_EQ(written->data(), [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        EXPECT_EQ(h.announcer.texts(), QStringList{QStringLiteral("Screenshot copied.")});
    }
}

TEST_F(AppModelCopyTest, ThePopupCopiesTheExtractedWindowAsPng)
{
    AppModel& model = started();
    extract();
    // Returns true: the copy has only been started here.
    EXPECT_TRUE(model.copyFromPrompt(item(), clipboard));
    // The window is cut out and encoded on a worker: nothing is written or said before.
    h.loop.runUntilIdle();
    EXPECT_EQ(pasteboard.clearCount, 0);
    EXPECT_TRUE(pasteboard.writes.empty());
    h.settle();
    ASSERT_EQ(pasteboard.writes.size(), 1u);
    ASSERT_EQ(pasteboard.writes[0].kind, Kind::png);
    // Decoding the PNG back shows which pixels were copied. The size matches the scan's frame and
    // the colour matches its red image, not the file on disk.
    const QImage window = QImage::fromData(pasteboard.writes[0].png, "PNG");
    EXPECT_EQ(window.size(), QSize(40, 30));
    EXPECT_EQ(window.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(h.announcer.texts().back(), QStringLiteral("Window copied."));

    // A clipboard that refuses it is no copy, and says that it refused.
    pasteboard.refuses = true;
    // Still true: the refusal only becomes known once the worker's result comes back. It is then
    // shown as the popup's error.
    EXPECT_TRUE(model.copyFromPrompt(item(), clipboard));
    h.settle();
    ASSERT_TRUE(model.promptError());
    EXPECT_EQ(model.promptError()->title, QString::fromUtf8("Couldn’t Copy Screenshot"));
    EXPECT_EQ(model.promptError()->message, kImageRefused);
}

// Extraction is switched on but the loop only runs until idle, so the scan is still running. Copy
// returns false without clearing anything or reporting an error, and Copy Text delivers with no
// notice.
TEST_F(AppModelCopyTest, ThePopupCopiesNothingWhileTheWindowScanRuns)
{
    AppModel& model = started();
    std::optional<Notice> notice;
    testing::spawnInto(h.loop, model.setWindowExtraction(true), &notice);
    h.loop.runUntilIdle();
    EXPECT_FALSE(model.copyFromPrompt(item(), clipboard));
    EXPECT_EQ(pasteboard.clearCount, 0);
    EXPECT_FALSE(model.promptError());
    EXPECT_FALSE(copyText()->has_value());
}

// stored is preset on the record, recognized is what the analyzer returns for the file, and
// windowText is its answer for a cut-out window. copied is the clipboard text expected and
// storedAfter the record's text afterwards. For example "stored empty" keeps its empty text and
// never takes the recognized one, giving noText.
TEST_F(AppModelCopyTest, CopyText)
{
    enum class Setup { none, unavailable, evicted, window, fileReplaced, refused };
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> recognized;
        std::optional<QString> windowText;
        Setup setup;
        Notice notice;
        std::optional<QString> copied;
        std::optional<QString> storedAfter;
    };
    // The leading spaces and newline are kept: the cases expect this exact string copied and
    // stored, untrimmed.
    const QString text = QStringLiteral("  Total 42\n");
    const Case cases[] = {
        {"recognized and stored", std::nullopt, text, std::nullopt, Setup::none, PromptPreviewNotice::textCopied, text, text},
        {"stored already", QStringLiteral("Kept"), std::nullopt, std::nullopt, Setup::none, PromptPreviewNotice::textCopied,
         QStringLiteral("Kept"), QStringLiteral("Kept")},
        {"stored empty", QString(), text, std::nullopt, Setup::none, PromptPreviewNotice::noText, std::nullopt, QString()},
        {"no text", std::nullopt, std::nullopt, std::nullopt, Setup::none, PromptPreviewNotice::noText, std::nullopt, std::nullopt},
        {"only whitespace", std::nullopt, QStringLiteral(" \n\t "), std::nullopt, Setup::none, PromptPreviewNotice::noText,
         std::nullopt, QStringLiteral(" \n\t ")},
        {"unavailable", std::nullopt, text, std::nullopt, Setup::unavailable, std::nullopt, std::nullopt, std::nullopt},
        {"evicted", std::nullopt, text, std::nullopt, Setup::evicted, std::nullopt, std::nullopt, std::nullopt},
        {"the window's text is never stored", std::nullopt, text, QStringLiteral("Window words"), Setup::window,
         PromptPreviewNotice::textCopied, QStringLiteral("Window words"), std::nullopt},
        {"the file replaced while read", std::nullopt, text, std::nullopt, Setup::fileReplaced, std::nullopt, std::nullopt,
         std::nullopt},
        {"the clipboard refuses", std::nullopt, text, std::nullopt, Setup::refused, std::nullopt, std::nullopt, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        h.announcer.announcements.clear();
        pasteboard = RecordingPasteboard();
        // Cleared so one case's recognized text never answers for the next case's file.
        h.analyzer->texts.clear();
        AppModel& model = started();
        ScreenshotItem record = item();
        record.recognizedText = c.stored;
        // Index 0 because the fixture records only one screenshot.
        model.setItem(0, record);
        if (c.recognized)
            h.analyzer->texts.insert(shot, *c.recognized);
        h.analyzer->imageText = c.windowText;
        switch (c.setup) {
        case Setup::none:
            break;
        case Setup::unavailable:
            model.setUnavailableItemIDs({id});
            break;
        case Setup::evicted:
            model.setEvictedItemIDs({id});
            break;
        case Setup::window:
            extract();
            break;
        case Setup::fileReplaced:
            break;
        case Setup::refused:
            pasteboard.refuses = true;
            break;
        }
        std::optional<Notice> notice;
        testing::spawnInto(h.loop, model.copyTextFromPrompt(id, pasteboard), &notice);
        h.loop.runUntilIdle();
        // Runs after the call has begun but before its result is applied. The changed identity
        // makes the result belong to a file that is no longer the one recorded, and the case
        // expects no notice, no write and nothing stored.
        if (c.setup == Setup::fileReplaced) {
            ScreenshotItem replaced = item();
            replaced.fileIdentity = FileIdentity{QStringLiteral("v"), 9, Date::fromUnixSeconds(2), 3};
            model.setItem(0, replaced);
        }
        h.settle();
        // The outer optional must be set: every case's call delivers by the time the loop settles.
        ASSERT_TRUE(notice);
        EXPECT_EQ(*notice, c.notice);
        if (c.copied) {
            ASSERT_EQ(pasteboard.writes.size(), 1u);
            EXPECT_EQ(pasteboard.writes[0].kind, Kind::text);
            EXPECT_EQ(pasteboard.writes[0].text, *c.copied);
            EXPECT_EQ(h.announcer.texts().back(), QStringLiteral("Text copied"));
        } else {
            EXPECT_TRUE(pasteboard.writes.empty());
        }
        // No text found leaves the clipboard untouched: it is never cleared for nothing.
        if (c.notice == PromptPreviewNotice::noText) {
            EXPECT_EQ(pasteboard.clearCount, 0);
            EXPECT_EQ(h.announcer.texts().back(), QStringLiteral("No text found"));
        }
        EXPECT_EQ(item().recognizedText, c.storedAfter);
        // After each case the OCR gate holds no running recognition, including the cancelled and
        // refused ones.
        EXPECT_EQ(model.ocrGate().running(), 0);
        // A refusal is told in the popup, as Copy's is; nothing else here is an error.
        EXPECT_EQ(model.promptError().has_value(), c.setup == Setup::refused);
        if (model.promptError()) {
            EXPECT_EQ(model.promptError()->title, QString::fromUtf8("Couldn’t Copy Text"));
            EXPECT_EQ(model.promptError()->message, kTextRefused);
            // The announcement joins the title and the message, so a person who hears rather than
            // sees the popup gets both.
            EXPECT_EQ(h.announcer.texts().back(), QString::fromUtf8("Couldn’t Copy Text. ") + kTextRefused);
        }
    }
}

// A copy that works takes down the failure of the copy before it, in the window that copied: the
// popup's error stands beside its buttons, and would tell of a failure the person has since undone.
// An error of anything else stays.
TEST_F(AppModelCopyTest, ACopyThatWorksTakesDownTheLastCopyFailure)
{
    enum class Copy { popup, window, text, inbox };
    struct Case {
        const char* name;
        Copy copy;
        bool otherError;
    };
    const Case cases[] = {
        {"the popup's Copy", Copy::popup, false},
        {"the popup's Copy of a window", Copy::window, false},
        {"the popup's Copy Text", Copy::text, false},
        {"the Inbox's Copy", Copy::inbox, false},
        {"the popup's Copy, with another error shown", Copy::popup, true},
        {"the Inbox's Copy, with another error shown", Copy::inbox, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        pasteboard = RecordingPasteboard();
        AppModel& model = started();
        h.analyzer->texts.insert(shot, QStringLiteral("Total 42"));
        if (c.copy == Copy::window)
            extract();
        // Each copy settles, so its result, error or write, is in place before the checks.
        const auto copy = [&] {
            switch (c.copy) {
            case Copy::popup:
            case Copy::window:
                model.copyFromPrompt(item(), clipboard);
                break;
            case Copy::text:
                copyText();
                break;
            case Copy::inbox:
                model.copyScreenshot(id, clipboard, AppModel::ErrorScope::inbox);
                break;
            }
            h.settle();
        };
        // Inbox copies report to the Inbox's error, popup copies to the popup's, so the check
        // reads the window that copied.
        const auto shown = [&] { return c.copy == Copy::inbox ? model.inboxError() : model.promptError(); };
        pasteboard.refuses = true;
        copy();
        ASSERT_TRUE(shown());
        if (c.otherError) {
            const ScopedError other = ScopedError::make(QStringLiteral("Couldn’t Rename"), QStringLiteral("Taken."));
            // Reported in the same window, this replaces the copy's refusal. before is therefore
            // the other error, which a working copy must leave standing.
            model.reportError(other, c.copy == Copy::inbox ? AppModel::ErrorScope::inbox : AppModel::ErrorScope::prompt);
        }
        const std::optional<ScopedError> before = shown();
        pasteboard.refuses = false;
        copy();
        ASSERT_EQ(pasteboard.writes.size(), 1u);
        if (c.otherError)
            EXPECT_EQ(shown(), before) << "not the copy's error";
        else
            EXPECT_FALSE(shown()) << "the refusal was undone";
    }
}

} // namespace
} // namespace quillfern
