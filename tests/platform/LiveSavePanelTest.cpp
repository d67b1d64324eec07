#include "platform/LiveSavePanel.h"

#include "support/Artifacts.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// The Move and Rename panel, set up as the model asks for it; shown for a picture, never run.
TEST(LiveSavePanel, SetsUpTheProgramsOwnDialogWithoutAskingAboutTakenNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SavePanel::Request request{QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"),
                                     QStringLiteral("The screenshot will be kept permanently at the location you choose. <b>plain</b>"),
                                     {QStringLiteral("image/png")}, QStringLiteral("Shot 1.png"),
                                     QUrl::fromLocalFile(folder.path())};
    QFileDialog dialog;
    LiveSavePanel::configure(dialog, request);

    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.windowTitle(), request.title);
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), request.prompt);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(dialog.mimeTypeFilters(), request.allowedContentTypes);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), request.name);
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("fileDialogMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), request.message);

    // Set up again, the one message line takes the new text.
    LiveSavePanel::configure(dialog, request);
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("fileDialogMessage")).size(), 1);

    dialog.resize(720, 480);
    EXPECT_TRUE(quillfern::testing::saveArtifact(dialog.grab().toImage(), QStringLiteral("save-panel"),
                                      QStringLiteral("move-and-rename")));
}

TEST(LiveSavePanel, NoContentTypesLeaveEveryNameOpen)
{
    QFileDialog dialog;
    LiveSavePanel::configure(dialog, {QStringLiteral("Title"), QStringLiteral("Move"), {}, {}, QStringLiteral("notes"),
                                      QUrl::fromLocalFile(QDir::tempPath())});
    EXPECT_EQ(dialog.nameFilters(), QStringList{QFileDialog::tr("All Files (*)")});
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("fileDialogMessage")));
}

} // namespace
