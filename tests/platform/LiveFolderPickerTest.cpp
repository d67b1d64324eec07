#include "platform/LiveFolderPicker.h"
#include "support/Artifacts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

QPushButton* acceptButton(QFileDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    if (!buttons)
        return nullptr;
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

// The dialog is checked as chooseFolder would run it, short of exec(), which would wait for a person.
TEST(LiveFolderPicker, OffersFoldersOnlyWithTheRequestsTextsAndStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString start = home.path() + QStringLiteral("/Screenshots");
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/2024")));
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/Old shots")));
    // A folder name is text of the person's: markup and line breaks stay as they are.
    const QString message = QStringLiteral("Quillfern will watch <b>this</b> folder for new screenshots.\n“Shots”");
    const FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"), message, QStringLiteral("Choose"),
                                        QUrl::fromLocalFile(start)};

    const std::unique_ptr<QFileDialog> dialog = LiveFolderPicker::makeDialog(request);

    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->windowTitle(), request.title);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), request.acceptLabel);
    QPushButton* accept = acceptButton(*dialog);
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->text(), request.acceptLabel);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start).canonicalPath());

    auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_TRUE(grid);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(columnSpan, grid->columnCount());

    dialog->resize(640, 420);
    dialog->show();
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(view);
    EXPECT_LT(label->mapTo(dialog.get(), QPoint(0, 0)).y(), view->mapTo(dialog.get(), QPoint(0, 0)).y())
        << "the message stands above the folder view";
    EXPECT_TRUE(quillfern::testing::saveArtifact(dialog->grab().toImage(), QStringLiteral("folder-picker"),
                                      QStringLiteral("choose-screenshot-folder")));
    dialog->hide();
}

TEST(LiveFolderPicker, WithoutAStartFolderOpensWhereQtChooses)
{
    const FolderPicker::Request request{QStringLiteral("Choose Screenshot Folder"), QStringLiteral("Pick one."),
                                        QStringLiteral("Choose"), std::nullopt};
    const std::unique_ptr<QFileDialog> dialog = LiveFolderPicker::makeDialog(request);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    ASSERT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("message")));
}
