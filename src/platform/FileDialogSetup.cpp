/*
 * Applies a FileDialogSetup to a Qt file dialog: it forces the widget-based dialog, sets the
 * title, accept label and start folder, widens the columns, then shows the message in a label it
 * adds or reuses.
 */
#include "platform/FileDialogSetup.h"

#include "platform/FileDialogColumns.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace quillfern {

void FileDialogSetup::applyTo(QFileDialog& dialog) const
{
    // This must come first: fitFileDialogColumns and the findChild lookup below only find child
    // widgets in the widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(title);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    dialog.setDirectoryUrl(directory);
    fitFileDialogColumns(dialog);
    if (message.isEmpty())
        return;
    // The label is found by its object name, so calling applyTo again updates the same label
    // instead of stacking a second one.
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileDialogMessage"));
    if (!label) {
        label = new QLabel(&dialog);
        label->setObjectName(QStringLiteral("fileDialogMessage"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Below the view and the name and type rows, across the whole width.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(label);
    }
    label->setText(message);
}

} // namespace quillfern
