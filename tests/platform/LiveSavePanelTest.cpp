#include "platform/LiveSavePanel.h"

#include "support/Artifacts.h"
#include "support/LastGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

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

// The detail columns fit a large screenshot's size, its type and its date, not "17….MiB" or "PN…ge".
TEST(LiveSavePanel, TheDetailColumnsFitWhatTheyShow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile big(folder.filePath(QStringLiteral("Screenshot 2026-12-15 at 10.41.07.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(17.2 * 1024 * 1024)));
    big.close();
    QFileDialog dialog;
    LiveSavePanel::configure(dialog, {QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"), {},
                                      {QStringLiteral("image/png")}, QStringLiteral("Shot.png"), QUrl::fromLocalFile(folder.path())});
    dialog.setViewMode(QFileDialog::Detail);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(view);
    auto* files = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_TRUE(files);
    dialog.resize(900, 480);
    dialog.show();
    // The folder is read on the model's own thread: wait for the row.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = files->index(folder.path());
    while (files->rowCount(root) == 0)
        ASSERT_TRUE(loaded.wait(quillfern::testing::kLastGuardMs));
    ASSERT_EQ(files->rowCount(root), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(quillfern::testing::saveArtifact(dialog.grab().toImage(), QStringLiteral("save-panel"),
                                                 QStringLiteral("move-and-rename-columns")));
    for (const int column : {1, 2, 3}) {
        SCOPED_TRACE(column);
        // What the column would need for its title and its rows, measured by the view itself.
        const int given = view->header()->sectionSize(column);
        view->resizeColumnToContents(column);
        EXPECT_GE(given, view->header()->sectionSize(column)) << files->index(0, column, root).data().toString().toStdString();
    }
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
