#include "platform/LiveFolderPicker.h"

#include "platform/PrivateFiles.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace quillfern {

namespace {

// Qt's own dialog lays out its parts in one grid. Every part moves one row down, and the message
// takes the free top row across the whole width.
void putAboveTheView(QFileDialog& dialog, QLabel* label)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid) {
        // Not the layout this was written for: the message still shows, at the bottom.
        if (dialog.layout())
            dialog.layout()->addWidget(label);
        return;
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed part{};
        grid->getItemPosition(0, &part.row, &part.column, &part.rowSpan, &part.columnSpan);
        part.item = grid->takeAt(0);
        placed.push_back(part);
    }
    const int columns = std::max(1, grid->columnCount());
    grid->addWidget(label, 0, 0, 1, columns);
    for (const Placed& part : placed)
        grid->addItem(part.item, part.row + 1, part.column, part.rowSpan, part.columnSpan);
}

} // namespace

std::unique_ptr<QFileDialog> LiveFolderPicker::makeDialog(const Request& request)
{
    auto dialog = std::make_unique<QFileDialog>();
    keepDialogHistoryPrivate(*dialog);
    // Qt's own dialog on every desktop: the message label needs it, and so does a test offscreen.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(request.title);
    dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (request.directory)
        dialog->setDirectoryUrl(*request.directory);

    auto* message = new QLabel(request.message, dialog.get());
    message->setObjectName(QStringLiteral("message"));
    // A folder name in the message is the person's own text, never markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    putAboveTheView(*dialog, message);
    return dialog;
}

std::optional<QUrl> LiveFolderPicker::chooseFolder(const Request& request)
{
    const std::unique_ptr<QFileDialog> dialog = makeDialog(request);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = dialog->selectedUrls();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.front();
}

} // namespace quillfern
