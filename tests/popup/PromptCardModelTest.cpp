/*
 * Drives the capture popup's card through a PopupHarness on a real AppModel, pressing its buttons
 * and keys and checking clipboard writes, the files in the record folder, the stored record and
 * what the card and announcer show. SetUp swaps the model's window scan, capture-kind lookup and
 * file moves for stubs steered by the fixture's flags, so each table row sets those flags before
 * showScreenshot puts a fresh pending screenshot in the popup. Most loops end by dismissing or
 * resolving the prompt and settling, so the next row starts from an empty popup.
 */
#include "imaging/ScreenshotPasteboardItem.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "popup/PromptActionGate.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptErrorBanner.h"
#include "popup/PromptFilenameField.h"
#include "popup/PromptHeader.h"
#include "popup/PromptPreview.h"
#include "popup/PromptPreviewActions.h"
#include "popup/PromptPreviewButton.h"
#include "popup/PromptPreviewNoticeView.h"
#include "platform/FileSystemError.h"
#include "platform/FreedesktopTrash.h"
#include "records/CaptureKind.h"
#include "records/OperationError.h"
#include "services/LiveFileOperations.h"
#include "support/Artifacts.h"
#include "support/ClipboardTexts.h"
#include "support/PopupHarness.h"
#include "support/ScreenshotFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

// The card's presses on the real model, on real files in the record folder: what reaches the
// clipboard, the disk and the record, and what the card shows afterwards.

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;
using State = ScreenshotItem::State;

// Every screenshot file written here is this image; the tests expect it to load as 320 by 200.
QImage screen() { return ScreenshotFolder::screenWithWindow(); }

// The frame the stubbed scan reports as the detected window, and the crop the extract-window tests
// expect.
const QRectF kWindowFrame = ScreenshotFolder::windowInScreen();

class PromptCardOnTheModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dependencies are edited before h.make builds the model from them, so the model is
        // built with these stubs.
        AppModelDependencies d = h.model.dependencies();
        // Loads the file at the URL on each scan, throws OperationError::unreadable while
        // scanFails is set, and otherwise reports one fully drawn window at kWindowFrame only
        // while windowShows holds; the stop token is not used.
        d.scanWindows = [this](const QUrl& url, std::stop_token) {
            if (scanFails)
                throw OperationError::unreadable;
            ImageOperations::WindowScan scan{QImage(url.toLocalFile()), {}};
            if (windowShows) {
                ImageOperations::DetectedWindow window;
                window.frame = kWindowFrame;
                window.isFullyDrawn = true;
                scan.windows.push_back(window);
            }
            return scan;
        };
        // Returns whatever the current row put in captureKind; the row with CaptureKind::window
        // expects Extract Window to answer without scanning.
        d.captureKind = [this](const QUrl&) { return captureKind; };
        model = &h.make(std::move(d));
        // Renames land on the disk.
        h.model.fileOperations->onMove = [this](const QUrl& from, const QUrl& to) {
            if (movesRefused)
                throw FileSystemError{EACCES, to.toLocalFile()};
            LiveFileOperations().moveItem(from, to);
        };
    }

    // A pending screenshot on disk, shown in the popup, past the card's first 0.3 s.
    ScreenshotItem showScreenshot(const QString& fileName = QStringLiteral("Screenshot 1.png"))
    {
        const ScreenshotItem item = h.addRecord(fileName, QSize(320, 200));
        EXPECT_TRUE(screen().save(item.url.toLocalFile()));
        h.present(item);
        h.advance(300ms);
        return item;
    }

    CapturePromptView* card() const { return h.controller->hostingView()->card(); }
    PromptPreviewButton* extractToggle() const { return card()->preview()->actions()->extractWindowButton(); }
    // Looks the record up afresh on each call, so assertions see the model's current copy rather
    // than the one showScreenshot returned; indexOfItem is dereferenced, so the id must still be
    // in the model.
    ScreenshotItem record(const QUuid& id) const { return model->items()[*model->indexOfItem(id)]; }
    // The image files in the record folder.
    QStringList screenshotFiles() const
    {
        return QDir(h.model.records.folder()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }
    // Counts exact matches among everything the announcer has said since its announcements were
    // last cleared.
    qsizetype spoken(const char* text) const { return h.model.announcer.texts().count(QString::fromUtf8(text)); }
    // isVisibleTo(card()) asks whether the banner would show within the card, apart from whether
    // the panel itself is on screen.
    bool showsError() const { return card()->errorBanner()->isVisibleTo(card()); }

    // Presses Extract Window and lets the scan finish.
    void extractWindow()
    {
        QTest::mouseClick(extractToggle(), Qt::LeftButton);
        h.settle();
    }

    PopupHarness h;
    // Points at the model h.make built in SetUp.
    AppModel* model = nullptr;
    // The stubs read these flags at call time, so a row can change them after SetUp and before its
    // screenshot is shown.
    bool scanFails = false;
    bool windowShows = true;
    std::optional<CaptureKind> captureKind;
    bool movesRefused = false;
};

TEST_F(PromptCardOnTheModel, CopyPutsTheScreenshotOnTheClipboardOrShowsWhyNot)
{
    enum class Put { file, window, nothing };
    struct Case {
        const char* name;
        bool extracted;
        bool fileVanished;
        bool clipboardRefuses;
        Put put;
        const char* spoken;
    };
    // Each row takes its file name from its case name, so a file removed in one row cannot affect
    // the next.
    const Case cases[] = {
        {"the file", false, false, false, Put::file, "Screenshot copied."},
        {"the extracted window", true, false, false, Put::window, "Window copied."},
        {"a file that vanished", false, true, false, Put::nothing, nullptr},
        {"a clipboard that refuses", false, false, true, Put::nothing, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake pasteboard's writes and clear count carry over between rows, so they are reset
        // before each.
        h.pasteboard->writes.clear();
        h.pasteboard->clearCount = 0;
        h.pasteboard->refuses = c.clipboardRefuses;
        const ScreenshotItem item = showScreenshot(QStringLiteral("%1.png").arg(QString::fromUtf8(c.name)));
        QFile file(item.url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes are read before any extraction or removal, so the file row can compare the
        // clipboard item's data with the file as it was.
        const QByteArray bytes = file.readAll();
        file.close();
        if (c.extracted)
            extractWindow();
        if (c.fileVanished) {
            ASSERT_TRUE(QFile::remove(item.url.toLocalFile()));
        }
        // Cleared after showing and extracting, so only the copy's own announcement is counted.
        h.model.announcer.announcements.clear();

        QTest::mouseClick(card()->copyButton(), Qt::LeftButton);
        h.settle();

        switch (c.put) {
        case Put::file: {
            ASSERT_EQ(h.pasteboard->writes.size(), 1u);
            // A file copy puts a ScreenshotPasteboardItem carrying both the URL and the file's
            // bytes, while a window copy puts PNG data decoded below.
            const auto* put = dynamic_cast<const ScreenshotPasteboardItem*>(h.pasteboard->writes.front().item.get());
            ASSERT_TRUE(put);
            EXPECT_EQ(put->url(), item.url);
            EXPECT_EQ(put->data(), bytes);
            break;
        }
        case Put::window: {
            ASSERT_EQ(h.pasteboard->writes.size(), 1u);
            const QImage window = QImage::fromData(h.pasteboard->writes.front().png, "PNG");
            // The window comes back as 200 by 100, smaller than the 320 by 200 screenshot, so only
            // the detected window was copied.
            EXPECT_EQ(window.size(), QSize(200, 100));
            EXPECT_EQ(window.pixelColor(0, 0), QColor(20, 60, 220));
            break;
        }
        case Put::nothing:
            EXPECT_TRUE(h.pasteboard->writes.empty());
            break;
        }
        EXPECT_EQ(showsError(), c.put == Put::nothing);
        if (c.put == Put::nothing) {
            EXPECT_EQ(card()->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Copy Screenshot"));
            // The clipboard's refusal is not told as a file that couldn't be read.
            if (c.clipboardRefuses)
                EXPECT_EQ(card()->errorBanner()->messageLabel()->text(), kImageRefused);
            else
                EXPECT_TRUE(card()->errorBanner()->messageLabel()->text().contains(item.url.fileName()));
        } else {
            // Only the rows that put something name an announcement; the others carry a null text
            // that never reaches here.
            EXPECT_EQ(spoken(c.spoken), 1);
        }
        // A copy decides nothing: the screenshot stays as it was, in the popup.
        EXPECT_EQ(record(item.id).state, State::pending);
        EXPECT_EQ(record(item.id).url, item.url);
        EXPECT_EQ(model->currentPromptID(), item.id);
        EXPECT_TRUE(h.controller->panel()->isVisible());

        // Dismissing leaves the record pending, so the next row's screenshot, under its own name,
        // is shown in an empty popup.
        model->dismissPrompt();
        h.settle();
    }
}

TEST_F(PromptCardOnTheModel, CopyTextPutsTheTextOnTheClipboardOnceAndSaysSo)
{
    struct Case {
        const char* name;
        bool extracted;
        std::optional<QString> fileText;
        std::optional<QString> windowText;
        std::optional<QString> copied;
        QString notice;
        // What the record keeps of the text read.
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"the screenshot's text", false, QStringLiteral("Total: 42"), std::nullopt, QStringLiteral("Total: 42"),
         QStringLiteral("Text copied"), QStringLiteral("Total: 42")},
        {"a screenshot without text", false, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("No text found"),
         std::nullopt},
        // Only the window's text, and never stored: it is not the screenshot's.
        {"the extracted window's text", true, QStringLiteral("Whole screen"), QStringLiteral("Window words"),
         QStringLiteral("Window words"), QStringLiteral("Text copied"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.pasteboard->writes.clear();
        h.pasteboard->clearCount = 0;
        const ScreenshotItem item = showScreenshot(QStringLiteral("%1.png").arg(QString::fromUtf8(c.name)));
        // texts maps a file URL to the text the fake analyzer finds in it; a row without fileText
        // leaves the screenshot with none.
        if (c.fileText)
            h.model.analyzer->texts.insert(item.url, *c.fileText);
        // imageText is the analyzer's answer the extracted-window row expects to be copied in
        // place of the file's text.
        h.model.analyzer->imageText = c.windowText;
        if (c.extracted)
            extractWindow();
        h.model.announcer.announcements.clear();

        // A second press while the text is read starts nothing more.
        QAbstractButton* button = card()->preview()->actions()->copyTextButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // runUntilIdle lets the press's queued work start without the read finishing, as the
        // assertion after it requires, so the second press lands while copying is under way.
        h.model.loop.runUntilIdle();
        ASSERT_TRUE(card()->isCopyingText());
        QTest::mouseClick(button, Qt::LeftButton);
        h.settle();

        EXPECT_FALSE(card()->isCopyingText());
        if (c.copied) {
            ASSERT_EQ(h.pasteboard->writes.size(), 1u);
            EXPECT_EQ(h.pasteboard->writes.front().text, *c.copied);
            // One write and one clear show the second press started no second copy.
            EXPECT_EQ(h.pasteboard->clearCount, 1) << "copied once";
        } else {
            EXPECT_TRUE(h.pasteboard->writes.empty());
            EXPECT_EQ(h.pasteboard->clearCount, 0);
        }
        EXPECT_EQ(card()->notice(), c.notice);
        EXPECT_TRUE(card()->preview()->noticeView()->isVisibleTo(card()));
        EXPECT_EQ(card()->preview()->noticeView()->text(), c.notice);
        // The exact list shows the notice was announced once, not once per press.
        EXPECT_EQ(h.model.announcer.texts(), QStringList{c.notice}) << "said once";
        EXPECT_EQ(record(item.id).recognizedText, c.stored);
        EXPECT_EQ(record(item.id).state, State::pending);

        // Two seconds on, the notice view is expected hidden again.
        h.advance(2s);
        EXPECT_FALSE(card()->preview()->noticeView()->isVisibleTo(card()));

        model->dismissPrompt();
        h.settle();
    }
}

// The clipboard refuses Copy Text: the popup says so, where it said nothing; the next Copy Text that
// works takes the error down and shows its notice. Copy's refusal goes the same way.
TEST_F(PromptCardOnTheModel, ARefusedCopyTellsOfTheClipboardUntilACopyWorks)
{
    const ScreenshotItem item = showScreenshot();
    // The file is given text, so the only thing that can fail is the clipboard.
    h.model.analyzer->texts.insert(item.url, QStringLiteral("Total: 42"));
    QAbstractButton* copyText = card()->preview()->actions()->copyTextButton();
    h.pasteboard->refuses = true;
    QTest::mouseClick(copyText, Qt::LeftButton);
    h.settle();
    ASSERT_TRUE(showsError());
    EXPECT_EQ(card()->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Copy Text"));
    EXPECT_EQ(card()->errorBanner()->messageLabel()->text(), kTextRefused);
    EXPECT_FALSE(card()->notice()) << "no notice of a copy";
    // saveArtifact keeps a grab of the panel among the popup artifacts for looking at the banner;
    // it asserts nothing.
    saveArtifact(h.controller->panel()->grab().toImage(), QStringLiteral("popup"), QStringLiteral("copy-text-refused"));

    h.pasteboard->refuses = false;
    QTest::mouseClick(copyText, Qt::LeftButton);
    h.settle();
    EXPECT_FALSE(showsError()) << "the refusal was undone";
    EXPECT_EQ(card()->notice(), QStringLiteral("Text copied"));

    // The image copy is refused after a working text copy, so the banner must come back with the
    // image wording, kImageRefused.
    h.pasteboard->refuses = true;
    QTest::mouseClick(card()->copyButton(), Qt::LeftButton);
    h.settle();
    ASSERT_TRUE(showsError());
    EXPECT_EQ(card()->errorBanner()->messageLabel()->text(), kImageRefused);
    saveArtifact(h.controller->panel()->grab().toImage(), QStringLiteral("popup"), QStringLiteral("copy-refused"));
    h.pasteboard->refuses = false;
    QTest::mouseClick(card()->copyButton(), Qt::LeftButton);
    h.settle();
    EXPECT_FALSE(showsError());
    EXPECT_EQ(h.pasteboard->writes.size(), 1u);
}

TEST_F(PromptCardOnTheModel, ExtractWindowShowsWhatTheScanFoundAndTurnsBackOff)
{
    struct Case {
        const char* name;
        bool scanFails;
        bool windowShows;
        std::optional<CaptureKind> kind;
        bool scans;
        std::optional<QRectF> extracted;
        std::optional<QString> notice;
        bool showsError;
    };
    const Case cases[] = {
        {"a window found", false, true, std::nullopt, true, kWindowFrame, std::nullopt, false},
        {"no window in it", false, false, std::nullopt, true, std::nullopt, QStringLiteral("No window found"), false},
        {"already a window", false, true, CaptureKind::window, false, std::nullopt,
         QStringLiteral("This is already a window"), false},
        {"an unreadable screenshot", true, true, std::nullopt, true, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stubs read these flags when the scan and kind lookup run, so setting them before
        // showing the screenshot covers every call in this row.
        scanFails = c.scanFails;
        windowShows = c.windowShows;
        captureKind = c.kind;
        const ScreenshotItem item = showScreenshot(QStringLiteral("%1.png").arg(QString::fromUtf8(c.name)));

        QTest::mouseClick(extractToggle(), Qt::LeftButton);
        // runUntilIdle starts the scan without letting it finish, so the in-progress state can be
        // checked below.
        h.model.loop.runUntilIdle();
        if (c.scans) {
            // While the scan runs the decisions wait, and the toggle shows it is on.
            ASSERT_TRUE(model->promptWindowExtraction());
            EXPECT_TRUE(model->promptWindowExtraction()->phase.isDetecting());
            EXPECT_TRUE(extractToggle()->isOn());
            EXPECT_FALSE(card()->temporaryButton()->isEnabled());
            EXPECT_FALSE(card()->keepButton()->isEnabled());
        }
        h.settle();

        // With no extraction left in the model the crop counts as none, so a failed or windowless
        // scan must not leave one set.
        const std::optional<QRectF> crop =
            model->promptWindowExtraction() ? model->promptWindowExtraction()->phase.crop() : std::nullopt;
        EXPECT_EQ(crop, c.extracted);
        EXPECT_EQ(extractToggle()->isOn(), c.extracted.has_value());
        EXPECT_EQ(card()->preview()->transfer().crop, c.extracted);
        EXPECT_EQ(card()->notice(), c.notice);
        EXPECT_EQ(showsError(), c.showsError);
        if (c.showsError) {
            EXPECT_EQ(card()->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Extract Window"));
        }
        // Whatever the scan did, Temporary is enabled again afterwards, so decisions are not left
        // waiting.
        EXPECT_TRUE(card()->temporaryButton()->isEnabled());
        // Nothing is written until a decision.
        EXPECT_EQ(QImage(item.url.toLocalFile()).size(), QSize(320, 200));

        if (c.extracted) {
            // Off again: the whole screenshot, said so.
            h.advance(300ms);
            QTest::mouseClick(extractToggle(), Qt::LeftButton);
            h.settle();
            EXPECT_FALSE(model->promptWindowExtraction());
            EXPECT_FALSE(extractToggle()->isOn());
            EXPECT_EQ(card()->preview()->transfer().crop, std::nullopt);
            EXPECT_EQ(spoken("Showing the whole screenshot."), 1);
        }
        // The failing row leaves an error on the prompt; clearing it keeps it out of the next row.
        model->setPromptError(std::nullopt);
        model->dismissPrompt();
        h.settle();
    }
}

TEST_F(PromptCardOnTheModel, DismissLeavesTheScreenshotPendingAndShowsTheNext)
{
    struct Case {
        const char* name;
        bool anotherWaits;
        std::function<void(CapturePromptView&)> press;
    };
    // Escape needs the popup focused and the focus events processed before the key is sent to a
    // button on the card.
    const auto escape = [this](CapturePromptView& shown) {
        h.controller->focus();
        QApplication::processEvents();
        QTest::keyClick(shown.temporaryButton(), Qt::Key_Escape);
    };
    const auto dismissButton = [](CapturePromptView& shown) {
        QTest::mouseClick(shown.header()->dismissButton(), Qt::LeftButton);
    };
    const Case cases[] = {
        {"the dismiss button, nothing waiting", false, dismissButton},
        {"the dismiss button, another waiting", true, dismissButton},
        {"Escape, another waiting", true, escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenshotItem item = showScreenshot(QStringLiteral("%1.png").arg(QString::fromUtf8(c.name)));
        std::optional<ScreenshotItem> next;
        if (c.anotherWaits) {
            // The second record is only queued, not presented, so it waits behind the one on show.
            next = h.addRecord(QStringLiteral("%1 next.png").arg(QString::fromUtf8(c.name)));
            model->enqueuePrompt(next->id);
            h.settle();
        }
        // A copy of the record from before the press, compared whole afterwards so any change to
        // it fails.
        const ScreenshotItem before = record(item.id);

        c.press(*card());
        h.settle();

        EXPECT_EQ(record(item.id), before) << "the screenshot waits in the Inbox as it was";
        EXPECT_TRUE(QFile::exists(item.url.toLocalFile()));
        if (next) {
            EXPECT_EQ(model->promptQueue(), std::vector<QUuid>{next->id});
            ASSERT_TRUE(card());
            // card() is looked up again and must now show the queued record.
            EXPECT_EQ(card()->content().item.id, next->id);
            EXPECT_TRUE(h.controller->panel()->isVisible());
        } else {
            EXPECT_TRUE(model->promptQueue().empty());
            EXPECT_FALSE(h.controller->panel()->isVisible());
        }
        // Clearing the queue and presenting with nothing left leaves the popup empty for the next
        // row.
        model->setPromptQueue({});
        model->presentNextPrompt();
        h.settle();
    }
}

TEST_F(PromptCardOnTheModel, TheTypedNameIsTheFilesNewName)
{
    enum class Press { temporary, keep };
    struct Case {
        const char* name;
        Press press;
        const char* typed;
        bool nameTaken;
        bool moveRefused;
        QString fileAfter;
        State state;
    };
    // With Report.png already present the file becomes Report (1).png; an unusable name such as
    // /// keeps Screenshot 1.png while the decision still applies.
    const Case cases[] = {
        {"Temporary", Press::temporary, "Report", false, false, QStringLiteral("Report.png"), State::temporary},
        {"Keep", Press::keep, "Report", false, false, QStringLiteral("Report.png"), State::permanent},
        {"the name is taken", Press::temporary, "Report", true, false, QStringLiteral("Report (1).png"), State::temporary},
        {"a name of slashes", Press::temporary, "///", false, false, QStringLiteral("Screenshot 1.png"), State::temporary},
        // The decision stands; the failure is said at once, the popup going with its screenshot.
        {"the move refused", Press::keep, "Report", false, true, QStringLiteral("Screenshot 1.png"), State::permanent},
    };
    // The rename first checks that the file at the record's path is its own.
    h.model.fileIdentity = &ModelHarness::anyRegularFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder and no records, so an earlier row's Report.png
        // cannot make the name look taken.
        for (const QString& name : screenshotFiles())
            QFile::remove(h.model.records.folder() + QLatin1Char('/') + name);
        model->setItems({});
        if (c.nameTaken) {
            // Another file is written as Report.png first, so the typed name collides.
            ASSERT_TRUE(screen().save(h.model.file(QStringLiteral("Report.png")).toLocalFile()));
        }
        movesRefused = c.moveRefused;
        const ScreenshotItem item = showScreenshot();
        // Typing needs the popup focused; selectAll makes the typed text replace whatever name the
        // field started with.
        h.controller->focus();
        QApplication::processEvents();
        QLineEdit* field = card()->details()->field()->lineEdit();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        ASSERT_EQ(card()->nameText(), QString::fromUtf8(c.typed));
        h.model.announcer.announcements.clear();

        // Both buttons are cast to QPushButton only so either fits the one variable clicked below.
        QPushButton* button = c.press == Press::temporary ? static_cast<QPushButton*>(card()->temporaryButton())
                                                          : static_cast<QPushButton*>(card()->keepButton());
        QTest::mouseClick(button, Qt::LeftButton);
        h.settle();

        const ScreenshotItem after = record(item.id);
        EXPECT_EQ(after.url, h.model.file(c.fileAfter));
        EXPECT_TRUE(QFile::exists(after.url.toLocalFile()));
        // The file at the new path still holds the 320 by 200 image, so the move kept its content.
        EXPECT_EQ(QImage(after.url.toLocalFile()).size(), QSize(320, 200));
        QStringList expectedFiles{c.fileAfter};
        // With a taken name the folder holds both the renamed screenshot and the other Report.png;
        // sorting matches the name order screenshotFiles returns.
        if (c.nameTaken)
            expectedFiles << QStringLiteral("Report.png");
        expectedFiles.sort();
        EXPECT_EQ(screenshotFiles(), expectedFiles);
        EXPECT_EQ(after.state, c.state);
        // Only temporary screenshots carry an expiry time; kept ones have none.
        EXPECT_EQ(after.expiresAt.has_value(), c.state == State::temporary);
        // The record file says the same.
        const std::vector<ScreenshotItem> saved = h.model.dependencies().recordStore->load().items;
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.front().url, after.url);
        EXPECT_EQ(saved.front().state, c.state);
        EXPECT_TRUE(model->promptQueue().empty());
        EXPECT_EQ(h.model.announcer.texts().filter(QString::fromUtf8("Couldn’t Rename Screenshot")).size(),
                  c.moveRefused ? 1 : 0);
        // The banner left behind speaks of the name the person typed: which screenshot, and why.
        if (c.moveRefused) {
            ASSERT_TRUE(model->backgroundIssue());
            EXPECT_EQ(model->backgroundIssue()->kind, BackgroundIssue::Kind::typedRenameFailed);
            const QString banner = model->backgroundIssue()->message();
            EXPECT_TRUE(banner.contains(QStringLiteral("Screenshot 1.png"))) << banner.toStdString();
            EXPECT_FALSE(banner.contains(QStringLiteral("automatic"))) << banner.toStdString();
            // Cleared so one row's issue is not seen by the next.
            model->setBackgroundIssue(std::nullopt);
        }
    }
}

// A drive without a Trash: the popup's error offers Delete Immediately, which asks first, then
// deletes the screenshot's own file and never another that has taken its name meanwhile.
TEST_F(PromptCardOnTheModel, ADriveWithoutATrashOffersToDeleteAskingFirst)
{
    // Real file identities are used here, so the identity stored on the record below can be told
    // apart from another file put at the same path.
    h.model.fileIdentity = &FileIdentity::fromUrl;
    // Every Trash attempt fails with NoTrashError and removals are real, so Delete Immediately
    // actually deletes the file.
    h.model.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> {
        throw NoTrashError{EXDEV, url.toLocalFile()};
    };
    h.model.fileOperations->onRemove = [](const QUrl& url) { LiveFileOperations().removeItem(url); };
    struct Case {
        const char* name;
        bool replacedMeanwhile; // another file takes the name while the question stands
    };
    const Case cases[] = {
        {"its own file", false},
        {"another file has the name now", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.announcer.announcements.clear();
        const ScreenshotItem item = showScreenshot(QStringLiteral("%1.png").arg(QString::fromUtf8(c.name)));
        const QString path = item.url.toLocalFile();
        std::vector<ScreenshotItem> items = model->items();
        // The record is given the identity of its file as it is now, the identity the delete is
        // later checked against.
        items[*model->indexOfItem(item.id)].fileIdentity = FileIdentity::fromUrl(item.url);
        model->setItems(std::move(items));
        h.settle();

        card()->moveToTrash();
        h.settle();
        ASSERT_TRUE(showsError());
        // The popup moved on while the Trash was tried and shows the screenshot again with the
        // reason: the person reads it before pressing.
        h.advance(PromptActionGate::kQuietTime);
        h.model.fileOperations->calls.clear();
        EXPECT_EQ(card()->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Move to Trash"));
        EXPECT_TRUE(card()->errorBanner()->messageLabel()->text().startsWith(QStringLiteral("This drive has no Trash.")));
        QPushButton* offer = card()->errorBanner()->deleteButton();
        ASSERT_TRUE(offer->isVisibleTo(card()));
        EXPECT_EQ(offer->text(), QStringLiteral("Delete Immediately"));
        if (!c.replacedMeanwhile)
            saveArtifact(h.controller->panel()->grab().toImage(), QStringLiteral("popup"), QStringLiteral("no-trash-offer"));

        // Declined: the screenshot, its file and the error stay.
        offer->click();
        // openDeletionAlert finds the confirmation the offer opened; it must appear before
        // anything is deleted.
        ScreenshotDeletionAlert* alert = openDeletionAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("Delete Screenshot?"));
        alert->cancelButton()->click();
        // Events are processed so the cancel reaches the model before settling.
        QApplication::processEvents();
        h.settle();
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(model->indexOfItem(item.id));
        EXPECT_TRUE(showsError());

        offer->click();
        alert = openDeletionAlert();
        ASSERT_TRUE(alert);
        if (c.replacedMeanwhile) {
            const QString other = path + QStringLiteral(".other");
            ASSERT_TRUE(screen().save(other, "PNG"));
            // A new file is written beside the screenshot and renamed over its path, so the path
            // now names a different file from the one whose identity the record holds.
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        }
        alert->deleteButton()->click();
        QApplication::processEvents();
        h.settle();
        if (c.replacedMeanwhile) {
            EXPECT_TRUE(QFile::exists(path)) << "the other file stays";
            // No file operation was made at all: the mismatch is found before removal is tried.
            EXPECT_TRUE(h.model.fileOperations->calls.empty());
            EXPECT_EQ(spoken("Screenshot deleted."), 0);
            ASSERT_TRUE(model->promptError());
            EXPECT_EQ(model->promptError()->title, QStringLiteral("Screenshot Has Moved"));
        } else {
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_FALSE(model->indexOfItem(item.id));
            ASSERT_EQ(h.model.fileOperations->calls.size(), 1u);
            EXPECT_EQ(h.model.fileOperations->calls.front().kind, FakeFileOperations::Call::Kind::remove);
            EXPECT_EQ(spoken("Screenshot deleted."), 1);
        }
        model->setPromptError(std::nullopt);
        // Clearing the error and resolving the screenshot's prompt leaves the popup empty for the
        // next row.
        model->resolvePrompts({item.id});
        h.settle();
    }
}

} // namespace
} // namespace quillfern
