// The crop editor's results on real files: a crop saved as a new screenshot, the original replaced
// (the old file in the Trash of a temporary home), and the record's protection ended by every way
// the editor goes away.

#include "inbox/ImageEditorView.h"
#include "model/AppModel.h"
#include "records/OperationError.h"
#include "platform/PlainMessageBox.h"
#include "support/Artifacts.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"
#include "support/ScreenshotFolder.h"

#include <QImage>
#include <QMessageBox>
#include <QStandardPaths>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

const QString kChangedError = QString::fromUtf8(
    "The original wasn’t replaced: this screenshot’s file was changed since the editor opened, and the crop is of the image "
    "as it was before. The file was left as it is; save the crop as a new screenshot instead.");

class ImageEditorModelActionsTest : public ::testing::Test {
public:
    ImageEditorModelActionsTest()
    {
        shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(160, 100));
        h.records.writeRecords({RecordBuilder().id(id).url(shot).state(ScreenshotItem::State::pending)
                                    .fileIdentity(*FileIdentity::fromUrl(shot))});
        folder.startModel(h);
        inbox = std::make_unique<QWidget>();
        inbox->resize(1100, 760);
        inbox->show();
    }
    ~ImageEditorModelActionsTest() override
    {
        delete editor.data();
        inbox.reset();
    }

    ScreenshotItem record() const { return h.model->items()[*h.model->indexOfItem(id)]; }

    // Opens the editor as the Inbox does: the record protected first, then the image loaded.
    ImageEditorView* open()
    {
        h.model->protectItem(id);
        editor = new ImageEditorView(*h.model, record(), false, pasteboard, inbox.get());
        editor->open();
        h.settle();
        return editor.data();
    }
    QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(QLatin1String(name)); }
    void confirmReplace()
    {
        editor->askToReplace();
        ASSERT_NE(editor->replaceConfirmation(), nullptr);
        editor->replaceConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmReplace"))->click();
    }
    bool isBusy() const { return editor->findChild<QWidget*>(QStringLiteral("busy"))->isVisibleTo(editor); }

    ScreenshotFolder folder;
    ModelHarness h;
    RecordingPasteboard pasteboard;
    const QUuid id = RecordBuilder::uuid(1);
    QUrl shot;
    std::unique_ptr<QWidget> inbox;
    QPointer<ImageEditorView> editor;
};

} // namespace

TEST_F(ImageEditorModelActionsTest, SaveAsNewWritesTheCropAsTheFirstRecordSelected)
{
    open();
    editor->selectWholeImage();
    button("saveAsNew")->click();
    // Written on a worker: meanwhile the editor says so and holds its actions.
    EXPECT_TRUE(isBusy());
    EXPECT_FALSE(button("saveAsNew")->isEnabled());
    EXPECT_FALSE(button("cancel")->isEnabled());
    h.settle();

    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(folder.names().contains(QStringLiteral("Shot Crop.png"))) << folder.names().join(u',').toStdString();
    const std::vector<ScreenshotItem>& items = h.model->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].url.fileName(), QStringLiteral("Shot Crop.png"));
    EXPECT_EQ(items[0].sourceItemID, id);
    EXPECT_EQ(items[0].state, ScreenshotItem::State::permanent);
    EXPECT_EQ(h.model->selectedItemIDs(), QSet<QUuid>{items[0].id});
    EXPECT_TRUE(h.model->protectedItems().isEmpty());
}

// The question's title bar has room for the whole title, not "Replace the… creenshot?".
TEST_F(ImageEditorModelActionsTest, TheReplaceQuestionShowsItsWholeTitle)
{
    open();
    editor->askToReplace();
    QMessageBox* box = editor->replaceConfirmation();
    ASSERT_NE(box, nullptr);
    h.settle();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Replace the Original Screenshot?"));
    EXPECT_GE(box->width(), wholeTitleWidth(*box));
    saveArtifact(box->grab().toImage(), QStringLiteral("inbox"), QStringLiteral("replace-question"));
    box->findChild<QPushButton*>(QStringLiteral("cancelReplace"))->click();
}

TEST_F(ImageEditorModelActionsTest, ReplaceMovesTheOriginalToTheTrash)
{
    open();
    EXPECT_TRUE(button("replaceOriginal")->isEnabled());
    confirmReplace();
    EXPECT_TRUE(isBusy());
    EXPECT_FALSE(button("replaceOriginal")->isEnabled());
    h.settle();

    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // The old image leaves from the hidden name it was swapped to.
    const QStringList trashed = ScreenshotFolder::trashNames();
    ASSERT_EQ(trashed.size(), 1) << trashed.join(u',').toStdString();
    EXPECT_EQ(QImage(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files/")
                     + trashed[0])
                  .size(),
              QSize(160, 100));
    EXPECT_EQ(folder.names(), QStringList{QStringLiteral("Shot.png")}) << "the crop took the original's name";
    EXPECT_EQ(h.model->items().size(), 1u);
    EXPECT_TRUE(h.model->protectedItems().isEmpty());
}

TEST_F(ImageEditorModelActionsTest, AMovedRecordCannotBeReplaced)
{
    open();
    ScreenshotItem moved = record();
    moved.url = folder.url(QStringLiteral("Elsewhere.png"));
    h.model->setItem(0, moved);
    h.loop.runUntilIdle();
    EXPECT_FALSE(button("replaceOriginal")->isEnabled()) << "redrawn on the model's change";
    EXPECT_TRUE(ScreenshotFolder::trashNames().isEmpty());
}

// Another program saved a new picture over the file after the editor read it: the crop of the
// old picture is not written over the new one, and Replace is then off with its note.
TEST_F(ImageEditorModelActionsTest, AFileSavedOverSinceItWasReadIsNotReplaced)
{
    open();
    folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(90, 70, Qt::red));
    confirmReplace();
    h.settle();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(90, 70)) << "the new picture stays";
    EXPECT_TRUE(ScreenshotFolder::trashNames().isEmpty());
    EXPECT_FALSE(button("replaceOriginal")->isEnabled());
    EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("replaceNote"))->isVisibleTo(editor));
    ASSERT_TRUE(editor->state().error);
    EXPECT_EQ(*editor->state().error, kChangedError) << "named as changed, not as moved or unreadable";
}

// The file is saved over while the Replace question is open: the note tells of it as the question
// waits, and the refusal that follows names the same cause.
TEST_F(ImageEditorModelActionsTest, AFileSavedOverWhileTheQuestionIsOpenIsNamedChanged)
{
    open();
    editor->askToReplace();
    ASSERT_NE(editor->replaceConfirmation(), nullptr);
    folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(90, 70, Qt::red));
    auto* note = editor->findChild<CropEditorNote*>(QStringLiteral("replaceNote"));
    ASSERT_TRUE(note);
    for (int second = 0; second < 4 && !note->isVisibleTo(editor); ++second) {
        h.loop.advance(std::chrono::seconds(1));
        h.settle();
    }
    ASSERT_TRUE(note->isVisibleTo(editor));
    ASSERT_NE(editor->replaceConfirmation(), nullptr) << "the question still waits";
    editor->replaceConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmReplace"))->click();
    h.settle();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(90, 70)) << "the new picture stays";
    EXPECT_TRUE(ScreenshotFolder::trashNames().isEmpty());
    EXPECT_TRUE(note->text().contains(QStringLiteral("was changed since the editor opened"))) << note->text().toStdString();
    ASSERT_TRUE(editor->state().error);
    EXPECT_EQ(*editor->state().error, kChangedError);
    EXPECT_FALSE(editor->state().error->contains(QStringLiteral("moved"))) << editor->state().error->toStdString();
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    saveArtifact(editor->grab().toImage(), QStringLiteral("crop-editor"), QStringLiteral("replace-refused-file-changed"));
}

// Saved over while the editor stays in front (it never lost the focus, so no activation tells it):
// within a few seconds Replace is off, and the note says the file was changed, not moved.
TEST_F(ImageEditorModelActionsTest, AFileSavedOverWhileTheEditorStaysInFrontTurnsReplaceOff)
{
    open();
    ASSERT_TRUE(button("replaceOriginal")->isEnabled());
    folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(90, 70, Qt::red));
    for (int second = 0; second < 4 && button("replaceOriginal")->isEnabled(); ++second) {
        h.loop.advance(std::chrono::seconds(1));
        h.settle();
    }
    EXPECT_FALSE(button("replaceOriginal")->isEnabled());
    auto* note = editor->findChild<CropEditorNote*>(QStringLiteral("replaceNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(editor));
    EXPECT_TRUE(note->text().contains(QStringLiteral("was changed since the editor opened"))) << note->text().toStdString();
    saveArtifact(editor->grab().toImage(), QStringLiteral("crop-editor"), QStringLiteral("replace-off-file-changed"));

    // Moved elsewhere instead: the note says so.
    ScreenshotItem moved = record();
    moved.url = folder.url(QStringLiteral("Elsewhere.png"));
    h.model->setItem(0, moved);
    h.loop.runUntilIdle();
    EXPECT_TRUE(note->text().contains(QStringLiteral("has moved, been renamed, or left the Inbox"))) << note->text().toStdString();
}

TEST(ImageEditorProtectionTest, EveryWayTheEditorGoesEndsTheProtection)
{
    struct Fixture : ImageEditorModelActionsTest {
        void TestBody() override {}
    };
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> routes = {
        {"Cancel", [](Fixture& f) { f.button("cancel")->click(); }},
        {"Escape", [](Fixture& f) { QTest::keyClick(f.editor.data(), Qt::Key_Escape); }},
        {"Save as New", [](Fixture& f) { f.button("saveAsNew")->click(); f.h.settle(); }},
        {"Keep", [](Fixture& f) { f.button("keepFullScreenshot")->click(); }},
        {"Replace", [](Fixture& f) { f.confirmReplace(); f.h.settle(); }},
        {"the close button", [](Fixture& f) { f.editor->close(); }},
        {"the parent window destroyed", [](Fixture& f) { f.inbox.reset(); }},
        {"the editor deleted outright", [](Fixture& f) { delete f.editor.data(); }},
    };
    for (const auto& [name, end] : routes) {
        SCOPED_TRACE(name);
        Fixture f;
        f.open();
        ASSERT_TRUE(f.h.model->protectedItems().contains(f.id));
        end(f);
        EXPECT_FALSE(f.h.model->protectedItems().contains(f.id));
    }
}

// A closed editor no longer follows the records: neither the change its own action made nor a
// later one lays out a window nobody sees again, in the turn that ends the person's action.
TEST(ImageEditorClosedTest, AClosedEditorIsNotRedrawnForTheRecordsChanges)
{
    struct Fixture : ImageEditorModelActionsTest {
        void TestBody() override {}
    };
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> routes = {
        {"Save as New", [](Fixture& f) { f.button("saveAsNew")->click(); f.h.settle(); }},
        {"Replace", [](Fixture& f) { f.confirmReplace(); f.h.settle(); }},
        {"Cancel", [](Fixture& f) { f.button("cancel")->click(); }},
    };
    for (const auto& [name, end] : routes) {
        SCOPED_TRACE(name);
        Fixture f;
        f.open();
        end(f);
        ASSERT_FALSE(f.editor->isVisible());
        ScreenshotItem moved = f.record();
        moved.url = f.folder.url(QStringLiteral("Elsewhere.png"));
        f.h.model->setItem(*f.h.model->indexOfItem(f.id), moved);
        f.h.settle();
        // Open, the editor would show that Replace is off for a moved record.
        EXPECT_FALSE(f.editor->findChild<QWidget*>(QStringLiteral("replaceNote"))->isVisibleTo(f.editor));
    }
}
