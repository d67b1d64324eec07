/*
 * Checks the save dialog that LiveSavePanel::makeDialog builds from a SavePanel::Request. The
 * dialog takes the request's title, accept label and starting folder, presets the name with only
 * its stem selected, and shows the message as plain text. The folder listing arrives later through
 * the listed signal, so the first test waits for it before comparing entries. It then types a name
 * and saves a picture of the dialog as an artifact. The second test checks that a name of only
 * spaces yields no chosen URL and disables Ok.
 */
#include "platform/LiveSavePanel.h"

#include "platform/FileBrowserDialog.h"
#include "support/Artifacts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// The Move and Rename panel, set up as the model asks for it; shown for a picture, never run.
TEST(LiveSavePanel, SetsUpTheProgramsOwnDialogOnTheFilesFolderAndName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Kept")));
    // The files are made in the order 10, 1, 2, so the expected order 1, 2, 10 comes neither from
    // creation order nor from plain character order, which would put Shot 10 before Shot 2.
    for (const char* name : {"Shot 10.png", "Shot 1.png", "Shot 2.png"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const SavePanel::Request request{QStringLiteral("Move and Rename Screenshot"), QStringLiteral("Move"),
                                     QStringLiteral("The screenshot will be kept permanently at the location you choose. <b>plain</b>"),
                                     {QStringLiteral("image/png")}, QStringLiteral("Shot 1.png"),
                                     QUrl::fromLocalFile(folder.path())};
    const std::unique_ptr<FileBrowserDialog> dialog = LiveSavePanel::makeDialog(request);
    QSignalSpy listed(dialog.get(), &FileBrowserDialog::listed);

    EXPECT_EQ(dialog->purpose(), FileBrowserDialog::Purpose::save);
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->acceptLabel(), request.prompt);
    EXPECT_EQ(dialog->folder(), QDir::cleanPath(folder.path()));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), request.name);
    EXPECT_EQ(name->selectedText(), QStringLiteral("Shot 1")) << "typing replaces the name, not the extension";
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(message);
    // The message ends in <b>plain</b>; with plain text format it is shown literally, not as bold.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), request.message);

    // Entries are only compared once the listed signal has fired, waiting up to five seconds.
    ASSERT_TRUE(listed.wait(5000));
    const std::vector<FolderEntries::Entry> expected{
        {QStringLiteral("Kept"), true},
        {QStringLiteral("Shot 1.png"), false},
        {QStringLiteral("Shot 2.png"), false},
        {QStringLiteral("Shot 10.png"), false},
    };
    EXPECT_EQ(dialog->entries().entries(), expected) << "folders first, then names in reading order";

    // A new name typed over the selection: the file goes into the folder shown under it.
    dialog->show();
    name->setFocus();
    // The selection covers only Shot 1, so typing Invoice replaces it and keeps .png, giving
    // Invoice.png in the temporary folder.
    QTest::keyClicks(name, QStringLiteral("Invoice"));
    EXPECT_EQ(dialog->chosen(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("Invoice.png"))));
    EXPECT_TRUE(quillfern::testing::saveArtifact(dialog->grab().toImage(), QStringLiteral("save-panel"),
                                                 QStringLiteral("move-and-rename")));
    dialog->hide();
}

TEST(LiveSavePanel, AnEmptyNameCannotBeAccepted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::unique_ptr<FileBrowserDialog> dialog = LiveSavePanel::makeDialog(
        {QStringLiteral("Title"), QStringLiteral("Move"), {}, {}, QStringLiteral("notes"), QUrl::fromLocalFile(folder.path())});
    // An empty message leaves the label hidden.
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("message"))->isVisibleTo(dialog.get()));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    // Two spaces count as no name: chosen becomes empty and Ok turns off.
    dialog->setName(QStringLiteral("  "));
    EXPECT_FALSE(dialog->chosen());
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

} // namespace
