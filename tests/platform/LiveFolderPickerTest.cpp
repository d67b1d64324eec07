/*
 * Tests that LiveFolderPicker::makeDialog builds a FileBrowserDialog set up for choosing a folder.
 * Each test checks the dialog directly instead of running it. Folder contents are read in the
 * background, and the dialog reports each finished reading with its listed signal, so the tests
 * wait on that signal before checking entries. Clicking an entry, opening it, pressing Up or
 * typing a path and pressing Return changes the shown folder and the chosen answer. A later
 * folder's listing replaces an earlier one. A request with no start folder opens at the home
 * folder.
 */
#include "platform/LiveFolderPicker.h"

#include "platform/FileBrowserDialog.h"
#include "support/Artifacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillfern;

// The dialog is checked as chooseFolder would run it, short of exec(), which would wait for a person.
TEST(LiveFolderPicker, OffersFoldersOnlyWithTheRequestsTextsAndStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString start = home.path() + QStringLiteral("/Screenshots");
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/2024")));
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/Old shots")));
    // The empty file gives the folders-only filter something to leave out, so the expected listing
    // holds just the two subfolders.
    QFile file(start + QStringLiteral("/Shot.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder name is text of the person's: markup and line breaks stay as they are.
    const QString message = QStringLiteral("Quillfern will watch <b>this</b> folder for new screenshots.\n“Shots”");
    const FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"), message, QStringLiteral("Choose"),
                                        QUrl::fromLocalFile(start)};

    // The folder's reading may already be under way here, but the spy still catches its listed
    // signal, because QSignalSpy::wait runs the event loop until the signal arrives.
    const std::unique_ptr<FileBrowserDialog> dialog = LiveFolderPicker::makeDialog(request);
    QSignalSpy listed(dialog.get(), &FileBrowserDialog::listed);

    EXPECT_EQ(dialog->purpose(), FileBrowserDialog::Purpose::folder);
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->acceptLabel(), request.acceptLabel);
    // The start path is compared in its cleaned form, so folder() reports a normalised path rather
    // than the exact text given.
    EXPECT_EQ(dialog->folder(), QDir::cleanPath(start));
    EXPECT_FALSE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    ASSERT_TRUE(listed.wait(5000));
    // The comparison is ordered, so "2024" must come before "Old shots" in the listing.
    const std::vector<FolderEntries::Entry> expected{{QStringLiteral("2024"), true}, {QStringLiteral("Old shots"), true}};
    EXPECT_EQ(dialog->entries().entries(), expected) << "folders only";
    // Nothing selected: the folder shown is the answer.
    EXPECT_EQ(dialog->chosen(), QUrl::fromLocalFile(QDir::cleanPath(start)));

    dialog->show();
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(view);
    // Both top-left corners are mapped into the dialog's coordinates so that widgets with
    // different parents can be compared by height.
    EXPECT_LT(label->mapTo(dialog.get(), QPoint(0, 0)).y(), view->mapTo(dialog.get(), QPoint(0, 0)).y())
        << "the message stands above the folder view";
    EXPECT_TRUE(quillfern::testing::saveArtifact(dialog->grab().toImage(), QStringLiteral("folder-picker"),
                                                 QStringLiteral("choose-screenshot-folder")));

    // A selected folder is the answer; opening it shows it, and Up goes back.
    view->setCurrentIndex(dialog->entries().index(1));
    EXPECT_EQ(dialog->chosen(), QUrl::fromLocalFile(start + QStringLiteral("/Old shots")));
    // Emitting activated by hand stands in for a double-click or Enter on the entry.
    emit view->activated(dialog->entries().index(1));
    EXPECT_EQ(dialog->folder(), start + QStringLiteral("/Old shots"));
    // Opening the folder starts a new reading; "Old shots" was created empty, so the listing comes
    // back with no entries.
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_TRUE(dialog->entries().entries().empty());
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("upButton")), Qt::LeftButton);
    EXPECT_EQ(dialog->folder(), QDir::cleanPath(start));
    // A path typed and Return: the folder is shown, and the dialog stays open.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("folderField"));
    ASSERT_TRUE(field);
    field->setFocus();
    field->setText(start + QStringLiteral("/2024"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog->folder(), start + QStringLiteral("/2024"));
    EXPECT_TRUE(dialog->isVisible());
    // Return in the path field only moves to that folder, so the dialog's result is still
    // Rejected.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->hide();
}

// Folders opened one after another: only the last one's listing is shown, whatever order the
// readings end in.
TEST(LiveFolderPicker, OnlyTheFolderShownLastIsListed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("a/one"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("b/two"))));
    const std::unique_ptr<FileBrowserDialog> dialog = LiveFolderPicker::makeDialog(
        {QStringLiteral("Choose"), {}, QStringLiteral("Choose"), QUrl::fromLocalFile(home.filePath(QStringLiteral("a")))});
    // The reading of "a" is still in flight when "b" is opened, so two readings overlap.
    EXPECT_TRUE(dialog->isListing());
    dialog->openFolder(home.filePath(QStringLiteral("b")));
    // The spy is created after openFolder, so its count includes only deliveries made from here
    // on.
    QSignalSpy listed(dialog.get(), &FileBrowserDialog::listed);
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_FALSE(dialog->isListing());
    const std::vector<FolderEntries::Entry> expected{{QStringLiteral("two"), true}};
    EXPECT_EQ(dialog->entries().entries(), expected);
    // Every reading done and delivered: the first folder's answer changed nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(dialog->entries().entries(), expected);
}

TEST(LiveFolderPicker, WithoutAStartFolderOpensAtHome)
{
    const FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"), QStringLiteral("Pick one."),
                                        QStringLiteral("Choose"), std::nullopt};
    const std::unique_ptr<FileBrowserDialog> dialog = LiveFolderPicker::makeDialog(request);
    // When the start is std::nullopt, the dialog falls back to the cleaned home path.
    EXPECT_EQ(dialog->folder(), QDir::cleanPath(QDir::homePath()));
    ASSERT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("message")));
}
